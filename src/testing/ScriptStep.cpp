/*
 * Runs one script step through the given script function and turns the answer into messages, logs
 * and an outcome for the test runner. Steps that cannot run end as skipped before a request is
 * built. Otherwise the code, the snapshot and the step data move into the request, and once the
 * script has ended its answer becomes the step result.
 */
#include "ScriptStep.h"

#include "Transfers.h"

#include <QString>

namespace quillmar::testing {
namespace {

ScriptStepResult skipped(const char* key) {
    ScriptStepResult result;
    result.outcome = StepOutcome::Skipped;
    result.messages.push_back(model::text(key));
    return result;
}

ScriptRequest testScriptRequest(std::string code, model::ExpansionSnapshot snapshot,
                                std::map<std::string, ScriptStepData, std::less<>> steps) {
    ScriptRequest request;
    request.kind = "test";
    request.code = std::move(code);
    request.snapshot = std::move(snapshot);
    request.steps = std::move(steps);
    return request;
}

ScriptStepResult stepResult(const ScriptOutput& output, const WriteStepProperty& writeProperty) {
    for (const auto& change : output.changes) {
        // An empty writer drops the change. A scope of Project is handed over as "#Project#".
        if (writeProperty) writeProperty("#" + change.scope + "#", change.name, change.value);
    }
    ScriptStepResult result;
    result.logs = output.logs;
    if (output.result) {
        result.result = output.result;
        result.messages.push_back("Ergebnis: " + shortText(*output.result));
    }
    if (output.error) {
        result.outcome = StepOutcome::Failed;
        // The error goes in front, so a script with both a result and an error lists the error
        // first and the Ergebnis line after it.
        result.messages.insert(result.messages.begin(), *output.error);
    } else if (!output.changes.empty()) {
        // One change takes the singular text, three take the plural one with n = 3; a script
        // without changes or with an error gets no such line.
        const auto n = static_cast<long long>(output.changes.size());
        result.messages.push_back(
            model::text(n == 1 ? "run.changes.one" : "run.changes.other", {{"n", std::to_string(n)}}));
    }
    return result;
}

}  // namespace

QCoro::Task<ScriptStepResult> runScriptStep(model::TestStep step, model::ExpansionSnapshot snapshot,
                                            std::map<std::string, ScriptStepData, std::less<>> steps,
                                            RunScript runScript, WriteStepProperty writeProperty) {
    if (step.language == model::ScriptLanguage::Groovy) co_return skipped("run.groovy");
    if (!runScript) co_return skipped("run.noScripts");
    ScriptRequest request = testScriptRequest(std::move(step.script), std::move(snapshot), std::move(steps));
    QCoro::Task<ScriptOutput> running = runScript(std::move(request), ScriptRunner::defaultLimit);
    const ScriptOutput output = co_await std::move(running);
    co_return stepResult(output, writeProperty);
}


}  // namespace quillmar::testing
