/*
 * Runs the selected tests of a project and turns the outcome into reports and an exit status.
 * Everything that can be wrong with the command line is settled first, in the order project,
 * environment, selection, so no test starts on a bad argument. Then the host bridge, value worker
 * and script runner are set up, the project is moved into the run, and the report that comes back
 * feeds the JUnit and JSON files and the exit status.
 */
#include "CliCommand.h"
#include "model/HostBridge.h"
#include "testing/DynamicValueWorker.h"
#include "testing/ScriptRunner.h"
#include "testing/TestRunReport.h"

#include <CLI/CLI.hpp>

#include <QFile>

#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kRunDetails =
    "Runs the test suites and cases of the project FILE against the real services and prints each\n"
    "case's steps with status, time and failure messages as they end. Without --suite and --case\n"
    "every suite runs with its enabled cases; --suite NAME runs one suite (enabled cases), --case\n"
    "SUITE/CASE one case (also a disabled one); both may be repeated. Placeholders are expanded\n"
    "with the environment NAME active. Properties that steps set are kept for the rest of the run\n"
    "but never written to the file. --junit writes a JUnit XML report, --json every result record.\n"
    "Exit status: 0 every case passed, 1 a case failed, 2 the command line, the project file or the\n"
    "environment name is wrong, or --fail-if-no-tests found no case to run.";

// An optional left empty means that its option was not given, which is how the run tells a report
// that nobody asked for from one to be written. Empty lists of suites and cases are passed on as
// they are to the selection.
struct RunArgs {
    std::string path;
    std::vector<std::string> suites;
    std::vector<std::string> cases;
    std::optional<std::string> environment;
    std::optional<std::string> junit;
    std::optional<std::string> json;
    bool failIfNoTests = false;
    model::Language language = model::Language::De;
};

// Replaces an existing file. A write that takes fewer bytes than the text has counts as a failure,
// just like a file that can't be opened; both are reported and return false, so the caller can go
// on with the next report.
bool writeReport(CliContext& context, const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()))
        return true;
    context.err << "quillmar-cli run: cannot write " << path << ": " << file.errorString().toStdString() << "\n";
    return false;
}

QCoro::Task<int> runTests(CliContext& context, RunArgs args) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    std::string path = args.path;
    std::optional<model::Project> project = co_await loadProjectFile(context, std::move(path), args.language);
    // A project that can't be loaded counts as a usage error here, which keeps status 1 for
    // failures at or after the start of the run.
    if (!project) co_return kExitUsage;
    std::optional<std::string> environmentId;
    if (args.environment) {
        const model::Environment* environment = findEnvironment(*project, *args.environment);
        if (!environment) {
            context.err << "quillmar-cli run: the project has no environment named '" << *args.environment << "'\n";
            co_return kExitUsage;
        }
        // The id is copied because the environment points into the project, which is moved away
        // before the run uses the id.
        environmentId = environment->id;
    }
    // Has to happen while the project is still in place. A selection error, like an unknown
    // environment, ends the command before anything runs.
    Result<std::vector<testing::SelectedSuite>> selected =
        testing::selectTests(*project, testing::TestSelection{args.suites, args.cases});
    if (!selected) {
        context.err << "quillmar-cli run: " << selected.error() << "\n";
        co_return kExitUsage;
    }
    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    // The bridge, the worker and the script runner are locals of the coroutine and so live until
    // the awaited run is over, which matters because the run works through them.
    model::HostBridge bridge(*host);
    testing::DynamicValueWorker worker;
    model::setDynamicValueClient(&worker);
    testing::ScriptRunner scripts;
    // Built from the project before it is moved into the run on the next statement; swapping the
    // two would hand over an emptied project.
    testing::RunDeps deps = testing::headlessRunDeps(bridge, *project, &scripts);
    QCoro::Task<testing::TestRunReport> running =
        testing::runSelectedTests(std::move(*project), std::move(*selected), environmentId, deps, context.out);
    const testing::TestRunReport report = co_await std::move(running);
    // Takes the worker's address out of the model before the worker is destroyed at the end of
    // this coroutine.
    model::setDynamicValueClient(nullptr);

    bool written = true;
    // The call stands left of the && so that it is made whatever happened before: if the JUnit
    // file fails, the JSON file is still tried, and the result stays false.
    if (args.junit) written = writeReport(context, *args.junit, testing::junitXml(report)) && written;
    if (args.json) written = writeReport(context, *args.json, testing::reportJson(report)) && written;
    // Checked after the reports, so they exist even for an empty run. Without the flag, zero cases
    // mean zero failures and the command ends with success.
    if (report.cases == 0 && args.failIfNoTests) {
        context.err << "quillmar-cli run: no test case to run\n";
        co_return kExitUsage;
    }
    // The condition covers both tests: with 0 failed cases but a report that could not be written,
    // the status is still failure.
    co_return report.failed > 0 || !written ? kExitFailure : kExitOk;
}

}  // namespace

CliCommand runCommand() {
    return CliCommand{
        "run", "Run the test suites and cases of a project and report the results.", kRunDetails,
        [](CLI::App& app) -> CommandRun {
            // Bound by reference for parsing, which happens after this function returns, and kept
            // alive by the run function, which gives the coroutine its own copy.
            auto args = std::make_shared<RunArgs>();
            app.add_option("FILE", args->path, "The project file")->required();
            app.add_option("--suite", args->suites, "Run the test suite NAME (repeatable)")->type_name("NAME");
            app.add_option("--case", args->cases, "Run the test case CASE of suite SUITE (repeatable)")
                ->type_name("SUITE/CASE");
            app.add_option("--env", args->environment, "Expand with the environment NAME active")->type_name("NAME");
            app.add_option("--junit", args->junit, "Write a JUnit XML report to OUT.xml")->type_name("OUT.xml");
            app.add_option("--json", args->json, "Write every result record as JSON to OUT.json")
                ->type_name("OUT.json");
            app.add_flag("--fail-if-no-tests", args->failIfNoTests, "Exit with 2 when no test case was run");
            addLanguageOption(app, args->language);
            return [args](CliContext& context) { return runTests(context, *args); };
        }};
}

}  // namespace quillmar::cli
