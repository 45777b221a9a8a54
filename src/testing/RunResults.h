#pragma once

#include "Assertions.h"
#include "Transfers.h"
#include "model/Exchange.h"
#include "model/ProjectRecords.h"
#include "sandbox/ScriptRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

enum class RunStatus { Pending, Running, Passed, Failed, Skipped, Cancelled };

// "pending", "running", "passed", ...
std::string_view runStatusName(RunStatus status);

// One step execution or a case-level event (stepId and name empty) in execution order.
struct RunLogEntry {
    std::string stepId;
    std::string name;
    RunStatus status = RunStatus::Pending;
    std::int64_t timeMs = 0;
    std::string message;
};

struct TestStepResult {
    std::string stepId;
    std::string name;
    model::StepType type = model::StepType::Delay;
    RunStatus status = RunStatus::Pending;
    std::int64_t timeMs = 0;
    std::vector<std::string> messages;
    std::vector<AssertionResult> assertions;  // request steps
    std::vector<TransferResult> transfers;    // transfer steps
    // Request steps: what was sent as soon as it was built, then the whole exchange. Shared with
    // the run context's exchange map, so large bodies are held once.
    std::shared_ptr<const model::Exchange> exchange;
    std::vector<ScriptLog> logs;  // script steps
};

struct TestCaseResult {
    std::string caseId;
    std::string name;
    RunStatus status = RunStatus::Pending;
    std::int64_t startedAt = 0;  // wall clock, milliseconds since the epoch
    std::int64_t timeMs = 0;
    std::vector<TestStepResult> steps;  // one per step of the case, in step order
    std::vector<RunLogEntry> log;
};

struct TestSuiteResult {
    std::string suiteId;
    std::string name;
    RunStatus status = RunStatus::Running;
    std::int64_t timeMs = 0;
    std::vector<std::shared_ptr<TestCaseResult>> cases;  // the cases started, in suite order
};

// A pending (or, for the step run, running) result for the step.
TestStepResult freshStepResult(const model::TestStep& step, RunStatus status = RunStatus::Pending);
// A pending result for the case with one pending step result per step, started now.
TestCaseResult freshCaseResult(const model::TestCase& testCase);

// The message of a step's log entry: failed assertions, failed transfers, the first message, the
// last script log line, the assertion or transfer count, the HTTP status, or nothing.
std::string stepLogMessage(const TestStepResult& result);

// Milliseconds since the epoch.
std::int64_t wallClockMs();

// The result records as JSON (statuses and kinds by their names); exchanges with their sent
// request, response status, headers, body, time and error.
nlohmann::ordered_json toJson(const TestStepResult& result);
nlohmann::ordered_json toJson(const TestCaseResult& result);
nlohmann::ordered_json toJson(const TestSuiteResult& result);

}  // namespace quillmar::testing
