#pragma once

#include "RunContext.h"
#include "RunResults.h"

#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmar::testing {

// More step executions than this end a case run as failed (an endless loop through gotos).
inline constexpr int kMaxStepExecutions = 1000;

struct StepRunOutcome {
    RunStatus status = RunStatus::Passed;
    std::optional<std::size_t> jump;  // goto steps: the index to continue at
};

// Runs the whole case of the context into result (a fresh one when null) and returns it. Steps run
// in order, gotos jump, a failed step ends the case when it has abortOnError, a cancelled signal
// ends it before the next step. Never throws.
QCoro::Task<std::shared_ptr<TestCaseResult>> runTestCase(RunContext& context,
                                                         std::shared_ptr<TestCaseResult> result = nullptr);

// Runs the step at index into its place in result (which has one entry per step) and appends its
// log entry. Never throws.
QCoro::Task<StepRunOutcome> runTestStep(RunContext& context, std::size_t index, TestCaseResult& result);

// Makes the context of one case of a suite run.
using ContextMaker = std::function<RunContext(const std::string& caseId)>;
// Told when a case's result has been made, before the case runs.
using CaseCallback = std::function<void(const std::string& caseId, const std::shared_ptr<TestCaseResult>& result)>;

// Runs the enabled cases of a suite in order, each a complete case run with its own context.
// caseIds narrows the run to those cases (then disabled ones run too); by default all enabled ones.
QCoro::Task<std::shared_ptr<TestSuiteResult>> runTestSuite(std::shared_ptr<RunProject> project, std::string suiteId,
                                                           ContextMaker makeContext, RunDeps deps, Signal signal,
                                                           CaseCallback onCase = {},
                                                           std::optional<std::vector<std::string>> caseIds = {});

}  // namespace quillmar::testing
