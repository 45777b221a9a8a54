/*
 * Builds the empty records a test run fills in, boils a finished step down to one log line, and
 * writes step, case and suite records as JSON. A case starts from freshCaseResult, which gives
 * each step a placeholder record through freshStepResult, so steps that are not reached still show
 * up in the output. stepLogMessage reads a filled step record and changes nothing. The toJson
 * overloads nest: a suite writes its cases, a case its steps and log, and a step its checks,
 * exchange and script logs. Output uses ordered_json, so keys appear in the order the code adds
 * them.
 */
#include "RunResults.h"

#include "host/CommandDispatch.h"
#include "model/Messages.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace quillmar::testing {
namespace {

// Skipped leaves the switch and shares the final return, so a value outside the enumeration also
// reads "skipped".
std::string_view checkStatusName(CheckStatus status) {
    switch (status) {
        case CheckStatus::Passed:
            return "passed";
        case CheckStatus::Failed:
            return "failed";
        case CheckStatus::Skipped:
            break;
    }
    return "skipped";
}

// Without a line break find gives npos, and substr then keeps the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The separator goes in only once there is some output, so an empty first part adds none: "", "a"
// gives "a", while "a", "" ends with a separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// Each key is written even when its part is missing, with null as the value, so readers can rely
// on a fixed set of keys.
nlohmann::ordered_json exchangeJson(const model::Exchange& exchange) {
    nlohmann::ordered_json json;
    // Setting null first fixes the key's place in the output; the assignment below replaces the
    // value without moving it.
    json["sent"] = nullptr;
    if (exchange.sent) {
        nlohmann::ordered_json headers = nlohmann::ordered_json::array();
        // Each header becomes a two-element array instead of an object key, which keeps the order
        // and lets a name occur more than once.
        for (const auto& [name, value] : exchange.sent->headers) headers.push_back({name, value});
        json["sent"] = {{"method", exchange.sent->method},
                        {"url", exchange.sent->url},
                        {"headers", headers},
                        {"body", exchange.sent->body}};
    }
    json["response"] = exchange.response ? host::toJson(*exchange.response) : nlohmann::ordered_json(nullptr);
    json["error"] = exchange.error ? nlohmann::ordered_json(*exchange.error) : nlohmann::ordered_json(nullptr);
    json["fault"] = nullptr;
    if (exchange.fault) json["fault"] = {{"code", exchange.fault->code}, {"message", exchange.fault->message}};
    json["unresolved"] = exchange.unresolved;
    json["expansionErrors"] = exchange.expansionErrors;
    return json;
}

}  // namespace

std::string_view runStatusName(RunStatus status) {
    switch (status) {
        case RunStatus::Pending:
            return "pending";
        case RunStatus::Running:
            return "running";
        case RunStatus::Passed:
            return "passed";
        case RunStatus::Failed:
            return "failed";
        case RunStatus::Skipped:
            return "skipped";
        case RunStatus::Cancelled:
            break;
    }
    return "cancelled";
}

std::int64_t wallClockMs() {
    using namespace std::chrono;
    // The system clock can be adjusted while a run is going on, so this value suits a start time
    // but not the measuring of durations.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Id, name and type are copied, so the record stays readable after the step is edited or removed.
// The time stays 0 and the lists and exchange stay empty until the step runs.
TestStepResult freshStepResult(const model::TestStep& step, RunStatus status) {
    TestStepResult result;
    result.stepId = step.id;
    result.name = step.name;
    result.type = step.type;
    result.status = status;
    return result;
}

TestCaseResult freshCaseResult(const model::TestCase& testCase) {
    TestCaseResult result;
    result.caseId = testCase.id;
    result.name = testCase.name;
    result.startedAt = wallClockMs();
    result.steps.reserve(testCase.steps.size());
    // Position i here belongs to step i of the case as it was at the start; later edits of the
    // case do not move the records.
    for (const auto& step : testCase.steps) result.steps.push_back(freshStepResult(step));
    return result;
}

// The first kind of content found decides the message, so the order of the blocks is the priority:
// failures come before free messages, and these before counts.
std::string stepLogMessage(const TestStepResult& result) {
    std::vector<std::string> failures;
    for (const auto& assertion : result.assertions) {
        // Only the first line of an assertion's message is used, which keeps the log entry short;
        // the full text stays in the record.
        if (assertion.status == CheckStatus::Failed) failures.push_back(assertion.name + ": " + firstLine(assertion.message));
    }
    if (!failures.empty()) return joined(failures, " · ");
    // The list is still empty here, because any failed assertion has already returned, so it can
    // be reused for transfers.
    for (const auto& transfer : result.transfers) {
        if (transfer.status == CheckStatus::Failed) failures.push_back(transfer.name + ": " + transfer.message);
    }
    if (!failures.empty()) return joined(failures, " · ");
    if (!result.messages.empty()) return result.messages.front();
    if (!result.logs.empty()) return result.logs.back().message;
    if (!result.assertions.empty()) {
        long long passed = 0;
        long long skipped = 0;
        for (const auto& assertion : result.assertions) {
            if (assertion.status == CheckStatus::Passed) ++passed;
            if (assertion.status == CheckStatus::Skipped) ++skipped;
        }
        // Skipped assertions are left out of the total: five assertions with two skipped and three
        // passed give passed 3, total 3, skipped 2. Failed ones never get this far.
        const long long total = static_cast<long long>(result.assertions.size()) - skipped;
        if (skipped > 0) {
            return model::text("run.assertionsSkipped", {{"passed", std::to_string(passed)},
                                                         {"total", std::to_string(total)},
                                                         {"skipped", std::to_string(skipped)}});
        }
        return model::text("run.assertions", {{"passed", std::to_string(passed)}, {"total", std::to_string(total)}});
    }
    if (!result.transfers.empty()) {
        long long passed = 0;
        // Failed transfers have returned above, so the ones not counted here were skipped.
        for (const auto& transfer : result.transfers) {
            if (transfer.status == CheckStatus::Passed) ++passed;
        }
        return model::countText("run.transferred", passed);
    }
    // Reached only by a step with no messages, logs, assertions or transfers, giving for example
    // "HTTP 200, 35 ms". An exchange without a response falls through to the empty text.
    if (result.exchange && result.exchange->response) {
        return "HTTP " + std::to_string(result.exchange->response->status) + ", " +
               std::to_string(result.exchange->response->timeMs) + " ms";
    }
    return {};
}

nlohmann::ordered_json toJson(const TestStepResult& result) {
    nlohmann::ordered_json json = {{"stepId", result.stepId},
                           {"name", result.name},
                           {"type", model::stepTypeName(result.type)},
                           {"status", runStatusName(result.status)},
                           {"timeMs", result.timeMs},
                           {"messages", result.messages}};
    // Starting from array() makes an empty list come out as [] and not as null.
    nlohmann::ordered_json assertions = nlohmann::ordered_json::array();
    for (const auto& assertion : result.assertions) {
        assertions.push_back({{"name", assertion.name},
                              {"type", model::assertionTypeName(assertion.type)},
                              {"status", checkStatusName(assertion.status)},
                              {"message", assertion.message}});
    }
    json["assertions"] = std::move(assertions);
    nlohmann::ordered_json transfers = nlohmann::ordered_json::array();
    for (const auto& transfer : result.transfers) {
        transfers.push_back(
            {{"name", transfer.name}, {"status", checkStatusName(transfer.status)}, {"message", transfer.message}});
    }
    json["transfers"] = std::move(transfers);
    json["exchange"] = result.exchange ? exchangeJson(*result.exchange) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json logs = nlohmann::ordered_json::array();
    for (const auto& line : result.logs) logs.push_back({{"level", line.level}, {"message", line.message}});
    json["logs"] = std::move(logs);
    return json;
}

// Can be called while the case is still running: steps not yet reached are written with their
// current status, such as "pending".
nlohmann::ordered_json toJson(const TestCaseResult& result) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const auto& step : result.steps) steps.push_back(toJson(step));
    nlohmann::ordered_json log = nlohmann::ordered_json::array();
    for (const auto& entry : result.log) {
        log.push_back({{"stepId", entry.stepId},
                       {"name", entry.name},
                       {"status", runStatusName(entry.status)},
                       {"timeMs", entry.timeMs},
                       {"message", entry.message}});
    }
    return {{"caseId", result.caseId},
            {"name", result.name},
            {"status", runStatusName(result.status)},
            {"startedAt", result.startedAt},
            {"timeMs", result.timeMs},
            {"steps", std::move(steps)},
            {"log", std::move(log)}};
}

nlohmann::ordered_json toJson(const TestSuiteResult& result) {
    nlohmann::ordered_json cases = nlohmann::ordered_json::array();
    // The entries are shared pointers and are dereferenced unchecked, so a suite result must not
    // hold a null case.
    for (const auto& testCase : result.cases) cases.push_back(toJson(*testCase));
    return {{"suiteId", result.suiteId},
            {"name", result.name},
            {"status", runStatusName(result.status)},
            {"timeMs", result.timeMs},
            {"cases", std::move(cases)}};
}

}  // namespace quillmar::testing
