#include "testing/LoadRun.h"

#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <numeric>

namespace quillmar::testing {
namespace {

using test::await;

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
    if (!expectedStatus.empty()) {
        model::Assertion status;
        status.type = model::AssertionType::HttpStatus;
        status.name = "Status";
        status.codes = std::move(expectedStatus);
        step.assertions = {status};
    }
    return step;
}

// Load tests of one case over real HTTP against the loopback test server.
class LoadRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        project = model::newProject("Load");
        project.testSuites.push_back({"suite", "Suite", false, {}, {}});
        testCase.id = "case";
        testCase.name = "Case";
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    LoadStats run(const model::LoadTest& loadTest, Signal signal = std::make_shared<CancelSignal>(),
                  int intervalMs = 500) {
        project.testSuites[0].testCases = {testCase};
        live = projectCopy(project);
        model::SendDependencies send = model::standardDependencies(*bridge);
        RunDeps deps;
        deps.http = send.http;
        deps.expandAll = send.expandAll;
        LoadUpdate update = [this](const LoadStats& stats) { updates.push_back(stats); };
        return await(runLoadTest(loadTest, {live, "suite", "case"}, deps, std::move(signal), update, intervalMs));
    }

    static model::LoadTest load(model::LimitType type, std::int64_t limit, std::int64_t threads) {
        model::LoadTest made;
        made.id = "load";
        made.limitType = type;
        made.limit = limit;
        made.threads = threads;
        return made;
    }

    test::TestHttpServer server;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    model::Project project;
    model::TestCase testCase;
    std::shared_ptr<RunProject> live;
    std::vector<LoadStats> updates;
};

std::int64_t timelineRuns(const LoadStats& stats) {
    std::int64_t runs = 0;
    for (const LoadSecond& second : stats.timeline) runs += second.runs;
    return runs;
}

TEST_F(LoadRunTest, countModeStartsExactlyTheLimit) {
    testCase.steps = {restStep("Get", server.url("/status/200"), "200")};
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
        EXPECT_EQ(static_cast<std::int64_t>(stats.timeline.size()), stats.elapsedMs / 1000 + 1);
    }
}

TEST_F(LoadRunTest, failuresAreCountedPerRunStepAndSecond) {
    model::TestStep disabled = restStep("Off", server.url("/status/200"));
    disabled.disabled = true;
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
    EXPECT_EQ(stats.steps[2], (LoadStepStats{"Off-id", "Off", 0, 0, 0, 0, 0, 0, 0})) << "skipped: not measured";
    std::int64_t errors = 0;
    for (const LoadSecond& second : stats.timeline) errors += second.errors;
    EXPECT_EQ(errors, 6);
    const auto json = loadStatsJson(stats);
    EXPECT_EQ(json["status"], "done");
    EXPECT_EQ(json["failedRuns"], 6);
    EXPECT_EQ(json["steps"][1]["errors"], 6);
}

TEST_F(LoadRunTest, timeModeStopsStartingRunsAfterTheLimit) {
    testCase.steps = {restStep("Slow", server.url("/delay/100"), "200")};
    model::LoadTest loadTest = load(model::LimitType::Time, 1, 2);
    loadTest.delayMs = 50;
    const LoadStats stats = run(loadTest, std::make_shared<CancelSignal>(), 200);
    EXPECT_EQ(stats.status, LoadStatus::Done);
    EXPECT_GE(stats.elapsedMs, 1000);
    EXPECT_GT(stats.runs, 0);
    EXPECT_EQ(stats.failedRuns, 0);
    EXPECT_EQ(timelineRuns(stats), stats.runs);
    EXPECT_EQ(static_cast<std::int64_t>(stats.timeline.size()), stats.elapsedMs / 1000 + 1);
    EXPECT_GE(stats.steps[0].min, 100);
    ASSERT_GE(updates.size(), 2u) << "running snapshots and the final one";
    EXPECT_EQ(updates.front().status, LoadStatus::Running);
    EXPECT_EQ(updates.back().status, LoadStatus::Done);
    EXPECT_EQ(updates.back().runs, stats.runs);
}

TEST_F(LoadRunTest, cancelEndsRunsAndRampUp) {
    testCase.steps = {restStep("Slow", server.url("/delay/300"), "200")};
    model::LoadTest loadTest = load(model::LimitType::Time, 600, 4);
    loadTest.rampUpSec = 600;  // only the first user starts before the cancel
    auto signal = std::make_shared<CancelSignal>();
    QTimer::singleShot(500, [signal] { signal->cancelled = true; });
    const LoadStats stats = run(loadTest, signal, 100);
    EXPECT_EQ(stats.status, LoadStatus::Cancelled);
    EXPECT_EQ(stats.activeUsers, 0);
    EXPECT_LT(stats.elapsedMs, 10000);
    for (const LoadStats& update : updates) EXPECT_LE(update.activeUsers, 1) << "later users never started";
}

TEST_F(LoadRunTest, runsWorkOnCopiesAndLeaveTheProjectUnchanged) {
    model::TestStep get = restStep("Get", server.url("/status/200"), "200");
    model::TestStep transfer;
    transfer.id = "move-id";
    transfer.name = "Move";
    transfer.type = model::StepType::Transfer;
    model::Transfer toCase;
    toCase.name = "toCase";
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
    EXPECT_EQ(*live->project(), project) << "every run wrote into its own copies";
}

}  // namespace
}  // namespace quillmar::testing
