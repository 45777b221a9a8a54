/*
 * Runs load tests over real HTTP against a local test server and checks their counts, timings,
 * timeline and cancelling. A test fills testCase, then run() puts it into the project, copies that
 * project, measures the load and waits for the outcome. It returns the final statistics and leaves
 * the snapshots, totals and the copied project in the fixture for further checks. The fixture's
 * tests run twice, with and without worker threads. Plain tests without a server cover the
 * percentile and the merging of totals from several shares.
 */
#include "testing/LoadRun.h"

#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "testing/DynamicValueWorker.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <numeric>

namespace quillmar::testing {
namespace {

using test::await;

// The rank is 90% of the sample count, rounded up, in sorted order. Eleven samples give 9.9, so
// the 10th, which is still 1 when one outlier sits at the end. With ten samples it is the 9th, so
// one outlier is passed over but two are not. No samples give 0, and the input needn't be sorted.
TEST(NearestRankP90, picksTheNearestRank) {
    struct Case {
        std::vector<std::int64_t> samples;
        std::int64_t p90;
    };
    std::vector<std::int64_t> oneToTen(10);
    std::iota(oneToTen.begin(), oneToTen.end(), 1);
    std::vector<std::int64_t> oneToHundred(100);
    std::iota(oneToHundred.begin(), oneToHundred.end(), 1);
    const std::vector<Case> cases{
        {{}, 0},
        {{42}, 42},
        {oneToTen, 9},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 9},
        {oneToHundred, 90},
        {{5, 1}, 5},
        {{3, 1, 2}, 3},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 100}, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 100}, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 100, 100}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples.size());
        EXPECT_EQ(nearestRankP90(c.samples), c.p90);
    }
}

// Builds a GET step whose id is its name plus "-id", which the tests later look for in the
// statistics. The request gets the same id and name.
model::TestStep restStep(std::string name, std::string endpoint, std::string expectedStatus = {}) {
    model::TestStep step;
    step.id = name + "-id";
    step.name = name;
    step.type = model::StepType::RestRequest;
    step.method = model::HttpMethod::Get;
    model::RestRequest request;
    request.id = step.id;
    request.name = step.name;
    request.endpoint = std::move(endpoint);
    step.request = request;
    // Without an expected status the step gets no assertion at all.
    if (!expectedStatus.empty()) {
        model::Assertion status;
        status.type = model::AssertionType::HttpStatus;
        status.name = "Status";
        status.codes = std::move(expectedStatus);
        step.assertions = {status};
    }
    return step;
}

// Load tests of one case over real HTTP against the loopback test server, with every user on the
// test's thread (the parameter false) or on worker threads with clients of their own (true).
class LoadRunTest : public ::testing::TestWithParam<bool> {
protected:
    // A failed ASSERT here keeps the test body from running, so tests can rely on the server and
    // the host being there.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        project = model::newProject("Load");
        // The suite starts without cases; run() puts testCase in, so tests can still change it
        // until then.
        project.testSuites.push_back({"suite", "Suite", false, {}, {}});
        testCase.id = "case";
        testCase.name = "Case";
    }
    // The language is shared by the whole process and outlives the fixture, so tests that run
    // later find German.
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Can be called several times in one test: the suite's cases are replaced and the project is
    // copied afresh. The list of updates isn't cleared, so it would go on growing over the calls.
    LoadStats run(const model::LoadTest& loadTest, Signal signal = std::make_shared<CancelSignal>(),
                  int intervalMs = 500) {
        project.testSuites[0].testCases = {testCase};
        live = projectCopy(project);
        model::SendDependencies send = model::standardDependencies(*bridge);
        RunDeps deps;
        deps.http = send.http;
        deps.expandAll = send.expandAll;
        // This alone decides where the users run; left unset, they stay on the calling thread.
        if (GetParam()) deps.threadHttp = threadHttpFor(*nativeHost);
        LoadUpdate update = [this](const LoadStats& stats) { updates.push_back(stats); };
        LoadOptions options;
        options.intervalMs = intervalMs;
        options.shard = shard;
        // The two ids must match those given in SetUp.
        LoadOutcome outcome =
            await(measureLoadTest(loadTest, {live, "suite", "case"}, deps, std::move(signal), update, options));
        totals = outcome.totals;
        return outcome.stats;
    }

    // The limit is a number of runs in count mode and seconds in time mode. Delay and ramp-up keep
    // their defaults unless a test sets them.
    static model::LoadTest load(model::LimitType type, std::int64_t limit, std::int64_t threads) {
        model::LoadTest made;
        made.id = "load";
        made.limitType = type;
        made.limit = limit;
        made.threads = threads;
        return made;
    }

    test::TestHttpServer server;
    // Declared before the bridge that is built on it, so it is destroyed after the bridge.
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    model::Project project;
    model::TestCase testCase;
    // The copy the last run worked on, kept to check that it still equals the project.
    std::shared_ptr<RunProject> live;
    std::vector<LoadStats> updates;
    // Left at its default unless a test asks for one share of the load.
    LoadShard shard;
    LoadTotals totals;
};

INSTANTIATE_TEST_SUITE_P(Users, LoadRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return row.param ? "onWorkerThreads" : "onTheCallingThread";
                         });

// Equals the total number of runs only if each run was put into exactly one second.
std::int64_t timelineRuns(const LoadStats& stats) {
    std::int64_t runs = 0;
    for (const LoadSecond& second : stats.timeline) runs += second.runs;
    return runs;
}

TEST_P(LoadRunTest, countModeStartsExactlyTheLimit) {
    testCase.steps = {restStep("Get", server.url("/status/200"), "200")};
    // 10 runs don't divide evenly among 3 users, a single run leaves three of 4 users with nothing
    // to do, and one user makes 7 runs in a row.
    for (const auto& [limit, threads] : std::vector<std::pair<int, int>>{{10, 3}, {1, 4}, {7, 1}}) {
        SCOPED_TRACE(std::to_string(limit) + " runs, " + std::to_string(threads) + " users");
        const LoadStats stats = run(load(model::LimitType::Count, limit, threads));
        EXPECT_EQ(stats.status, LoadStatus::Done);
        EXPECT_EQ(stats.runs, limit);
        EXPECT_EQ(stats.failedRuns, 0);
        EXPECT_EQ(stats.activeUsers, 0);
        ASSERT_EQ(stats.steps.size(), 1u);
        EXPECT_EQ(stats.steps[0].stepId, "Get-id");
        EXPECT_EQ(stats.steps[0].count, limit);
        EXPECT_EQ(stats.steps[0].errors, 0);
        EXPECT_LE(stats.steps[0].min, stats.steps[0].avg);
        EXPECT_LE(stats.steps[0].avg, stats.steps[0].max);
        EXPECT_LE(stats.steps[0].p90, stats.steps[0].max);
        EXPECT_EQ(timelineRuns(stats), limit);
        // The timeline has one entry for each second begun, even without runs: 2500 ms give 2500 /
        // 1000 + 1 = 3 entries.
        EXPECT_EQ(static_cast<std::int64_t>(stats.timeline.size()), stats.elapsedMs / 1000 + 1);
    }
}

TEST_P(LoadRunTest, failuresAreCountedPerRunStepAndSecond) {
    model::TestStep disabled = restStep("Off", server.url("/status/200"));
    disabled.disabled = true;
    // Lets a run go on after a failed step.
    testCase.abortOnError = false;
    testCase.steps = {restStep("Ok", server.url("/status/200"), "200"), restStep("Bad", server.url("/status/500"), "200"),
                      disabled};
    const LoadStats stats = run(load(model::LimitType::Count, 6, 2));
    EXPECT_EQ(stats.runs, 6);
    EXPECT_EQ(stats.failedRuns, 6);
    ASSERT_EQ(stats.steps.size(), 3u);
    EXPECT_EQ(stats.steps[0].count, 6);
    EXPECT_EQ(stats.steps[0].errors, 0);
    EXPECT_EQ(stats.steps[1].count, 6);
    EXPECT_EQ(stats.steps[1].errors, 6);
    // A disabled step keeps its place in the list with zeros, so the positions match the steps of
    // the test case.
    EXPECT_EQ(stats.steps[2], (LoadStepStats{"Off-id", "Off", 0, 0, 0, 0, 0, 0, 0})) << "skipped: not measured";
    std::int64_t errors = 0;
    // Which second a failed run falls into depends on timing, so only the sum is fixed.
    for (const LoadSecond& second : stats.timeline) errors += second.errors;
    EXPECT_EQ(errors, 6);
    const auto json = loadStatsJson(stats);
    EXPECT_EQ(json["status"], "done");
    EXPECT_EQ(json["failedRuns"], 6);
    EXPECT_EQ(json["steps"][1]["errors"], 6);
}

TEST_P(LoadRunTest, timeModeStopsStartingRunsAfterTheLimit) {
    testCase.steps = {restStep("Slow", server.url("/delay/100"), "200")};
    model::LoadTest loadTest = load(model::LimitType::Time, 1, 2);
    loadTest.delayMs = 50;
    const LoadStats stats = run(loadTest, std::make_shared<CancelSignal>(), 200);
    EXPECT_EQ(stats.status, LoadStatus::Done);
    // Runs in progress at the limit are finished, so the time can pass 1000 ms but not fall short
    // of it.
    EXPECT_GE(stats.elapsedMs, 1000);
    EXPECT_GT(stats.runs, 0);
    EXPECT_EQ(stats.failedRuns, 0);
    EXPECT_EQ(timelineRuns(stats), stats.runs);
    EXPECT_EQ(static_cast<std::int64_t>(stats.timeline.size()), stats.elapsedMs / 1000 + 1);
    // The server holds back its answer for 100 ms, so no measured exchange can be shorter.
    EXPECT_GE(stats.steps[0].min, 100);
    ASSERT_GE(updates.size(), 2u) << "running snapshots and the final one";
    EXPECT_EQ(updates.front().status, LoadStatus::Running);
    EXPECT_EQ(updates.back().status, LoadStatus::Done);
    EXPECT_EQ(updates.back().runs, stats.runs);
}

TEST_P(LoadRunTest, cancelEndsRunsAndRampUp) {
    testCase.steps = {restStep("Slow", server.url("/delay/300"), "200")};
    model::LoadTest loadTest = load(model::LimitType::Time, 600, 4);
    loadTest.rampUpSec = 600;  // only the first user starts before the cancel
    auto signal = std::make_shared<CancelSignal>();
    // Fires from the event loop while run() is waiting. The lambda holds its own share of the
    // signal.
    QTimer::singleShot(500, [signal] { signal->cancelled = true; });
    const LoadStats stats = run(loadTest, signal, 100);
    EXPECT_EQ(stats.status, LoadStatus::Cancelled);
    EXPECT_EQ(stats.activeUsers, 0);
    // Limit and ramp-up are both 600 seconds, so an end within 10 seconds can only come from the
    // cancel.
    EXPECT_LT(stats.elapsedMs, 10000);
    for (const LoadStats& update : updates) EXPECT_LE(update.activeUsers, 1) << "later users never started";
}

TEST_P(LoadRunTest, runsWorkOnCopiesAndLeaveTheProjectUnchanged) {
    model::TestStep get = restStep("Get", server.url("/status/200"), "200");
    model::TestStep transfer;
    transfer.id = "move-id";
    transfer.name = "Move";
    transfer.type = model::StepType::Transfer;
    model::Transfer toCase;
    toCase.name = "toCase";
    // Takes the response of the Get step and writes it to "seen", once on the test case and once
    // on the project. Shared data would therefore show the change after the first run.
    toCase.source = {"Get", "Response", ""};
    toCase.target = {"#TestCase#", "seen", ""};
    model::Transfer toProject = toCase;
    toProject.name = "toProject";
    toProject.target = {"#Project#", "seen", ""};
    transfer.transfers = {toCase, toProject};
    testCase.steps = {get, transfer};
    const LoadStats stats = run(load(model::LimitType::Count, 5, 2));
    EXPECT_EQ(stats.runs, 5);
    EXPECT_EQ(stats.failedRuns, 0);
    EXPECT_EQ(stats.steps[1].count, 5);
    ASSERT_TRUE(live->project());
    // run() started from a copy of project, so project still holds the state from before the load.
    EXPECT_EQ(*live->project(), project) << "every run wrote into its own copies";
}

TEST_P(LoadRunTest, countModeIsExactWithManyUsers) {
    testCase.steps = {restStep("Get", server.url("/status/200"), "200")};
    // With 60 users asking for runs at once, a race for the last ones would show as more or fewer
    // than 300. Steps, samples and seconds are counted separately and must agree.
    const LoadStats stats = run(load(model::LimitType::Count, 300, 60));
    EXPECT_EQ(stats.runs, 300);
    EXPECT_EQ(stats.steps[0].count, 300);
    EXPECT_EQ(timelineRuns(stats), 300);
    EXPECT_EQ(totals.runs, 300);
    ASSERT_EQ(totals.steps.size(), 1u);
    EXPECT_EQ(totals.steps[0].samples.size(), 300u);
    std::int64_t timelineTotal = 0;
    for (const auto& [second, bucket] : totals.seconds) timelineTotal += bucket.runs;
    EXPECT_EQ(timelineTotal, 300);
}

TEST_P(LoadRunTest, aShareTakesEveryNthUserAndItsPartOfTheRuns) {
    testCase.steps = {restStep("Get", server.url("/delay/50"), "200")};
    // The share index counts from 0, so this is the second of three. Users 0 to 4 are dealt out in
    // turn, which gives it users 1 and 4.
    shard = {1, 3};
    model::LoadTest loadTest = load(model::LimitType::Count, 11, 5);
    // Snapshots every 20 ms are shorter than the 50 ms answer, so they catch users at work.
    const LoadStats stats = run(loadTest, std::make_shared<CancelSignal>(), 20);
    EXPECT_EQ(stats.runs, 4) << "11 runs over 3 shares: 4, 4, 3";
    for (const LoadStats& update : updates) EXPECT_LE(update.activeUsers, 2) << "users 1 and 4 of 5";
    // 11 / 3 is 3 with 2 left over, and the first two shares take one more each. With 2 runs
    // nothing remains for the third share.
    EXPECT_EQ(shardShare(11, {0, 3}), 4);
    EXPECT_EQ(shardShare(11, {2, 3}), 3);
    EXPECT_EQ(shardShare(2, {2, 3}), 0);
}

TEST_P(LoadRunTest, refusedAndHangingTargetsFailRunsWithoutEndingTheTest) {
    model::TestStep refused = restStep("Refused", "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/", "200");
    model::TestStep hangs = restStep("Hangs", server.url("/delay/10000"), "200");  // answers far too late
    // Far below the server's 10 seconds, so the step ends by its time-out. The lower bound of 250
    // checked below leaves room for timer inaccuracy.
    std::get<model::RestRequest>(hangs.request).timeoutMs = 300;
    // The refused step fails first; with aborting on, the hanging one would not be reached.
    testCase.abortOnError = false;
    testCase.steps = {refused, hangs};
    const LoadStats stats = run(load(model::LimitType::Time, 1, 3));
    EXPECT_EQ(stats.status, LoadStatus::Done);
    EXPECT_GT(stats.runs, 0);
    EXPECT_EQ(stats.failedRuns, stats.runs);
    EXPECT_EQ(stats.steps[0].errors, stats.runs);
    EXPECT_EQ(stats.steps[1].errors, stats.runs);
    EXPECT_GE(stats.steps[1].min, 250) << "each exchange waited for its time-out";
    EXPECT_LT(stats.elapsedMs, 5000) << "ends after the runs in progress at the limit";
}

TEST_P(LoadRunTest, inlineValuesAreExpandedForEveryUser) {
    DynamicValueWorker worker;
    model::setDynamicValueClient(&worker);
    // The expression has to become 200 before the request is sent, or the address wouldn't ask for
    // the expected status.
    testCase.steps = {restStep("Get", server.url("/status/${=100 + 100}"), "200")};
    const LoadStats stats = run(load(model::LimitType::Count, 6, 3));
    // The worker lives on this function's stack, so the shared pointer to it must be cleared
    // before the function ends.
    model::setDynamicValueClient(nullptr);
    EXPECT_EQ(stats.runs, 6);
    EXPECT_EQ(stats.failedRuns, 0);
}

TEST(LoadTotalsTest, sharesAddUpExactly) {
    LoadTotals first;
    first.startedAtMs = 10'000'400;
    first.elapsedMs = 2'000;
    first.runs = 3;
    first.failedRuns = 1;
    first.runTimeTotal = 60;
    // After the samples come count, errors, sum, smallest, largest, 90th percentile, last value
    // and the time of that last value in milliseconds.
    first.steps = {{"a", "A", {10, 20, 30}, 3, 1, 60, 10, 30, 30, 10'002'000}, {"b", "B", {}, 0, 0, 0, 0, 0, 0, 0}};
    // Keyed by the absolute second, start time / 1000, so shares that started at different moments
    // still line up. The values are runs, errors and summed run time.
    first.seconds = {{10'000, {1, 0, 10}}, {10'001, {2, 1, 50}}};
    LoadTotals second;
    second.startedAtMs = 10'000'900;
    second.elapsedMs = 2'500;
    second.runs = 2;
    second.runTimeTotal = 9;
    second.cancelled = true;
    second.steps = {{"a", "A", {4, 5}, 2, 0, 9, 4, 5, 4, 10'003'000}, {"b", "B", {7}, 1, 0, 7, 7, 7, 7, 10'001'000}};
    second.seconds = {{10'001, {1, 0, 4}}, {10'003, {1, 0, 5}}};

    LoadTotals merged = first;
    ASSERT_TRUE(addTotals(merged, second));
    EXPECT_EQ(merged.startedAtMs, 10'000'400);
    // The second share ends at 10'000'900 + 2'500 = 10'003'400, which is 3'000 ms after the
    // earlier start.
    EXPECT_EQ(merged.elapsedMs, 3'000) << "to the end of the later share";
    EXPECT_EQ(merged.runs, 5);
    EXPECT_TRUE(merged.cancelled);
    // The last value is 4 because the second share measured later, at 10'003'000.
    EXPECT_EQ(merged.steps[0], (LoadStepTotals{"a", "A", {10, 20, 30, 4, 5}, 5, 1, 69, 4, 30, 4, 10'003'000}));
    // The first share has no samples for this step, so its 0 must not become the smallest value.
    EXPECT_EQ(merged.steps[1], (LoadStepTotals{"b", "B", {7}, 1, 0, 7, 7, 7, 7, 10'001'000}));

    const LoadStats stats = statsFromTotals(merged);
    EXPECT_EQ(stats.status, LoadStatus::Cancelled);
    EXPECT_EQ(stats.avgRunMs, 14);  // 69 / 5
    EXPECT_DOUBLE_EQ(stats.tps, 5.0 / 3.0);
    // The average is 69 / 5 = 13.8, rounded to 14. The 90th percentile is worked out anew from the
    // joined samples: 4.5 rounds up to the 5th of 4, 5, 10, 20, 30.
    EXPECT_EQ(stats.steps[0], (LoadStepStats{"a", "A", 5, 1, 4, 30, 14, 30, 4}));
    // Seconds now count from the start. Second 1 joins both shares: 2 + 1 runs and (50 + 4) / 3 =
    // 18 ms. Second 2 had no runs and is filled in with zeros.
    EXPECT_EQ(stats.timeline, (std::vector<LoadSecond>{{0, 1, 0, 10}, {1, 3, 1, 18}, {2, 0, 0, 0}, {3, 1, 0, 5}}));

    // Shares with different step lists can't be added. The refusal must come before anything is
    // changed, so the target stays as it was.
    LoadTotals otherSteps = second;
    otherSteps.steps.pop_back();
    LoadTotals unchanged = first;
    EXPECT_FALSE(addTotals(unchanged, otherSteps));
    EXPECT_EQ(unchanged, first);
}

}  // namespace
}  // namespace quillmar::testing
