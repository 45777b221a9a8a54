/*
 * Runs the command-line executable's load command as a child process and checks exit codes,
 * console text and JSON reports. Before each test the fixture starts from a fresh loopback server
 * and temporary directory and writes one project file; the tests name load tests in it by
 * suite/case/load-test path. Reports come back through files in that directory, and expected
 * statistics are worked out again here from the raw samples in them. In these tests exit code 0
 * means that the runs passed, 1 that runs failed or were cancelled, and 2 that the command line or
 * its input was refused. Merging needs the shard reports to be written first, so those tests run
 * the shards to their end before they call merge.
 */
#include "model/ProjectFile.h"
#include "model/ProjectRecords.h"
#include "support/TestHttpServer.h"
#include "CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

namespace quillmar::cli {
namespace {

// Never throws on bad input: a file that can't be opened gives JSON null, and text that doesn't
// parse gives a discarded value, because exceptions are switched off in the parse call.
nlohmann::json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// ASSERT_TRUE returns from the function it stands in, which is why this one returns void; a
// failure ends this helper but not the test that called it. The file is flushed and closed when it
// goes out of scope, so a process started afterwards reads the whole document.
void writeJson(const QString& path, const nlohmann::json& json) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json.dump()));
}

// Builds a GET step with a single assertion on the status code. A run through it therefore fails
// when the answer has a code other than the given one, or when no answer comes. The request
// carries the same id and name as its step.
model::TestStep loadStatusStep(std::string name, std::string url, std::string codes) {
    model::TestStep step;
    step.id = model::newId();
    step.name = std::move(name);
    step.type = model::StepType::RestRequest;
    step.method = model::HttpMethod::Get;
    model::RestRequest request;
    request.id = step.id;
    request.name = step.name;
    request.endpoint = std::move(url);
    // Far above the 20 ms delay of the slowest endpoint used here, so the timeout doesn't decide a
    // passing run.
    request.timeoutMs = 2000;
    step.request = request;
    model::Assertion status;
    status.type = model::AssertionType::HttpStatus;
    status.name = "HTTP-Status";
    status.codes = std::move(codes);
    step.assertions = {status};
    return step;
}

// The unit of the limit depends on the type: a number of runs for Count, seconds for Time. For
// example, Time with 2 must give a report of at least 2000 elapsed milliseconds.
model::LoadTest loadTest(std::string name, model::LimitType type, std::int64_t limit, std::int64_t threads) {
    model::LoadTest made;
    made.id = model::newId();
    made.name = std::move(name);
    made.limitType = type;
    made.limit = limit;
    made.threads = threads;
    return made;
}

// Ten users over ten minutes: only the first starts within the test's time.
model::LoadTest rampUp() {
    model::LoadTest made = loadTest("Ramp", model::LimitType::Time, 600, 10);
    made.rampUpSec = 600;
    return made;
}

// The order of the steps matters, because the tests look up a step's statistics by its position in
// this list.
model::TestCase loadCase(std::string name, std::vector<model::TestStep> steps, std::vector<model::LoadTest> loads) {
    model::TestCase made;
    made.id = model::newId();
    made.name = std::move(name);
    made.steps = std::move(steps);
    made.loadTests = std::move(loads);
    return made;
}

// The nearest-rank 90th percentile, computed here on its own: the smallest sample with at least
// 90 % of all samples at or below it.
std::int64_t p90Of(std::vector<std::int64_t> samples) {
    // An empty list has no percentile; 0 also keeps the call to back() below off an empty vector.
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    for (const std::int64_t candidate : samples) {
        const auto atOrBelow = std::count_if(samples.begin(), samples.end(), [&](auto s) { return s <= candidate; });
        // Multiplying both sides by ten keeps the comparison in whole numbers, free of
        // floating-point rounding. With 12 samples the right side is 108, so 10 samples at or
        // below (100) are too few and 11 (110) are enough: the result is the 11th smallest. Equal
        // samples count together, since the test is "at or below".
        if (10 * static_cast<std::size_t>(atOrBelow) >= 9 * samples.size()) return candidate;
    }
    return samples.back();
}

std::vector<std::int64_t> samplesOf(const nlohmann::json& step) {
    return step["samples"].get<std::vector<std::int64_t>>();
}

// Load tests of a small project through the real executable against the loopback server.
class LoadCommandTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without the server
    // or the directory.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(directory.isValid());
        model::Project project = model::newProject("Shop");
        // The project's own value for base is a host under .invalid, a domain reserved never to
        // resolve. The Item step builds its address from base, so it can pass only if the value of
        // the chosen environment wins. This proves that --env takes effect.
        project.properties = {{"base", "http://wrong.invalid"}};
        project.environments.push_back({model::newId(), "Loopback", {{"base", server.url("")}}});
        model::TestSuite suite;
        suite.id = model::newId();
        suite.name = "Shop";
        // Browse is the passing case, with Home at position 0 and Item at position 1. Steady and
        // Other have the same limit and users, so merge can't tell their reports apart by those
        // numbers. Broken gets status 500 where 200 is expected, Refused calls a port with no
        // listener, and Empty has no steps to run.
        suite.testCases = {
            loadCase("Browse",
                     {loadStatusStep("Home", server.url("/status/200"), "200"),
                      loadStatusStep("Item", "${#Project#base}/delay/20", "200")},
                     {loadTest("Steady", model::LimitType::Count, 12, 4), loadTest("Timed", model::LimitType::Time, 2, 3),
                      loadTest("Other", model::LimitType::Count, 12, 4), rampUp()}),
            loadCase("Broken", {loadStatusStep("Fails", server.url("/status/500"), "200")},
                     {loadTest("Load", model::LimitType::Count, 3, 2)}),
            loadCase("Refused",
                     {loadStatusStep("Nobody", "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/", "200")},
                     {loadTest("Load", model::LimitType::Count, 3, 2)}),
            loadCase("Empty", {}, {loadTest("Load", model::LimitType::Count, 3, 2)})};
        project.testSuites = {suite};
        // The stream closes at the end of SetUp, before a test body starts the executable that
        // reads this file.
        QFile out(path("shop.quillmar.yaml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(model::writeProject(project)));
    }

    QString path(const QString& name) const { return directory.filePath(name); }
    QString path(const char* name) const { return directory.filePath(QString::fromUtf8(name)); }
    QString file() const { return path("shop.quillmar.yaml"); }

    // GoogleTest builds a new fixture object for each test, so the server and the directory aren't
    // shared between tests and fixed names such as out.json can't collide. The directory is
    // deleted with the fixture.
    test::TestHttpServer server;
    QTemporaryDir directory;
};

TEST_F(LoadCommandTest, shardsMergeIntoTheStatisticsOfOneRun) {
    std::vector<std::unique_ptr<QProcess>> shards;
    // All three processes are started before the first is waited for, so the shards can overlap in
    // time as they would on several machines. Shares are numbered from 0, which gives 0/3, 1/3 and
    // 2/3.
    for (int i = 0; i < 3; ++i) {
        shards.push_back(startCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Steady"),
                                   QStringLiteral("--env"), QStringLiteral("Loopback"), QStringLiteral("--shard"),
                                   QStringLiteral("%1/3").arg(i), QStringLiteral("--json"),
                                   path(QStringLiteral("shard%1.json").arg(i)), QStringLiteral("--lang"),
                                   QStringLiteral("en")}));
    }
    std::vector<nlohmann::json> reports;
    // Each shard must have finished before its report is read, and all of them before the merge
    // below.
    for (int i = 0; i < 3; ++i) {
        const CliRun run = finishCli(*shards[static_cast<std::size_t>(i)]);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        reports.push_back(readJson(path(QStringLiteral("shard%1.json").arg(i))));
        EXPECT_EQ(reports.back()["stats"]["runs"], 4) << "12 runs in three equal shares";
    }
    const CliRun merged = runCli({QStringLiteral("load"), QStringLiteral("merge"), path("merged.json"),
                                  path("shard0.json"), path("shard1.json"), path("shard2.json"),
                                  QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
    EXPECT_NE(merged.out.find("Count"), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("Item"), std::string::npos) << merged.out;

    // The same load test in one process is the yardstick for the merged report. Only counts and
    // step ids are compared with it, as the durations of two separate runs differ.
    const CliRun single = runCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Steady"),
                                  QStringLiteral("--env"), QStringLiteral("Loopback"), QStringLiteral("--json"),
                                  path("single.json")});
    ASSERT_EQ(single.exitCode, 0) << single.out << single.err;
    const nlohmann::json one = readJson(path("single.json"));
    const nlohmann::json all = readJson(path("merged.json"));
    EXPECT_EQ(all["shards"], nlohmann::json({0, 1, 2}));
    EXPECT_EQ(all["stats"]["runs"], one["stats"]["runs"]);
    EXPECT_EQ(all["stats"]["runs"], 12);
    EXPECT_EQ(all["stats"]["failedRuns"], 0);
    EXPECT_EQ(all["stats"]["status"], "done");
    // A fatal check, because the loop below indexes into both step lists.
    ASSERT_EQ(all["stats"]["steps"].size(), one["stats"]["steps"].size());
    std::int64_t timelineRuns = 0;
    // The timeline holds runs per second, and the shards' seconds have to be added together. A sum
    // of 12 shows that no run was lost or counted twice on the way.
    for (const auto& second : all["stats"]["timeline"]) timelineRuns += second["runs"].get<std::int64_t>();
    EXPECT_EQ(timelineRuns, 12);
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const nlohmann::json& step = all["stats"]["steps"][s];
        EXPECT_EQ(step["stepId"], one["stats"]["steps"][s]["stepId"]);
        EXPECT_EQ(step["count"], 12);
        std::vector<std::int64_t> samples;
        // The starting values give way to the first real sample: every duration is below
        // INT64_MAX, and none is below 0.
        std::int64_t min = INT64_MAX;
        std::int64_t max = 0;
        // Pools the raw samples of the three shards, 4 runs each, into 12. The merged percentile
        // has to come from such a pool, since it can't be derived from the shards' own
        // percentiles; minimum and maximum can be combined directly.
        for (const nlohmann::json& report : reports) {
            const nlohmann::json& part = report["totals"]["steps"][s];
            const auto kept = samplesOf(part);
            samples.insert(samples.end(), kept.begin(), kept.end());
            min = std::min(min, part["min"].get<std::int64_t>());
            max = std::max(max, part["max"].get<std::int64_t>());
        }
        EXPECT_EQ(step["min"], min);
        EXPECT_EQ(step["max"], max);
        EXPECT_EQ(step["p90"], p90Of(samples));
        // The merged report must carry the pooled samples too, not just the figures computed from
        // them.
        EXPECT_EQ(samplesOf(all["totals"]["steps"][s]).size(), 12u);
    }
}

TEST_F(LoadCommandTest, reportSamplesGiveItsStatistics) {
    const CliRun run = runCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Timed"), QStringLiteral("--env"),
                               QStringLiteral("Loopback"), QStringLiteral("--json"), path("timed.json"),
                               QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("users active"), std::string::npos) << "a progress line every second:\n" << run.out;
    EXPECT_NE(run.out.find("done"), std::string::npos) << run.out;
    const nlohmann::json report = readJson(path("timed.json"));
    const nlohmann::json& stats = report["stats"];
    // The time limit is 2 seconds, so a shorter elapsed time would mean that the test stopped
    // early.
    EXPECT_GE(stats["elapsedMs"].get<std::int64_t>(), 2000);
    ASSERT_EQ(stats["steps"].size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const std::vector<std::int64_t> samples = samplesOf(report["totals"]["steps"][s]);
        // Fatal, because min_element and max_element are dereferenced below and the average
        // divides by the number of samples.
        ASSERT_FALSE(samples.empty());
        const nlohmann::json& step = stats["steps"][s];
        std::int64_t sum = 0;
        for (const std::int64_t sample : samples) sum += sample;
        // Holds only if every counted execution left a sample; the checks that follow rely on the
        // samples being complete.
        EXPECT_EQ(step["count"], samples.size());
        EXPECT_EQ(step["min"], *std::min_element(samples.begin(), samples.end()));
        EXPECT_EQ(step["max"], *std::max_element(samples.begin(), samples.end()));
        // The average is rounded to the nearest whole number with halves going up: samples 20 and
        // 21 average 20.5 and must be reported as 21. Cutting off the fraction would give 20.
        EXPECT_EQ(step["avg"], std::llround(static_cast<double>(sum) / static_cast<double>(samples.size())));
        EXPECT_EQ(step["p90"], p90Of(samples));
    }
    // Position 1 is the Item step, whose address asks the server for the delay. A smaller minimum
    // would mean that the wait for the answer isn't fully measured.
    EXPECT_GE(stats["steps"][1]["min"].get<std::int64_t>(), 20) << "the server waits 20 ms";
}

// Covers a wrong answer and no answer at all. Failed runs use up the limit like passing ones, so 3
// runs end the test normally with status "done", and the failures show in the exit code and the
// error counts. Neither case uses base, so no environment is passed.
TEST_F(LoadCommandTest, failedAndRefusedRunsAreCountedNotFatal) {
    for (const char* target : {"Shop/Broken/Load", "Shop/Refused/Load"}) {
        SCOPED_TRACE(target);
        const CliRun run = runCli({QStringLiteral("load"), file(), QString::fromUtf8(target), QStringLiteral("--json"),
                                   path("failed.json")});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const nlohmann::json report = readJson(path("failed.json"));
        EXPECT_EQ(report["stats"]["status"], "done");
        EXPECT_EQ(report["stats"]["runs"], 3);
        EXPECT_EQ(report["stats"]["failedRuns"], 3);
        EXPECT_EQ(report["stats"]["steps"][0]["errors"], 3);
    }
}

TEST_F(LoadCommandTest, anInterruptDuringTheRampUpCancelsAndStillReports) {
    auto process = startCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Ramp"), QStringLiteral("--env"),
                             QStringLiteral("Loopback"), QStringLiteral("--json"), path("ramp.json"),
                             QStringLiteral("--lang"), QStringLiteral("en")});
    // The process id used for the signal is valid only once the process has started.
    ASSERT_TRUE(process->waitForStarted());
    // Wait for the first progress line, so that the handler is installed and the first user runs.
    while (!process->canReadLine() && process->state() == QProcess::Running) process->waitForReadyRead(5000);
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    // The loop above only asks whether a line is there and doesn't read it, so the captured output
    // still holds everything from the start.
    const CliRun run = finishCli(*process);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("cancelled"), std::string::npos) << run.out;
    const nlohmann::json report = readJson(path("ramp.json"));
    EXPECT_EQ(report["stats"]["status"], "cancelled");
    // The report has to be written after the running user has stopped, not at the moment of the
    // signal.
    EXPECT_EQ(report["stats"]["activeUsers"], 0);
    // The load test is set to last 600 seconds, so ending within 30 shows that the interrupt cut
    // it short and that nothing waited for the ramp-up.
    EXPECT_LT(report["stats"]["elapsedMs"].get<std::int64_t>(), 30000);
}

// Values that are too low are corrected with a warning on the error stream, not refused, so the
// exit code stays 0. The equals sign ties -5 to its option; on its own it would be an argument
// starting with a dash.
TEST_F(LoadCommandTest, usersAndLimitsBelowOneAreRaisedToOne) {
    const CliRun run = runCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Steady"), QStringLiteral("--env"),
                               QStringLiteral("Loopback"), QStringLiteral("--users=0"), QStringLiteral("--limit=-5"),
                               QStringLiteral("--limit-type"), QStringLiteral("count"), QStringLiteral("--json"),
                               path("one.json")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("--users 0 raised to 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--limit -5 raised to 1"), std::string::npos) << run.err;
    const nlohmann::json report = readJson(path("one.json"));
    EXPECT_EQ(report["stats"]["runs"], 1);
    // The report records the value actually used, 1, and not the 4 users stored in the project.
    EXPECT_EQ(report["loadTest"]["threads"], 1);
}

// Each command line has one defect, and its message must be on the error stream. Exit code 2 keeps
// these refusals apart from load tests that ran and failed, which give 1.
TEST_F(LoadCommandTest, wrongCommandLinesAndProjectsAreRefused) {
    const QString target = QStringLiteral("Shop/Browse/Steady");
    struct Case {
        const char* name;
        QStringList args;
        std::string message;
    };
    // The share cases are picked so that one rule applies at a time. 3/3 is out of range because
    // the index starts at 0. 4/5 has a valid index, but Steady has only 4 users for 5 shares. For
    // 12/13 the users are raised to 20, enough for 13 shares, so that the 12 runs are what falls
    // short.
    const std::vector<Case> cases{
        {"no file", {QStringLiteral("load")}, "FILE and SUITE/CASE/LOADTEST are required"},
        {"unknown load test", {QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/Nope")}, "no load test"},
        {"case without steps", {QStringLiteral("load"), file(), QStringLiteral("Shop/Empty/Load")}, "has no steps"},
        {"unknown environment", {QStringLiteral("load"), file(), target, QStringLiteral("--env"), QStringLiteral("Nope")},
         "no environment named"},
        {"share out of range", {QStringLiteral("load"), file(), target, QStringLiteral("--shard"), QStringLiteral("3/3")},
         "from 0 to 2"},
        {"negative share", {QStringLiteral("load"), file(), target, QStringLiteral("--shard=-1/3")}, "from 0 to 2"},
        {"no shares", {QStringLiteral("load"), file(), target, QStringLiteral("--shard"), QStringLiteral("0/0")},
         "at least 1"},
        {"not a share", {QStringLiteral("load"), file(), target, QStringLiteral("--shard"), QStringLiteral("half")},
         "takes I/N"},
        {"more shares than users",
         {QStringLiteral("load"), file(), target, QStringLiteral("--shard"), QStringLiteral("4/5")},
         "4 users cannot be spread over 5 shares"},
        {"more shares than runs",
         {QStringLiteral("load"), file(), target, QStringLiteral("--users"), QStringLiteral("20"),
          QStringLiteral("--shard"), QStringLiteral("12/13")},
         "12 runs cannot be spread"},
        {"unknown limit type",
         {QStringLiteral("load"), file(), target, QStringLiteral("--limit-type"), QStringLiteral("forever")},
         "forever"},
        {"missing project", {QStringLiteral("load"), path("nope.yaml"), target}, "nope.yaml"},
        {"merge without inputs", {QStringLiteral("load"), QStringLiteral("merge"), path("out.json")}, "SHARD.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Needs real reports to start from: both shares of Steady and of Other, written as Steady0.json,
// Steady1.json, Other0.json and Other1.json.
TEST_F(LoadCommandTest, mergeRefusesReportsThatDoNotBelongTogether) {
    for (const char* name : {"Steady", "Other"}) {
        for (int i = 0; i < 2; ++i) {
            const CliRun run = runCli({QStringLiteral("load"), file(), QStringLiteral("Shop/Browse/") + QString::fromUtf8(name),
                                       QStringLiteral("--env"), QStringLiteral("Loopback"), QStringLiteral("--shard"),
                                       QStringLiteral("%1/2").arg(i), QStringLiteral("--json"),
                                       path(QStringLiteral("%1%2.json").arg(QString::fromUtf8(name)).arg(i))});
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        }
    }
    // The next three files are copies of Steady1.json with a single field changed. Unchanged, that
    // report belongs with Steady0.json, so a refusal can come only from the altered field.
    nlohmann::json newer = readJson(path("Steady1.json"));
    newer["version"] = 99;
    writeJson(path("newer.json"), newer);
    nlohmann::json otherProgram = readJson(path("Steady1.json"));
    otherProgram["program"] = "0.0.1";
    writeJson(path("program.json"), otherProgram);
    nlohmann::json otherCount = readJson(path("Steady1.json"));
    otherCount["shardCount"] = 3;
    writeJson(path("count.json"), otherCount);
    QFile garbage(path("garbage.json"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{not json");
    // Closed by hand because the object stays in scope while merge reads the file; unflushed text
    // might otherwise be missing.
    garbage.close();

    struct Case {
        const char* name;
        QStringList inputs;
        std::string message;
    };
    // Every pair starts with the valid Steady0.json, so the second input is the one to be refused.
    // Using Steady0.json twice checks that a share isn't counted double.
    const std::vector<Case> cases{
        {"another load test", {path("Steady0.json"), path("Other1.json")}, "another load test"},
        {"a share twice", {path("Steady0.json"), path("Steady0.json")}, "repeats share 0"},
        {"another format version", {path("Steady0.json"), path("newer.json")}, "format version 99"},
        {"another program version", {path("Steady0.json"), path("program.json")}, "version 0.0.1"},
        {"another share count", {path("Steady0.json"), path("count.json")}, "one of 3 shares"},
        {"not JSON", {path("Steady0.json"), path("garbage.json")}, "not a JSON document"},
        {"missing file", {path("Steady0.json"), path("absent.json")}, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output path comes first after merge, and all arguments behind it are inputs.
        QStringList args{QStringLiteral("load"), QStringLiteral("merge"), path("out.json")};
        args << c.inputs;
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A missing share isn't an error, unlike the cases above: merge still succeeds with one report
    // out of two, but says on the error stream how many shares it had.
    const CliRun partial = runCli({QStringLiteral("load"), QStringLiteral("merge"), path("out.json"), path("Steady1.json")});
    EXPECT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_NE(partial.err.find("1 of 2 shares merged"), std::string::npos) << partial.err;
}

}  // namespace
}  // namespace quillmar::cli
