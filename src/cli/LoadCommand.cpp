/*
 * Runs a load test of a project without a window and merges the JSON reports written by its
 * shares. A run checks its arguments and the project first, then applies the command line's
 * overrides, starts the measurement with a progress callback and a cancel flag, and finally prints
 * the statistics and writes the optional report. Signals reach the cancel flag through a pipe and
 * the event loop. A merge reads its reports in full before it writes, and both paths share the
 * printing and file writing helpers and derive the exit status from failed runs and the write
 * result.
 */
#include "CliCommand.h"
#include "model/HostBridge.h"
#include "testing/DynamicValueWorker.h"
#include "testing/LoadReport.h"
#include "testing/ScriptRunner.h"
#include "testing/TestRunReport.h"

#include <CLI/CLI.hpp>

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace quillmar::cli {
namespace {

const char* const kLoadDetails =
    "Runs the load test LOADTEST of test case CASE in suite SUITE of the project FILE without the\n"
    "window: its virtual users run the case over and over, each run on fresh copies, until the\n"
    "limit. --users, --limit and --limit-type replace the load test's settings for this run; values\n"
    "below 1 are raised to 1. Prints a progress line every second (runs, runs per second, failed\n"
    "runs, active users) and at the end the table of step times in milliseconds. SIGINT or SIGTERM\n"
    "cancels: runs in progress finish, then the results are printed and written. --json writes the\n"
    "statistics and every measurement needed to merge shares. --shard I/N runs share I (0 to N-1) of\n"
    "N: every N-th user starting with user I, with the ramp-up of the whole test, and as many of a\n"
    "run-count limit; 'quillmar-cli load merge' combines the JSON files of all shares.\n"
    "Exit status: 0 the load test completed without a failed run, 1 a run failed, it was cancelled\n"
    "or the report could not be written, 2 the command line, the project, the environment or the\n"
    "load test is wrong.";

const char* const kMergeDetails =
    "Combines the JSON reports that the shares of one load test wrote with --json into OUT.json, as\n"
    "if one machine had run all users: runs and counts add up, minimum and maximum are exact, the\n"
    "90 % column is the nearest rank over the kept samples of all shares, and the timeline counts\n"
    "wall-clock seconds from the start of the earliest share. Prints the summary and the step table.\n"
    "Reports of different load tests, settings, share counts or program versions are refused, as is\n"
    "a share given twice.\n"
    "Exit status: 0 merged without a failed run, 1 a run failed or OUT.json could not be written, 2\n"
    "the command line or a report is wrong.";

// SIGINT and SIGTERM cancel the load test, which then ends as after the window's Cancel: runs in
// progress finish, the statistics are printed and written. The handler only writes to a pipe that
// the event loop watches.
class CancelOnStopSignals {
public:
    // Without a pipe nothing is installed: the signals keep their former effect, and the null
    // notifier tells the destructor to leave them alone. Both pipe ends are non-blocking, so the
    // handler cannot hang on a full pipe and the read loop below ends when the pipe is empty.
    explicit CancelOnStopSignals(testing::Signal cancel) {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [cancel] {
            char byte;
            // Several signals may have left several bytes. Reading them all keeps the notifier
            // from firing again for the same signals.
            while (::read(s_pipe[0], &byte, 1) == 1) {
            }
            // Set from the event loop, not from the signal handler, where little more than plain
            // system calls is allowed.
            cancel->cancelled = true;
        });
        struct sigaction action {};
        action.sa_handler = &CancelOnStopSignals::onSignal;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by the signal are restarted where possible, so other code does
        // not have to deal with EINTR for them.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // The order matters. The old handlers return first, so that onSignal no longer writes to the
    // pipe; then the notifier goes, while its descriptor is still open; the descriptors are closed
    // last.
    ~CancelOnStopSignals() {
        if (!m_notifier) return;
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
    }
    CancelOnStopSignals(const CancelOnStopSignals&) = delete;
    CancelOnStopSignals& operator=(const CancelOnStopSignals&) = delete;

private:
    static void onSignal(int) {
        const char byte = 1;
        // The result can be ignored: when the pipe is full, bytes are already waiting that will
        // wake the event loop.
        [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    }

    // Static because a signal handler receives no object pointer. Two objects alive at once would
    // overwrite each other's descriptors, so there may be one at a time.
    static inline int s_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// An empty optional means that the load test's own setting applies, or that the feature is not
// used. Path and target can be empty after parsing, since the merge subcommand does without them;
// runLoad checks them.
struct LoadArgs {
    std::string path;
    std::string target;
    std::optional<std::string> environment;
    std::optional<std::int64_t> users;
    std::optional<std::int64_t> limit;
    std::optional<std::string> limitType;
    std::optional<std::string> json;
    std::optional<std::string> shard;
    model::Language language = model::Language::De;
};

struct MergeArgs {
    std::string out;
    std::vector<std::string> inputs;
    model::Language language = model::Language::De;
};

// Borrowed pointers into the project. They are invalid once the project is moved or destroyed.
struct FoundLoadTest {
    const model::TestSuite* suite = nullptr;
    const model::TestCase* testCase = nullptr;
    const model::LoadTest* loadTest = nullptr;
};

// SUITE/CASE/LOADTEST; names may themselves hold "/", so every split is tried.
std::optional<FoundLoadTest> findLoadTest(const model::Project& project, const std::string& wanted) {
    for (const model::TestSuite& suite : project.testSuites) {
        // A prefix match only selects a candidate, and the search goes on when the rest does not
        // fit. For "A/B/C/D", suite "A" leaves "B/C/D", case "B/C" then leaves "D"; if no such
        // load test exists, a suite named "A/B" is tried as well. The first full match in project
        // order wins.
        if (!wanted.starts_with(suite.name + "/")) continue;
        const std::string rest = wanted.substr(suite.name.size() + 1);
        for (const model::TestCase& testCase : suite.testCases) {
            if (!rest.starts_with(testCase.name + "/")) continue;
            const std::string name = rest.substr(testCase.name.size() + 1);
            for (const model::LoadTest& loadTest : testCase.loadTests) {
                if (loadTest.name == name) return FoundLoadTest{&suite, &testCase, &loadTest};
            }
        }
    }
    return std::nullopt;
}

// The whole text has to be a number: "4x", " 4", "+4" and the empty text are refused, as is a
// number too large for 64 bits. On failure value may still have changed, as "4x" stores 4, so it
// must not be used then.
bool parseInteger(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "I/N" with 0 <= I < N.
Result<testing::LoadShard> parseShard(const std::string& text) {
    const auto slash = text.find('/');
    testing::LoadShard shard;
    // The text is split at the first slash. "1/4" gives index 1 and count 4, while "1/2/3" is
    // refused because "2/3" is not a whole number.
    if (slash == std::string::npos || !parseInteger(std::string_view(text).substr(0, slash), shard.index) ||
        !parseInteger(std::string_view(text).substr(slash + 1), shard.count)) {
        return Error{"--shard takes I/N, two whole numbers such as 0/4, not '" + text + "'"};
    }
    // Checked before the index, so that the upper bound named in the next message, count - 1, is
    // at least 0.
    if (shard.count < 1) return Error{"--shard " + text + ": the number of shares must be at least 1"};
    if (shard.index < 0 || shard.index >= shard.count) {
        return Error{"--shard " + text + ": the share must be from 0 to " + std::to_string(shard.count - 1)};
    }
    return shard;
}

bool writeText(CliContext& context, const std::string& command, const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    // The flush belongs to the test: data may still be in QFile's buffer after write, and an error
    // such as a full disk would otherwise show up only after success was returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && file.flush())
        return true;
    context.err << "quillmar-cli " << command << ": cannot write " << path << ": " << file.errorString().toStdString()
                << "\n";
    return false;
}

// Works on the value after the overrides, so a 0 stored in the project is raised as well as one
// from the command line.
void raiseToOne(CliContext& context, const char* option, std::int64_t& value) {
    if (value >= 1) return;
    context.err << "quillmar-cli load: " << option << ' ' << value << " raised to 1\n";
    value = 1;
}

// The load test as this run takes it: the project's settings with the command line's overrides.
Result<model::LoadTest> effectiveLoadTest(CliContext& context, const LoadArgs& args, model::LoadTest loadTest,
                                          const testing::LoadShard& shard) {
    // loadTest is a copy, so the overrides do not touch the project. The parser admits only "time"
    // and "count" for the limit type, which is why a single comparison is enough.
    if (args.users) loadTest.threads = *args.users;
    if (args.limit) loadTest.limit = *args.limit;
    if (args.limitType) loadTest.limitType = *args.limitType == "count" ? model::LimitType::Count : model::LimitType::Time;
    raiseToOne(context, "--users", loadTest.threads);
    raiseToOne(context, "--limit", loadTest.limit);
    // Needs the raised values from above. A share that would get no user is refused before
    // anything starts.
    if (testing::shardShare(loadTest.threads, shard) < 1) {
        return Error{"--shard " + std::to_string(shard.index) + "/" + std::to_string(shard.count) + ": " +
                     std::to_string(loadTest.threads) + " users cannot be spread over " +
                     std::to_string(shard.count) + " shares"};
    }
    // Tested for a run count only, because a time limit is not divided: the shares run for the
    // same time.
    if (loadTest.limitType == model::LimitType::Count && testing::shardShare(loadTest.limit, shard) < 1) {
        return Error{"--shard " + std::to_string(shard.index) + "/" + std::to_string(shard.count) + ": a limit of " +
                     std::to_string(loadTest.limit) + " runs cannot be spread over " + std::to_string(shard.count) +
                     " shares"};
    }
    return loadTest;
}

// Built outside the coroutine: GCC 12 miscompiles capturing lambdas that are temporaries of a
// coroutine frame.
testing::LoadUpdate progressPrinter(std::ostream& out) {
    // The stream is captured by reference and must outlive the load test.
    return [&out](const testing::LoadStats& stats) {
        // Other states are skipped because printResult writes the closing line. std::endl flushes,
        // so the progress also shows up at once when the output goes to a pipe or a file.
        if (stats.status == testing::LoadStatus::Running) out << testing::loadProgressLine(stats) << std::endl;
    };
}

void printResult(CliContext& context, const testing::LoadStats& stats) {
    context.out << testing::loadProgressLine(stats) << "\n\n" << testing::loadStepTable(stats);
    // Flushed here so that the table is out before the report is written and a possible error
    // message appears on standard error.
    context.out.flush();
}

QCoro::Task<int> runLoad(CliContext& context, LoadArgs args) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    // The parser cannot require these two, because "load merge" is valid without them.
    if (args.path.empty() || args.target.empty()) {
        context.err << "quillmar-cli load: FILE and SUITE/CASE/LOADTEST are required\n"
                    << "Run 'quillmar-cli load --help' for more information.\n";
        co_return kExitUsage;
    }
    testing::LoadShard shard;
    if (args.shard) {
        Result<testing::LoadShard> parsed = parseShard(*args.shard);
        if (!parsed) {
            context.err << "quillmar-cli load: " << parsed.error() << "\n";
            co_return kExitUsage;
        }
        shard = *parsed;
    }
    std::string path = args.path;
    std::optional<model::Project> project = co_await loadProjectFile(context, std::move(path), args.language);
    // Up to the point where the host is needed, problems end with kExitUsage, and that includes a
    // project that cannot be loaded.
    if (!project) co_return kExitUsage;
    const std::optional<FoundLoadTest> found = findLoadTest(*project, args.target);
    if (!found) {
        context.err << "quillmar-cli load: the project has no load test '" << args.target << "' (SUITE/CASE/LOADTEST)\n";
        co_return kExitUsage;
    }
    if (found->testCase->steps.empty()) {
        context.err << "quillmar-cli load: the test case '" << found->testCase->name << "' has no steps\n";
        co_return kExitUsage;
    }
    std::optional<std::string> environmentId;
    if (args.environment) {
        const model::Environment* environment = findEnvironment(*project, *args.environment);
        if (!environment) {
            context.err << "quillmar-cli load: the project has no environment named '" << *args.environment << "'\n";
            co_return kExitUsage;
        }
        // The id is copied because the environment pointer becomes invalid when the project is
        // moved below.
        environmentId = environment->id;
    }
    // Takes the load test by value, so the result no longer depends on the project.
    Result<model::LoadTest> loadTest = effectiveLoadTest(context, args, *found->loadTest, shard);
    if (!loadTest) {
        context.err << "quillmar-cli load: " << loadTest.error() << "\n";
        co_return kExitUsage;
    }
    // Copied before the project is moved, since found points into it. The report needs both ids
    // after the run.
    const std::string suiteId = found->suite->id;
    const std::string caseId = found->testCase->id;

    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    model::HostBridge bridge(*host);
    testing::DynamicValueWorker worker;
    // A global pointer to the local worker. It is cleared as soon as the run is over, before the
    // worker is destroyed.
    model::setDynamicValueClient(&worker);
    testing::ScriptRunner scripts;
    // Has to come before the next statement, which moves the project away. The dependencies are
    // given the address of scripts, so scripts is declared first and lives until the coroutine
    // ends.
    testing::RunDeps deps = testing::headlessRunDeps(bridge, *project, &scripts);
    testing::LoadTarget target{testing::projectCopy(std::move(*project), environmentId), suiteId, caseId};
    testing::LoadOptions options;
    // One progress line per 1000 ms, the second promised in the help text.
    options.intervalMs = 1000;
    options.shard = shard;
    const testing::Signal cancel = std::make_shared<testing::CancelSignal>();
    // Lives to the end of the coroutine, so a signal that arrives while the report is being
    // written does not end the program halfway through the file.
    const CancelOnStopSignals stopSignals(cancel);
    QCoro::Task<testing::LoadOutcome> running = testing::measureLoadTest(
        *loadTest, std::move(target), std::move(deps), cancel, progressPrinter(context.out), options);
    const testing::LoadOutcome outcome = co_await std::move(running);
    model::setDynamicValueClient(nullptr);
    printResult(context, outcome.stats);

    // Stays true without --json, so that a report nobody asked for does not count as a failure.
    bool written = true;
    if (args.json) {
        testing::LoadReport report;
        report.program = QUILLMAR_VERSION;
        // The settings as they were run, overrides included, and not those stored in the project.
        report.loadTest = *loadTest;
        report.suiteId = suiteId;
        report.caseId = caseId;
        // The merge needs both values: the count says how many shares belong together, the index
        // which one this is.
        report.shardCount = shard.count;
        report.shards = {shard.index};
        report.totals = outcome.totals;
        report.stats = outcome.stats;
        written = writeText(context, "load", *args.json, testing::loadReportJson(report));
    }
    // A cancelled run is not Done and therefore ends with kExitFailure even without a failed run.
    // Its results have been printed and written by then.
    const bool completed = outcome.stats.status == testing::LoadStatus::Done;
    co_return completed && outcome.stats.failedRuns == 0 && written ? kExitOk : kExitFailure;
}

QCoro::Task<int> runMerge(CliContext& context, MergeArgs args) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    std::vector<testing::LoadReport> reports;
    // The first report that cannot be read or understood ends the merge, before anything is
    // printed as a result or written to OUT.json.
    for (const std::string& input : args.inputs) {
        QFile file(QString::fromStdString(input));
        if (!file.open(QIODevice::ReadOnly)) {
            context.err << "quillmar-cli load merge: cannot read " << input << ": " << file.errorString().toStdString()
                        << "\n";
            co_return kExitUsage;
        }
        const QByteArray bytes = file.readAll();
        // The parser gets a view of bytes, which stays alive for the whole call.
        Result<testing::LoadReport> report = testing::parseLoadReport(std::string_view(bytes.data(), bytes.size()));
        if (!report) {
            context.err << "quillmar-cli load merge: " << input << ": " << report.error() << "\n";
            co_return kExitUsage;
        }
        reports.push_back(std::move(*report));
    }
    Result<testing::LoadReport> merged = testing::mergeLoadReports(reports);
    if (!merged) {
        context.err << "quillmar-cli load merge: " << merged.error() << "\n";
        co_return kExitUsage;
    }
    // An incomplete set is allowed and only noted: with three of four shares the note says "3 of 4
    // shares merged", and the exit status is not affected.
    if (static_cast<std::int64_t>(merged->shards.size()) < merged->shardCount) {
        context.err << "quillmar-cli load merge: note: " << merged->shards.size() << " of " << merged->shardCount
                    << " shares merged\n";
    }
    printResult(context, merged->stats);
    const bool written = writeText(context, "load merge", args.out, testing::loadReportJson(*merged));
    // The file is written even when runs failed; the status reports either problem with the same
    // code.
    co_return merged->stats.failedRuns == 0 && written ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand loadCommand() {
    return CliCommand{
        "load", "Run a load test of a project headless, or merge the reports of its shares.", kLoadDetails,
        [](CLI::App& app) -> CommandRun {
            // Two separate objects, because the load options and the merge options both exist
            // while the parser runs. The returned function keeps them alive for the references the
            // options hold.
            auto args = std::make_shared<LoadArgs>();
            auto merge = std::make_shared<MergeArgs>();
            app.add_option("FILE", args->path, "The project file");
            app.add_option("SUITE/CASE/LOADTEST", args->target, "The load test, by the names of suite, case and test");
            app.add_option("--env", args->environment, "Expand with the environment NAME active")->type_name("NAME");
            app.add_option("--users", args->users, "Run with N virtual users instead of the test's own")
                ->type_name("N");
            app.add_option("--limit", args->limit, "Stop after N seconds or runs instead of the test's own limit")
                ->type_name("N");
            // The validator's description is emptied so that the type name stays "time|count",
            // from which the shell completions take the two words.
            app.add_option("--limit-type", args->limitType, "What --limit counts: seconds (time) or runs (count)")
                ->check(CLI::IsMember({"time", "count"}).description(""))
                ->type_name("time|count");
            app.add_option("--json", args->json, "Write the statistics and the measurements to OUT.json")
                ->type_name("OUT.json");
            app.add_option("--shard", args->shard, "Run share I (0 to N-1) of N shares of the users")
                ->type_name("I/N");
            addLanguageOption(app, args->language);

            CLI::App* mergeApp = app.add_subcommand("merge", "Combine the JSON reports of a load test's shares.");
            mergeApp->footer(kMergeDetails);
            mergeApp->add_option("OUT.json", merge->out, "Where the combined report goes")->required();
            mergeApp->add_option("SHARD.json", merge->inputs, "The reports of the shares")->required();
            addLanguageOption(*mergeApp, merge->language);
            // mergeApp is owned by the parser, so the parser must still exist when this function
            // is called. Whether merge was given decides which coroutine starts.
            return [args, merge, mergeApp](CliContext& context) {
                return mergeApp->parsed() ? runMerge(context, *merge) : runLoad(context, *args);
            };
        }};
}

}  // namespace quillmar::cli
