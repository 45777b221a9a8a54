#pragma once

#include "Messages.h"
#include "host/Result.h"

#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::model {

// Name -> value, sorted by name.
using ValueMap = std::map<std::string, std::string, std::less<>>;

// Property values by scope; an empty map is an empty scope.
struct ExpansionScopes {
    ValueMap Project;
    ValueMap TestSuite;
    ValueMap TestCase;
    ValueMap Global;  // nothing fills it: its names are always unresolved
};

// Everything a placeholder can refer to. Plain data: it is copied whole to the dynamic-value worker.
struct ExpansionSnapshot {
    ExpansionScopes scopes;
    ValueMap system;   // system properties of the machine
    ValueMap env;      // environment variables of the machine
    ValueMap steps;    // step references ("Step#Property" or "Step#Property#path"), test runner only
    ValueMap context;  // extra plain names supplied by the caller (mock dispatch)
};

// The outcome of expanding one text. Expansion never fails as a whole.
struct ExpansionResult {
    std::string text;
    std::vector<std::string> unresolved;  // expressions without "${" and "}", each once, first-seen order
    std::vector<std::string> errors;      // in order of occurrence

    friend bool operator==(const ExpansionResult&, const ExpansionResult&) = default;
};

// One placeholder of a text: [start, end) covers "${" to the closing brace; expression is between them.
struct Placeholder {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string expression;

    friend bool operator==(const Placeholder&, const Placeholder&) = default;
};

// Expands a text one level deeper than the inline script that asks, with the same snapshot; its
// unresolved names and errors join those of the enclosing text.
using ExpandFunction = std::function<std::string(const std::string& text)>;

// Runs the code of an inline script (the text after "=") and returns its text or a failure message.
using InlineScriptRunner =
    std::function<Result<std::string>(const std::string& code, const ExpandFunction& expand)>;

// Values nested deeper than this are left unexpanded.
inline constexpr int maxExpansionDepth = 8;

// Placeholders in order of appearance. An unclosed "${" ends the scan: it and the rest are not one.
std::vector<Placeholder> findPlaceholders(std::string_view text);

// The value an expression names, without expanding that value.
std::optional<std::string> lookUp(std::string_view expression, const ExpansionSnapshot& snapshot);

// Expands every placeholder of text. Without a runner, inline scripts are unresolved. language
// chooses the words of the expansion's own error texts (the current UI language when absent).
ExpansionResult expand(std::string_view text, const ExpansionSnapshot& snapshot,
                       const InlineScriptRunner* runner = nullptr,
                       std::optional<Language> language = std::nullopt);

// Reduces env to the variables a batch can reach: names written literally as "${#Env#name}" in the
// texts or in the values of the scopes, the context and the steps.
ValueMap reachableEnvironment(const std::vector<std::string>& texts, const ExpansionSnapshot& snapshot);

// Whether any text, scope value or context value holds an inline script.
bool batchNeedsScripts(const std::vector<std::string>& texts, const ExpansionSnapshot& snapshot);

// The client side of the dynamic-value worker: expands a batch with an inline-script runner off the
// caller's thread and resumes the caller on its own thread. A batch not answered within 1000 ms
// fails with expansion.timeout.
class DynamicValueClient {
public:
    virtual ~DynamicValueClient() = default;
    virtual QCoro::Task<Result<std::vector<ExpansionResult>>> runBatch(std::vector<std::string> texts,
                                                                       ExpansionSnapshot snapshot) = 0;
};

// The client expandAll uses when none is given; the program installs one at start. May be null.
DynamicValueClient* dynamicValueClient();
void setDynamicValueClient(DynamicValueClient* client);

// Expands every text in place without a runner and replaces each result's errors by error.
std::vector<ExpansionResult> expandAllInPlace(const std::vector<std::string>& texts,
                                              const ExpansionSnapshot& snapshot,
                                              std::optional<std::string> replacementError = std::nullopt);

// Expands a batch: in place when nothing in it is an inline script, else in the dynamic-value
// worker, falling back to in-place results carrying the worker's failure as their only error.
QCoro::Task<std::vector<ExpansionResult>> expandAll(std::vector<std::string> texts,
                                                    ExpansionSnapshot snapshot, DynamicValueClient* client);
QCoro::Task<std::vector<ExpansionResult>> expandAll(std::vector<std::string> texts,
                                                    ExpansionSnapshot snapshot);
QCoro::Task<ExpansionResult> expandOne(std::string text, ExpansionSnapshot snapshot);

// The text a view shows for an expanded value: the errors behind common.errorPrefix, else the text
// with expansion.unresolvedSuffix, else the text.
std::string expansionSummary(const ExpansionResult& result);

// Whether an editor marks the placeholder as missing: not an inline script, nothing nested, and the
// look-up finds nothing.
bool isMissingPlaceholder(std::string_view expression, const ExpansionSnapshot& snapshot);

}  // namespace quillmar::model
