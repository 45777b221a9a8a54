#include "OpenApiRefs.h"

#include <algorithm>
#include <vector>

namespace quillmar::rest {
namespace {

const ApiValue& emptyMap() {
    static const ApiValue empty = ApiValue::object();
    return empty;
}

}  // namespace

std::string unescapePointerSegment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '~' && i + 1 < segment.size() && segment[i + 1] == '1') {
            out += '/';
            ++i;
        } else {
            out += segment[i];
        }
    }
    // ~1 first, then ~0: "~01" stands for "~1".
    std::string result;
    result.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '~' && i + 1 < out.size() && out[i + 1] == '0') {
            result += '~';
            ++i;
        } else {
            result += out[i];
        }
    }
    return result;
}

const std::string* RefResolver::referenceOf(const ApiValue& value) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find("$ref");
    if (found == value.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

const ApiValue* RefResolver::target(const std::string& reference) const {
    if (const auto cached = m_targets.find(reference); cached != m_targets.end()) return cached->second;
    const ApiValue* at = nullptr;
    if (reference.rfind("#/", 0) == 0) {
        at = &m_root;
        std::string_view rest = std::string_view(reference).substr(2);
        while (at) {
            const std::size_t slash = rest.find('/');
            const std::string segment = unescapePointerSegment(rest.substr(0, slash));
            if (!at->is_object()) {
                at = nullptr;
                break;
            }
            const auto found = at->find(segment);
            at = found == at->end() ? nullptr : &*found;
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    m_targets.emplace(reference, at);
    return at;
}

const ApiValue& RefResolver::resolve(const ApiValue& value) const {
    const std::string* reference = referenceOf(value);
    if (!reference) return value;
    std::vector<const std::string*> chain;
    const ApiValue* current = &value;
    while (reference) {
        const bool cycle = std::any_of(chain.begin(), chain.end(),
                                       [&](const std::string* seen) { return *seen == *reference; });
        if (cycle) return emptyMap();
        chain.push_back(reference);
        current = target(*reference);
        if (!current) return emptyMap();
        reference = referenceOf(*current);
    }
    return *current;
}

}  // namespace quillmar::rest
