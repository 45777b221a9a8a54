#pragma once

#include "model/PropertyExpansion.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::test {

// A dynamic-value client that records the batches it is given and answers with a fixed failure, or
// else with the in-place expansion of each text through a runner that reverses the script's code.
class FakeDynamicValueClient final : public model::DynamicValueClient {
public:
    std::optional<std::string> failure;
    std::vector<std::pair<std::vector<std::string>, model::ExpansionSnapshot>> batches;

    QCoro::Task<Result<std::vector<model::ExpansionResult>>> runBatch(
        std::vector<std::string> texts, model::ExpansionSnapshot snapshot) override {
        batches.emplace_back(texts, snapshot);
        if (failure) co_return Error{*failure};
        std::vector<model::ExpansionResult> results;
        for (const auto& text : texts) results.push_back(model::expand(text, snapshot, &m_runner));
        co_return results;
    }

private:
    model::InlineScriptRunner m_runner = [](const std::string& code, const model::ExpandFunction&) {
        return Result<std::string>(std::string(code.rbegin(), code.rend()));
    };
};

}  // namespace quillmar::test
