#pragma once

#include "Assertions.h"
#include "host/Result.h"
#include "model/ProjectRecords.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

// How transfers reach the properties of steps and scopes; the runner binds these to its context.
struct StepPropertyAccess {
    // The property's text, or nothing.
    std::function<std::optional<std::string>(const std::string& step, const std::string& property)> read;
    // Fails with run.notWritable when the property cannot be written.
    std::function<Result<void>(const std::string& step, const std::string& property, const std::string& value)> write;
};

struct TransferResult {
    std::string name;
    CheckStatus status = CheckStatus::Skipped;
    std::string message;
    bool operator==(const TransferResult&) const = default;
};

// "#TestCase#sessionId" or "Step › property", with " (JSONPath)" or " (XPath)" when there is a path.
std::string refLabel(const model::TransferEnd& end);
// White space runs collapsed to one space, trimmed, cut to 57 characters and "…" past 60.
std::string shortText(std::string_view text);
// A path starting with $ (after white space) is a JSONPath; any other non-empty path an XPath.
bool isJsonPath(std::string_view path);

// The property's value narrowed by the end's path; nothing when the property or match is missing.
Result<std::optional<std::string>> readStepValue(const StepPropertyAccess& access, const model::TransferEnd& end);
// Reads the source and writes it to the target; an error when the transfer fails.
Result<TransferResult> applyTransfer(const StepPropertyAccess& access, const model::Transfer& transfer);
// Every transfer of a step in order, one result each; a failed transfer does not stop the rest.
std::vector<TransferResult> runTransfers(const StepPropertyAccess& access, const std::vector<model::Transfer>& transfers);

}  // namespace quillmar::testing
