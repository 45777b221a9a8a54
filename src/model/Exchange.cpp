/*
 * Wires a send pipeline to the host bridge and the standard text expansion, and merges name lists
 * without duplicates.
 */
#include "Exchange.h"

#include "HostBridge.h"

#include <algorithm>

namespace quillmar::model {
namespace {

// A plain function, so the lambda is not built inside a coroutine body.
QCoro::Task<std::vector<ExpansionResult>> expandWithInstalledClient(std::vector<std::string> texts,
                                                                    ExpansionSnapshot snapshot) {
    return expandAll(std::move(texts), std::move(snapshot));
}

}  // namespace

ExpandAllFunction standardExpandAll() { return &expandWithInstalledClient; }

SendDependencies standardDependencies(HostBridge& bridge) {
    SendDependencies dependencies;
    dependencies.http = [&bridge](host::HttpRequest request) { return bridge.http_request(std::move(request)); };
    dependencies.expandAll = standardExpandAll();
    return dependencies;
}

// Order is kept and repeats within from are caught too, as each name is looked up in the grown
// list: {b} with {a, b, a} becomes {b, a}. Duplicates already in into stay.
void appendDistinct(std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const auto& name : from) {
        if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
    }
}

}  // namespace quillmar::model
