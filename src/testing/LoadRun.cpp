#include "LoadRun.h"

#include "CaseRun.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

namespace quillmar::testing {

std::string_view loadStatusName(LoadStatus status) {
    switch (status) {
        case LoadStatus::Running: return "running";
        case LoadStatus::Done: return "done";
        case LoadStatus::Cancelled: return "cancelled";
    }
    return "running";
}

std::int64_t nearestRankP90(std::vector<std::int64_t> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto n = static_cast<std::int64_t>(samples.size());
    // ceil(0.9 n) in integers, so that 0.9 * 10 is exactly 9
    const std::int64_t rank = (9 * n + 9) / 10;
    return samples[static_cast<std::size_t>(std::min(n - 1, rank - 1))];
}

nlohmann::ordered_json loadStatsJson(const LoadStats& stats) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const LoadStepStats& step : stats.steps) {
        steps.push_back({{"stepId", step.stepId},
                         {"name", step.name},
                         {"count", step.count},
                         {"errors", step.errors},
                         {"min", step.min},
                         {"max", step.max},
                         {"avg", step.avg},
                         {"p90", step.p90},
                         {"last", step.last}});
    }
    nlohmann::ordered_json timeline = nlohmann::ordered_json::array();
    for (const LoadSecond& second : stats.timeline) {
        timeline.push_back(
            {{"second", second.second}, {"runs", second.runs}, {"errors", second.errors}, {"avgMs", second.avgMs}});
    }
    return {{"status", loadStatusName(stats.status)},
            {"elapsedMs", stats.elapsedMs},
            {"runs", stats.runs},
            {"failedRuns", stats.failedRuns},
            {"activeUsers", stats.activeUsers},
            {"tps", stats.tps},
            {"avgRunMs", stats.avgRunMs},
            {"steps", std::move(steps)},
            {"timeline", std::move(timeline)}};
}

namespace {

using Clock = std::chrono::steady_clock;

struct StepAccumulator {
    std::vector<std::int64_t> samples;
    std::int64_t count = 0;
    std::int64_t errors = 0;
    std::int64_t total = 0;
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = 0;
    std::int64_t last = 0;
};

struct SecondBucket {
    std::int64_t runs = 0;
    std::int64_t errors = 0;
    std::int64_t total = 0;
};

std::int64_t roundedMean(std::int64_t total, std::int64_t count) {
    return count > 0 ? std::llround(static_cast<double>(total) / static_cast<double>(count)) : 0;
}

// Everything the users of one load test share; only touched on the thread that runs the test.
struct LoadState {
    model::LoadTest loadTest;
    LoadTarget target;
    RunDeps deps;
    Signal signal;
    Clock::time_point start = Clock::now();
    std::vector<std::pair<std::string, std::string>> startSteps;  // id, name at the start
    std::map<std::string, StepAccumulator, std::less<>> steps;
    std::map<std::int64_t, SecondBucket> seconds;
    std::int64_t started = 0;
    std::int64_t completed = 0;
    std::int64_t failed = 0;
    std::int64_t runTimeTotal = 0;
    std::int64_t activeUsers = 0;

    double elapsed() const { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

    bool shouldStop() const {
        if (signal->cancelled) return true;
        if (loadTest.limitType == model::LimitType::Time) return elapsed() >= static_cast<double>(loadTest.limit) * 1000;
        return started >= loadTest.limit;
    }

    const model::TestCase* testCase() const {
        const model::Project* project = target.project->project();
        if (!project) return nullptr;
        for (const model::TestSuite& suite : project->testSuites) {
            if (suite.id != target.suiteId) continue;
            for (const model::TestCase& testCase : suite.testCases) {
                if (testCase.id == target.caseId) return &testCase;
            }
        }
        return nullptr;
    }

    void record(const TestCaseResult& result) {
        ++completed;
        runTimeTotal += result.timeMs;
        const bool runFailed = result.status == RunStatus::Failed;
        if (runFailed) ++failed;
        SecondBucket& bucket = seconds[static_cast<std::int64_t>(elapsed()) / 1000];
        ++bucket.runs;
        bucket.total += result.timeMs;
        if (runFailed) ++bucket.errors;
        for (const TestStepResult& step : result.steps) {
            if (step.status == RunStatus::Skipped || step.status == RunStatus::Pending ||
                step.status == RunStatus::Cancelled)
                continue;
            const auto found = steps.find(step.stepId);
            if (found == steps.end()) continue;  // a step added while the test runs
            StepAccumulator& acc = found->second;
            ++acc.count;
            acc.total += step.timeMs;
            acc.min = std::min(acc.min, step.timeMs);
            acc.max = std::max(acc.max, step.timeMs);
            acc.last = step.timeMs;
            if (step.status == RunStatus::Failed) ++acc.errors;
            if (acc.samples.size() < kMaxLoadSamples) acc.samples.push_back(step.timeMs);
        }
    }

    LoadStats snapshot(LoadStatus status) const {
        const double t = elapsed();
        LoadStats stats;
        stats.status = status;
        stats.elapsedMs = std::llround(t);
        stats.runs = completed;
        stats.failedRuns = failed;
        stats.activeUsers = activeUsers;
        stats.tps = t > 0 ? static_cast<double>(completed) / (t / 1000) : 0;
        stats.avgRunMs = roundedMean(runTimeTotal, completed);
        std::vector<std::pair<std::string, std::string>> order;
        if (const model::TestCase* testCase = this->testCase()) {
            for (const model::TestStep& step : testCase->steps) order.emplace_back(step.id, step.name);
        } else {
            order = startSteps;
        }
        for (const auto& [id, name] : order) {
            LoadStepStats row;
            row.stepId = id;
            row.name = name;
            if (const auto found = steps.find(id); found != steps.end()) {
                const StepAccumulator& acc = found->second;
                row.count = acc.count;
                row.errors = acc.errors;
                row.min = acc.count > 0 ? acc.min : 0;
                row.max = acc.max;
                row.avg = roundedMean(acc.total, acc.count);
                row.p90 = nearestRankP90(acc.samples);
                row.last = acc.last;
            }
            stats.steps.push_back(std::move(row));
        }
        const std::int64_t lastSecond = static_cast<std::int64_t>(t) / 1000;
        for (std::int64_t s = 0; s <= lastSecond; ++s) {
            LoadSecond second{s, 0, 0, 0};
            if (const auto found = seconds.find(s); found != seconds.end()) {
                second.runs = found->second.runs;
                second.errors = found->second.errors;
                second.avgMs = roundedMean(found->second.total, found->second.runs);
            }
            stats.timeline.push_back(second);
        }
        return stats;
    }
};

// The context of one run: copies of the project (with its environments), suite and case.
RunContext freshContext(const LoadState& state, const model::Project& project) {
    RunContext context;
    context.project = projectCopy(project, state.target.project->activeEnvironmentId());
    context.suiteId = state.target.suiteId;
    context.caseId = state.target.caseId;
    context.deps = state.deps;
    context.signal = state.signal;
    return context;
}

QCoro::Task<> runUser(std::shared_ptr<LoadState> state, std::int64_t index) {
    const std::int64_t threads = std::max<std::int64_t>(1, state->loadTest.threads);
    if (threads > 1) {
        const auto wait = std::chrono::milliseconds(state->loadTest.rampUpSec * 1000 * index / threads);
        if (wait.count() > 0) co_await cancellableWait(wait, state->signal);
    }
    if (state->signal->cancelled) co_return;
    ++state->activeUsers;
    while (!state->shouldStop()) {
        const model::Project* project = state->target.project->project();
        if (!project) break;
        ++state->started;
        RunContext context = freshContext(*state, *project);
        const std::shared_ptr<TestCaseResult> result = co_await runTestCase(context);
        if (!result || result->status == RunStatus::Cancelled) break;
        state->record(*result);
        if (state->loadTest.delayMs > 0 && !state->shouldStop()) {
            co_await cancellableWait(std::chrono::milliseconds(state->loadTest.delayMs), state->signal);
        }
    }
    --state->activeUsers;
}

std::unique_ptr<QTimer> startTicker(const std::shared_ptr<LoadState>& state, const LoadUpdate& update,
                                    int intervalMs) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(std::max(1, intervalMs));
    if (update) {
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                         [state, update] { update(state->snapshot(LoadStatus::Running)); });
    }
    timer->start();
    return timer;
}

std::shared_ptr<LoadState> makeState(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal) {
    auto state = std::make_shared<LoadState>();
    state->loadTest = std::move(loadTest);
    state->target = std::move(target);
    state->deps = std::move(deps);
    state->deps.changed = nullptr;  // the copies are never shown
    state->signal = signal ? std::move(signal) : std::make_shared<CancelSignal>();
    if (const model::TestCase* testCase = state->testCase()) {
        for (const model::TestStep& step : testCase->steps) {
            state->startSteps.emplace_back(step.id, step.name);
            state->steps.try_emplace(step.id);
        }
    }
    return state;
}

}  // namespace

QCoro::Task<LoadStats> runLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                   LoadUpdate update, int intervalMs) {
    const std::shared_ptr<LoadState> state =
        makeState(std::move(loadTest), std::move(target), std::move(deps), std::move(signal));
    const std::int64_t threads = std::max<std::int64_t>(1, state->loadTest.threads);
    std::vector<QCoro::Task<>> users;
    users.reserve(static_cast<std::size_t>(threads));
    for (std::int64_t i = 0; i < threads; ++i) users.push_back(runUser(state, i));
    std::unique_ptr<QTimer> ticker = startTicker(state, update, intervalMs);
    for (QCoro::Task<>& user : users) co_await user;
    ticker.reset();
    const LoadStats final = state->snapshot(state->signal->cancelled ? LoadStatus::Cancelled : LoadStatus::Done);
    if (update) update(final);
    co_return final;
}

}  // namespace quillmar::testing
