#pragma once

#include "ScriptRunner.h"

#include "model/ProjectRecords.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

enum class StepOutcome { Passed, Failed, Skipped };

// What a script step's run gives the test runner.
struct ScriptStepResult {
    StepOutcome outcome = StepOutcome::Passed;
    std::vector<std::string> messages;
    std::vector<ScriptLog> logs;
    std::optional<std::string> result;  // to remember as the step's "result" property in this context
};

// Writes one property a script changed: scope is "#Project#", "#TestSuite#" or "#TestCase#".
using WriteStepProperty =
    std::function<void(const std::string& scope, const std::string& name, const std::string& value)>;

// Runs a script step: Groovy steps and runs without a script runner are skipped; otherwise the
// script runs with the run's snapshot and step data, and its property changes are written in
// order afterwards, also when it failed.
QCoro::Task<ScriptStepResult> runScriptStep(model::TestStep step, model::ExpansionSnapshot snapshot,
                                            std::map<std::string, ScriptStepData, std::less<>> steps,
                                            RunScript runScript, WriteStepProperty writeProperty);


}  // namespace quillmar::testing
