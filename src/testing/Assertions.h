#pragma once

#include "model/Exchange.h"
#include "model/ProjectRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

enum class CheckStatus { Passed, Failed, Skipped };

struct AssertionResult {
    std::string name;
    model::AssertionType type = model::AssertionType::SoapResponse;
    CheckStatus status = CheckStatus::Skipped;
    std::string message;
    bool operator==(const AssertionResult&) const = default;
};

// The kinds in the order the add menu lists them (unsupported last).
const std::vector<model::AssertionType>& assertionKindsInListOrder();
// "assertion.type.<kind>"
std::string assertionLabelKey(model::AssertionType type);
// A new assertion of the kind, named by its label in the current language, with the kind's defaults.
model::Assertion newAssertion(model::AssertionType type);

// Checks one assertion (placeholders already expanded) against an exchange. schemaErrors holds the
// response's validation errors, or nothing when no validation was possible. Never throws.
AssertionResult evaluateAssertion(const model::Assertion& assertion, const model::Exchange& exchange,
                                  const std::optional<std::vector<std::string>>& schemaErrors);

// CR LF and lone CR become LF, then white space is trimmed at both ends.
std::string normaliseText(std::string_view text);
// Equal normalised forms; with wildcards each * of expected stands for any run of characters.
bool textMatches(std::string_view actual, std::string_view expected, bool wildcards);
// "(leer)" for an empty value, else the value in „…“, cut to 117 characters and "…" past 120.
std::string showValue(std::string_view value);

}  // namespace quillmar::testing
