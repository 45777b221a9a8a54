#pragma once

#include "CaseRun.h"
#include "RunContext.h"
#include "RunResults.h"
#include "host/Result.h"
#include "model/HostBridge.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

class ScriptRunner;

// Which suites and cases of a project a headless run takes: whole suites by name and single cases
// as "Suite/Case"; nothing named means every suite.
struct TestSelection {
    std::vector<std::string> suites;
    std::vector<std::string> cases;
};

// One suite to run and the ids of its cases (nothing: its enabled cases).
struct SelectedSuite {
    std::string suiteId;
    std::optional<std::vector<std::string>> caseIds;
};

// The suites to run in project order; a name the project does not have is an error.
Result<std::vector<SelectedSuite>> selectTests(const model::Project& project, const TestSelection& selection);

struct TestRunReport {
    std::string projectName;
    std::vector<std::shared_ptr<TestSuiteResult>> suites;
    int cases = 0;
    int failed = 0;  // cases not passed
};

// Runs the selected suites one after another on a copy of the project (with the environment id
// active), printing each case's steps with status, time and failure messages to out as they end.
QCoro::Task<TestRunReport> runSelectedTests(model::Project project, std::vector<SelectedSuite> selected,
                                            std::optional<std::string> environmentId, RunDeps deps, std::ostream& out);

// The report as JUnit XML (the Ant/Jenkins form: testsuites, one testsuite per suite, one
// testcase per case with classname = suite and a failure element naming the failed steps).
std::string junitXml(const TestRunReport& report);
// The report as JSON: project, counts and every suite result with its case, step and log records.
std::string reportJson(const TestRunReport& report);

}  // namespace quillmar::testing

namespace quillmar::testing {

// The run dependencies of a run without the workspace (the command line): http_request and
// system_info through the bridge, the standard expansion, the schema from the project's stored
// definitions and the script worker (null: script steps are skipped).
RunDeps headlessRunDeps(model::HostBridge& bridge, const model::Project& project, ScriptRunner* scripts);

// deps.schemaFor over the project's stored definitions (parsed on first use and kept), for runs
// without the SOAP workspace.
std::function<QCoro::Task<std::optional<RunSchema>>(std::string, std::string)> storedDefinitionSchemas(
    model::Project project);

}  // namespace quillmar::testing
