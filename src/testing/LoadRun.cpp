/*
 * Simulated users, one coroutine each, repeat a single test case until a time or run limit, a
 * cancellation or the loss of the project stops them. They share one LoadState, whose locked
 * counters decide whether another run may start and take in the finished runs. With a threadHttp
 * factory in the deps the users are spread over worker threads with an HTTP client per thread, and
 * work such as scripts and schemas hops back to the starting thread; otherwise all users
 * interleave on the starting thread. A ticker there hands out live snapshots. The raw totals leave
 * beside the final statistics, so that addTotals can join the shares of several processes and
 * statsFromTotals can compute the figures anew.
 */
#include "LoadRun.h"

#include "CaseRun.h"
#include "host/HttpRequestCommand.h"
#include "host/NativeHost.h"
#include "model/Messages.h"
#include "model/PropertyExpansion.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <libxml/parser.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace quillmar::testing {

std::string_view loadStatusName(LoadStatus status) {
    switch (status) {
        case LoadStatus::Running: return "running";
        case LoadStatus::Done: return "done";
        case LoadStatus::Cancelled: return "cancelled";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "running";
}

// Takes the samples by value because it sorts them, which leaves the caller's order alone. The
// rank counts from one: 10 samples give (90 + 9) / 10 = 9, the ninth smallest, and 11 samples give
// 108 / 10 = 10. No samples give 0.
std::int64_t nearestRankP90(std::vector<std::int64_t> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto n = static_cast<std::int64_t>(samples.size());
    // ceil(0.9 n) in integers, so that 0.9 * 10 is exactly 9
    const std::int64_t rank = (9 * n + 9) / 10;
    // The rank becomes a zero-based index here. For one sample the rank is 18 / 10 = 1, so index 0
    // is read.
    return samples[static_cast<std::size_t>(std::min(n - 1, rank - 1))];
}

// Both lists start as explicit arrays, so a test without steps still writes an empty array instead
// of null. The ordered JSON type keeps the keys in the order written here.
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

// The request is taken by value so that it lives in the coroutine frame across the wait. The
// client is only borrowed and has to outlive the returned task.
QCoro::Task<Result<host::HttpResponse>> sendThrough(host::HttpClient* client, host::HttpRequest request) {
    co_return co_await host::executeHttpRequest(*client, std::move(request));
}

// The returned send function holds a bare pointer, while the second member owns the client.
// Whoever takes the pair must keep the owner until the last request has ended. A client that
// cannot be created comes back as the error.
Result<ThreadHttp> makeThreadHttp(const host::HttpClientOptions& options) {
    Result<std::unique_ptr<host::HttpClient>> created = host::HttpClient::create(options);
    if (!created) return Error{created.error()};
    std::shared_ptr<host::HttpClient> client = std::move(*created);
    host::HttpClient* raw = client.get();
    return ThreadHttp{[raw](host::HttpRequest request) { return sendThrough(raw, std::move(request)); },
                      std::shared_ptr<void>(std::move(client))};
}

}  // namespace

// A host that is not a NativeHost yields an empty factory. With an empty threadHttp in its deps,
// measureLoadTest keeps all users on the starting thread.
ThreadHttpFactory threadHttpFor(host::Host& host) {
    auto* native = dynamic_cast<host::NativeHost*>(&host);
    if (!native) return {};
    // Copied out now, so that the factory carries its own options and does not touch the host when
    // a worker thread calls it.
    host::HttpClientOptions options = native->httpClient().options();
    return [options]() { return makeThreadHttp(options); };
}

// Splits a total so that the shares add up to it exactly, with the remainder going to the lowest
// indices: 10 over 3 shares gives 4, 3 and 3. An index outside the share count, or a total of zero
// or less, gives 0.
std::int64_t shardShare(std::int64_t total, LoadShard shard) {
    if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count || total <= 0) return 0;
    return total / shard.count + (shard.index < total % shard.count ? 1 : 0);
}

namespace {

using Clock = std::chrono::steady_clock;

// Halves round away from zero, so a total of 5 over 2 runs gives 3. A count of zero gives 0
// instead of a division by zero.
std::int64_t roundedMean(std::int64_t total, std::int64_t count) {
    return count > 0 ? std::llround(static_cast<double>(total) / static_cast<double>(count)) : 0;
}

// The system clock, not the steady one, because the reports of separate processes need a common
// time axis. Durations are measured with the steady clock.
std::int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The percentile sees only the stored samples, which record() stops adding at kMaxLoadSamples,
// whereas count, average, minimum and maximum also cover the later measurements.
LoadStepStats stepStats(const LoadStepTotals& step) {
    LoadStepStats row;
    row.stepId = step.stepId;
    row.name = step.name;
    row.count = step.count;
    row.errors = step.errors;
    row.min = step.count > 0 ? step.min : 0;
    row.max = step.max;
    row.avg = roundedMean(step.total, step.count);
    row.p90 = nearestRankP90(step.samples);
    row.last = step.last;
    return row;
}

}  // namespace

// Computes the figures from raw totals alone, so it works for a single share as well as for totals
// joined by addTotals. Unlike LoadState::snapshot it does not set the active users, and its
// timeline follows wall-clock seconds.
LoadStats statsFromTotals(const LoadTotals& totals) {
    LoadStats stats;
    stats.status = totals.cancelled ? LoadStatus::Cancelled : LoadStatus::Done;
    stats.elapsedMs = totals.elapsedMs;
    stats.runs = totals.runs;
    stats.failedRuns = totals.failedRuns;
    stats.tps = totals.elapsedMs > 0 ? static_cast<double>(totals.runs) / (static_cast<double>(totals.elapsedMs) / 1000)
                                     : 0;
    stats.avgRunMs = roundedMean(totals.runTimeTotal, totals.runs);
    for (const LoadStepTotals& step : totals.steps) stats.steps.push_back(stepStats(step));
    // Seconds are cut at wall-clock boundaries, not at the start of the test: a start at 10,900 ms
    // with 300 ms elapsed touches seconds 10 and 11 and so yields two timeline entries, numbered 0
    // and 1.
    const std::int64_t first = totals.startedAtMs / 1000;
    const std::int64_t lastSecond = (totals.startedAtMs + totals.elapsedMs) / 1000;
    // Seconds in which no run finished get an entry of zeros, which keeps the timeline without
    // gaps.
    for (std::int64_t s = first; s <= lastSecond; ++s) {
        LoadSecond second{s - first, 0, 0, 0};
        if (const auto found = totals.seconds.find(s); found != totals.seconds.end()) {
            second.runs = found->second.runs;
            second.errors = found->second.errors;
            second.avgMs = roundedMean(found->second.total, found->second.runs);
        }
        stats.timeline.push_back(second);
    }
    return stats;
}

// Both sides must list the same step ids in the same order. This is checked before anything is
// changed, so on false the target is still as it was.
bool addTotals(LoadTotals& into, const LoadTotals& from) {
    if (into.steps.size() != from.steps.size()) return false;
    for (std::size_t i = 0; i < into.steps.size(); ++i) {
        if (into.steps[i].stepId != from.steps[i].stepId) return false;
    }
    // The end has to be computed before the start is overwritten. A share from 1,000 to 1,500 ms
    // joined with one from 1,200 to 1,800 ms starts at 1,000 and has 800 ms elapsed, the span of
    // both and not the sum.
    const std::int64_t end = std::max(into.startedAtMs + into.elapsedMs, from.startedAtMs + from.elapsedMs);
    into.startedAtMs = std::min(into.startedAtMs, from.startedAtMs);
    into.elapsedMs = end - into.startedAtMs;
    into.cancelled = into.cancelled || from.cancelled;
    into.runs += from.runs;
    into.failedRuns += from.failedRuns;
    into.runTimeTotal += from.runTimeTotal;
    for (std::size_t i = 0; i < into.steps.size(); ++i) {
        LoadStepTotals& step = into.steps[i];
        const LoadStepTotals& other = from.steps[i];
        // A step that was not measured carries a minimum of 0, which would otherwise pull the
        // joined minimum down to 0. The next line guards the target side in the same way.
        if (other.count == 0) continue;
        step.min = step.count > 0 ? std::min(step.min, other.min) : other.min;
        step.max = std::max(step.max, other.max);
        // The last value is the one measured latest by wall clock, whatever order the shares are
        // added in. On equal times the target keeps its own.
        if (step.count == 0 || other.lastAtMs > step.lastAtMs) {
            step.last = other.last;
            step.lastAtMs = other.lastAtMs;
        }
        step.count += other.count;
        step.errors += other.errors;
        step.total += other.total;
        step.samples.insert(step.samples.end(), other.samples.begin(), other.samples.end());
    }
    // The keys are wall-clock seconds, so buckets of different shares with the same key cover the
    // same moment and can simply be summed.
    for (const auto& [second, bucket] : from.seconds) {
        LoadSecondTotals& sum = into.seconds[second];
        sum.runs += bucket.runs;
        sum.errors += bucket.errors;
        sum.total += bucket.total;
    }
    return true;
}

namespace {

// The minimum starts at the largest value so that the first measurement replaces it. While the
// count is zero it is no real measurement, and totalsLocked reports 0 instead.
struct StepAccumulator {
    std::vector<std::int64_t> samples;
    std::int64_t count = 0;
    std::int64_t errors = 0;
    std::int64_t total = 0;
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = 0;
    std::int64_t last = 0;
    std::int64_t lastAtMs = 0;
};

// What the users of one load test share. The settings are fixed at the start; the counters are
// guarded by the mutex because users may run on several threads. `target` and the snapshots
// belong to the thread that started the test.
class LoadState {
public:
    model::LoadTest loadTest;
    LoadTarget target;
    RunDeps deps;  // the starting thread's
    Signal signal;
    std::shared_ptr<const model::Project> project;  // as it was at the start
    std::optional<std::string> environmentId;
    std::int64_t usersTotal = 1;  // over all shares: the ramp-up is spread over these
    std::int64_t runLimit = 0;    // count mode: runs this share starts
    // The steady clock measures how long the test has run; the wall-clock value beside it only
    // places that span in real time. A change of the system time therefore cannot shift the time
    // limit.
    const Clock::time_point start = Clock::now();
    const std::int64_t startedAtMs = wallClockMs();
    std::vector<std::pair<std::string, std::string>> startSteps;  // id, name at the start
    // Set by the ticker on the starting thread, or before any user runs, and read by users on
    // other threads, hence atomic. It is not set back to false, so a lost project ends the test
    // for good.
    std::atomic<bool> projectGone{false};

    double elapsed() const { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

    // The stop condition checked and the started runs counted in one step, so that in count mode
    // exactly the limit is started over all users and threads.
    bool tryStartRun() {
        const std::lock_guard lock(m_mutex);
        if (stopNow()) return false;
        // Not taken back when the run is later cancelled; the limit counts starts, not
        // completions.
        ++m_started;
        return true;
    }

    // Only a hint for skipping a pointless delay. Another user may take the last run right after
    // it, so the decision to start belongs to tryStartRun.
    bool shouldStop() const {
        const std::lock_guard lock(m_mutex);
        return stopNow();
    }

    // Called after the ramp-up wait, so users still waiting for their turn do not show as active.
    void userStarted() {
        const std::lock_guard lock(m_mutex);
        ++m_activeUsers;
    }
    void userEnded() {
        const std::lock_guard lock(m_mutex);
        --m_activeUsers;
    }

    // Runs without the lock and must therefore finish before a user can reach the state. It fixes
    // the set of measured steps: record() only looks entries up and adds none.
    void initSteps(const model::TestCase& testCase) {
        for (const model::TestStep& step : testCase.steps) {
            startSteps.emplace_back(step.id, step.name);
            m_steps.try_emplace(step.id);
        }
    }

    // Takes in one finished run under a single lock, so that a snapshot sees either all of its
    // numbers or none. The run is booked at the moment it ends, not when it began.
    void record(const TestCaseResult& result) {
        const std::lock_guard lock(m_mutex);
        const double t = elapsed();
        const std::int64_t atMs = startedAtMs + static_cast<std::int64_t>(t);
        ++m_completed;
        m_runTimeTotal += result.timeMs;
        const bool runFailed = result.status == RunStatus::Failed;
        if (runFailed) ++m_failed;
        // The same run goes into both maps. With a start at 10,900 ms and an end 2,400 ms later,
        // it falls into second 2 of the live timeline and into wall-clock second 13 of the totals.
        for (LoadSecondTotals* bucket : {&m_seconds[static_cast<std::int64_t>(t) / 1000], &m_wallSeconds[atMs / 1000]}) {
            ++bucket->runs;
            bucket->total += result.timeMs;
            if (runFailed) ++bucket->errors;
        }
        for (const TestStepResult& step : result.steps) {
            // These steps have no completed measurement; counting them would distort the average
            // and the minimum. Failed steps do count, with their time as well as an error.
            if (step.status == RunStatus::Skipped || step.status == RunStatus::Pending ||
                step.status == RunStatus::Cancelled)
                continue;
            const auto found = m_steps.find(step.stepId);
            if (found == m_steps.end()) continue;  // a step added while the test runs
            StepAccumulator& acc = found->second;
            ++acc.count;
            acc.total += step.timeMs;
            acc.min = std::min(acc.min, step.timeMs);
            acc.max = std::max(acc.max, step.timeMs);
            acc.last = step.timeMs;
            acc.lastAtMs = atMs;
            if (step.status == RunStatus::Failed) ++acc.errors;
            // Bounds the memory of a long test. The first kMaxLoadSamples values are kept, so
            // beyond that the percentile describes the earlier part of the test.
            if (acc.samples.size() < kMaxLoadSamples) acc.samples.push_back(step.timeMs);
        }
    }

    // The steps in the order of the live test case, else as at the start. Starting thread only.
    std::vector<std::pair<std::string, std::string>> stepOrder() const {
        // Reading the live project makes renamed or moved steps show up in the next snapshot. A
        // step added since the start gets a row of zeros, and a deleted one loses its row, though
        // its counters remain.
        const model::Project* live = target.project ? target.project->project() : nullptr;
        if (live) {
            for (const model::TestSuite& suite : live->testSuites) {
                if (suite.id != target.suiteId) continue;
                for (const model::TestCase& testCase : suite.testCases) {
                    if (testCase.id != target.caseId) continue;
                    std::vector<std::pair<std::string, std::string>> order;
                    for (const model::TestStep& step : testCase.steps) order.emplace_back(step.id, step.name);
                    return order;
                }
            }
        }
        return startSteps;
    }

    // The raw measurements of the given steps; the samples are copied under the lock and sorted
    // by whoever computes the percentile, outside it.
    LoadTotals totals(const std::vector<std::pair<std::string, std::string>>& order) const {
        const std::lock_guard lock(m_mutex);
        return totalsLocked(order);
    }

    // A snapshot with the timeline in seconds since the start. Starting thread only.
    LoadStats snapshot(LoadStatus status) const {
        // Worked out before the lock is taken: it walks the live project, which the mutex does not
        // guard, and users would otherwise wait for it.
        const auto order = stepOrder();
        LoadTotals raw;
        std::map<std::int64_t, LoadSecondTotals> seconds;
        LoadStats stats;
        {
            const std::lock_guard lock(m_mutex);  // one consistent view of all counters
            raw = totalsLocked(order);
            seconds = m_seconds;
            stats.activeUsers = m_activeUsers;
        }
        stats.status = status;
        stats.elapsedMs = raw.elapsedMs;
        stats.runs = raw.runs;
        stats.failedRuns = raw.failedRuns;
        const double t = static_cast<double>(raw.elapsedMs);
        stats.tps = t > 0 ? static_cast<double>(raw.runs) / (t / 1000) : 0;
        stats.avgRunMs = roundedMean(raw.runTimeTotal, raw.runs);
        for (const LoadStepTotals& step : raw.steps) stats.steps.push_back(stepStats(step));
        // After 2,400 ms the timeline holds seconds 0, 1 and 2, the last one still filling.
        const std::int64_t lastSecond = raw.elapsedMs / 1000;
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

private:
    // The caller must already hold m_mutex. The mutex is not recursive, which is why totals() and
    // snapshot() lock and this function does not.
    LoadTotals totalsLocked(const std::vector<std::pair<std::string, std::string>>& order) const {
        LoadTotals made;
        made.startedAtMs = startedAtMs;
        made.elapsedMs = std::llround(elapsed());
        made.cancelled = signal->cancelled;
        made.runs = m_completed;
        made.failedRuns = m_failed;
        made.runTimeTotal = m_runTimeTotal;
        for (const auto& [id, name] : order) {
            LoadStepTotals step;
            step.stepId = id;
            step.name = name;
            if (const auto found = m_steps.find(id); found != m_steps.end()) {
                const StepAccumulator& acc = found->second;
                step.samples = acc.samples;
                step.count = acc.count;
                step.errors = acc.errors;
                step.total = acc.total;
                // Hides the start value of the accumulator when the step has no measurement yet.
                step.min = acc.count > 0 ? acc.min : 0;
                step.max = acc.max;
                step.last = acc.last;
                step.lastAtMs = acc.lastAtMs;
            }
            made.steps.push_back(std::move(step));
        }
        made.seconds = m_wallSeconds;
        return made;
    }

    // The caller must hold m_mutex because of m_started. Only new starts are refused, so runs
    // under way may finish after the limit. A time limit is in seconds: 30 stops starts from
    // 30,000 ms on. Otherwise the share's own run limit counts.
    bool stopNow() const {
        if (signal->cancelled || projectGone) return true;
        if (loadTest.limitType == model::LimitType::Time) return elapsed() >= static_cast<double>(loadTest.limit) * 1000;
        return m_started >= runLimit;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, StepAccumulator, std::less<>> m_steps;
    std::map<std::int64_t, LoadSecondTotals> m_seconds;      // by second since the start
    std::map<std::int64_t, LoadSecondTotals> m_wallSeconds;  // by wall-clock second
    // Runs started and runs recorded differ by those still under way and those that ended without
    // being recorded, such as cancelled ones.
    std::int64_t m_started = 0;
    std::int64_t m_completed = 0;
    std::int64_t m_failed = 0;
    std::int64_t m_runTimeTotal = 0;
    std::int64_t m_activeUsers = 0;
};

// The context of one run: copies of the project (with its environments), suite and case.
RunContext freshContext(const LoadState& state, const RunDeps& deps) {
    RunContext context;
    // Made anew for each run from the copy taken at the start, so that edits to the live project
    // do not change what is measured and users on different threads do not work on one project
    // object.
    context.project = projectCopy(*state.project, state.environmentId);
    context.suiteId = state.target.suiteId;
    context.caseId = state.target.caseId;
    context.deps = deps;
    // The one signal is shared by all runs, so a single cancellation reaches every user.
    context.signal = state.signal;
    return context;
}

// Lets the thread's other work in after a run that finished without waiting for anything (a case
// of properties steps only), so that such runs cannot hold the event loop for the whole test.
QCoro::Task<> yieldToEventLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

// One user from ramp-up to end. The index counts over all shares, so that users in different
// processes start staggered as if they ran in one.
QCoro::Task<> runUser(std::shared_ptr<LoadState> state, std::int64_t index, RunDeps deps) {
    if (state->usersTotal > 1) {
        // With a ramp-up of 10 seconds and 5 users, index 0 starts at once, index 1 after 2,000 ms
        // and index 4 after 8,000 ms. Multiplying before dividing keeps the integer division from
        // losing the fraction.
        const auto wait = std::chrono::milliseconds(state->loadTest.rampUpSec * 1000 * index / state->usersTotal);
        if (wait.count() > 0) co_await cancellableWait(wait, state->signal);
    }
    // Leaves before userStarted, so a user cancelled during the ramp-up does not upset the active
    // count.
    if (state->signal->cancelled) co_return;
    state->userStarted();
    while (state->tryStartRun()) {
        RunContext context = freshContext(*state, deps);
        const std::shared_ptr<TestCaseResult> result = co_await runTestCase(context);
        // A cancelled or absent result is not recorded, since its partial times would spoil the
        // statistics, and it ends this user.
        if (!result || result->status == RunStatus::Cancelled) break;
        state->record(*result);
        // Without the stop check the test would sit through one more delay after its last run.
        if (state->loadTest.delayMs > 0 && !state->shouldStop()) {
            co_await cancellableWait(std::chrono::milliseconds(state->loadTest.delayMs), state->signal);
        } else if (result->timeMs == 0) {
            co_await yieldToEventLoop();
        }
    }
    state->userEnded();
}

// QCoro tasks begin when they are created, so all users are already under way once the vector is
// filled. Awaiting them one after another only waits for the slowest and does not put them in
// sequence.
QCoro::Task<> runUsers(std::shared_ptr<LoadState> state, std::vector<std::int64_t> indices, RunDeps deps) {
    std::vector<QCoro::Task<>> users;
    users.reserve(indices.size());
    for (const std::int64_t index : indices) users.push_back(runUser(state, index, deps));
    for (QCoro::Task<>& user : users) co_await user;
}

// --- worker threads --------------------------------------------------------------------------------

// Runs work on the thread of context and resumes the caller on its own thread with the result,
// or with fallback when context is gone before it could answer.
template <typename T>
void postTo(QObject* context, std::function<QCoro::Task<T>()> work, std::shared_ptr<std::optional<T>> result,
            std::shared_ptr<QPromise<void>> done) {
    QMetaObject::invokeMethod(
        context,
        [context, work = std::move(work), result, done]() {
            // The value is stored before the promise finishes, because finishing is what lets the
            // waiting side read it.
            QCoro::connect(work(), context, [result, done](T value) {
                result->emplace(std::move(value));
                done->finish();
            });
        },
        Qt::QueuedConnection);
}

template <typename T>
QCoro::Task<T> onThreadOf(QObject* context, std::function<QCoro::Task<T>()> work, T fallback) {
    // Shared with the posted work, which may still hold it after this coroutine has gone. An empty
    // optional after the wait means that no answer came.
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Must be taken before the promise is moved away in the next line.
    QFuture<void> finished = done->future();
    // The promise is moved, not copied, so that only the posted work holds it. If the context dies
    // and the call is dropped, the last reference goes too, which ends the future; a copy kept
    // here would leave the wait hanging.
    postTo<T>(context, std::move(work), result, std::move(done));
    co_await finished;
    if (*result) co_return std::move(**result);
    co_return fallback;
}

// The work handed to the starting thread, built in plain functions: GCC 12 miscompiles capturing
// lambdas that are temporaries of a coroutine frame.
std::function<QCoro::Task<std::vector<model::ExpansionResult>>()> expandWork(model::ExpandAllFunction expandAll,
                                                                             std::vector<std::string> texts,
                                                                             model::ExpansionSnapshot snapshot) {
    return [expandAll = std::move(expandAll), texts = std::move(texts), snapshot = std::move(snapshot)]() {
        return expandAll(texts, snapshot);
    };
}

std::function<QCoro::Task<ScriptOutput>()> scriptWork(RunScript runScript, ScriptRequest request,
                                                      std::chrono::milliseconds limit) {
    return [runScript = std::move(runScript), request = std::move(request), limit]() {
        return runScript(request, limit);
    };
}

using SchemaFunction = std::function<QCoro::Task<std::optional<RunSchema>>(std::string, std::string)>;

std::function<QCoro::Task<std::optional<RunSchema>>()> schemaWork(SchemaFunction schemaFor, std::string interfaceId,
                                                                  std::string operationId) {
    return [schemaFor = std::move(schemaFor), interfaceId = std::move(interfaceId),
            operationId = std::move(operationId)]() { return schemaFor(interfaceId, operationId); };
}

// Gives a task without a value a result, because onThreadOf needs something to store in its
// optional.
QCoro::Task<bool> sleptTrue(QCoro::Task<> sleeping) {
    co_await std::move(sleeping);
    co_return true;
}

using SleepFunction = std::function<QCoro::Task<>(std::chrono::milliseconds, Signal)>;

std::function<QCoro::Task<bool>()> sleepWork(SleepFunction sleep, std::chrono::milliseconds time, Signal signal) {
    return [sleep = std::move(sleep), time, signal = std::move(signal)]() { return sleptTrue(sleep(time, signal)); };
}

QCoro::Task<std::vector<model::ExpansionResult>> workerExpandAll(QObject* home, model::ExpandAllFunction expandAll,
                                                                 std::vector<std::string> texts,
                                                                 model::ExpansionSnapshot snapshot) {
    // Texts that need no script are expanded right here, which spares the starting thread a hop
    // for every batch.
    if (!expandAll || !model::batchNeedsScripts(texts, snapshot)) co_return model::expandAllInPlace(texts, snapshot);
    // Has to be made before texts and snapshot are moved into the work below. It is the answer if
    // the starting thread's object is gone.
    std::vector<model::ExpansionResult> fallback = model::expandAllInPlace(texts, snapshot);
    co_return co_await onThreadOf<std::vector<model::ExpansionResult>>(
        home, expandWork(std::move(expandAll), std::move(texts), std::move(snapshot)), std::move(fallback));
}

QCoro::Task<ScriptOutput> workerScript(QObject* home, RunScript runScript, ScriptRequest request,
                                       std::chrono::milliseconds limit) {
    // A script whose answer never comes is reported as aborted, not as a success with empty
    // output.
    ScriptOutput fallback;
    fallback.error = model::text("script.aborted");
    co_return co_await onThreadOf<ScriptOutput>(home, scriptWork(std::move(runScript), std::move(request), limit),
                                                std::move(fallback));
}

QCoro::Task<std::optional<RunSchema>> workerSchema(QObject* home, SchemaFunction schemaFor, std::string interfaceId,
                                                   std::string operationId) {
    co_return co_await onThreadOf<std::optional<RunSchema>>(
        home, schemaWork(std::move(schemaFor), std::move(interfaceId), std::move(operationId)), std::nullopt);
}

// The shared pointer is a coroutine parameter and so keeps the values alive; each caller gets its
// own copy.
QCoro::Task<host::SystemInfo> constantSystemInfo(std::shared_ptr<const host::SystemInfo> info) {
    co_return host::SystemInfo(*info);
}

// The wait runs on the starting thread through the sleep function of the original deps. If that
// thread's object is gone, the wait simply ends early.
QCoro::Task<> workerSleep(QObject* home, SleepFunction sleep, std::chrono::milliseconds time, Signal signal) {
    co_await onThreadOf<bool>(home, sleepWork(std::move(sleep), time, std::move(signal)), false);
}

// The deps of users on a worker thread: their own HTTP function, texts without inline scripts
// expanded in place, the machine's values read once, everything else on the starting thread.
RunDeps workerDeps(const RunDeps& deps, model::HttpFunction http, QObject* home,
                   std::shared_ptr<const host::SystemInfo> systemInfo) {
    RunDeps made;
    made.http = std::move(http);
    // Set even if the original function is empty, since workerExpandAll then expands in place.
    made.expandAll = [home, expandAll = deps.expandAll](std::vector<std::string> texts,
                                                         model::ExpansionSnapshot snapshot) {
        return workerExpandAll(home, expandAll, std::move(texts), std::move(snapshot));
    };
    if (systemInfo) {
        made.systemInfo = [systemInfo]() { return constantSystemInfo(systemInfo); };
    }
    // Optional functions that are empty stay empty. Wrapping them would make them look available
    // and call an empty function on the other thread.
    if (deps.schemaFor) {
        made.schemaFor = [home, schemaFor = deps.schemaFor](std::string interfaceId, std::string operationId) {
            return workerSchema(home, schemaFor, std::move(interfaceId), std::move(operationId));
        };
    }
    if (deps.runScript) {
        made.runScript = [home, runScript = deps.runScript](ScriptRequest request, std::chrono::milliseconds limit) {
            return workerScript(home, runScript, std::move(request), limit);
        };
    }
    if (deps.sleep) {
        made.sleep = [home, sleep = deps.sleep](std::chrono::milliseconds time, Signal signal) {
            return workerSleep(home, sleep, time, std::move(signal));
        };
    }
    return made;
}

// The worker threads of one load test; stops and joins them when destroyed.
class LoadWorkers {
public:
    LoadWorkers() = default;
    LoadWorkers(const LoadWorkers&) = delete;
    LoadWorkers& operator=(const LoadWorkers&) = delete;
    // All threads are told to quit before the first wait, so they wind down side by side. The wait
    // blocks the calling thread, so users that still need a hop to it must have finished before;
    // runOnWorkers sees to that by awaiting the futures first.
    ~LoadWorkers() {
        for (const auto& thread : m_threads) thread->quit();
        for (const auto& thread : m_threads) thread->wait();
    }

    // Starts a thread that runs the users with the given indices; the future ends when they have.
    QFuture<void> start(std::shared_ptr<LoadState> state, std::vector<std::int64_t> indices, QObject* home,
                        std::shared_ptr<const host::SystemInfo> systemInfo, std::shared_ptr<std::string> failure) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("load-users"));
        // Has no parent, because an object with a parent cannot be moved to another thread. It
        // receives the posted work on the worker and is deleted when the thread finishes.
        auto* context = new QObject;
        context->moveToThread(thread.get());
        QObject::connect(thread.get(), &QThread::finished, context, &QObject::deleteLater);
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> finished = done->future();
        thread->start();
        QMetaObject::invokeMethod(
            context,
            [state = std::move(state), indices = std::move(indices), home, context, systemInfo, failure, done]() {
                runOnWorker(state, indices, home, context, systemInfo, failure, done);
            },
            Qt::QueuedConnection);
        m_threads.push_back(std::move(thread));
        return finished;
    }

private:
    static void runOnWorker(const std::shared_ptr<LoadState>& state, const std::vector<std::int64_t>& indices,
                            QObject* home, QObject* context, const std::shared_ptr<const host::SystemInfo>& systemInfo,
                            const std::shared_ptr<std::string>& failure, const std::shared_ptr<QPromise<void>>& done) {
        // Called on the worker itself, so that the client is created on the thread that will use
        // it.
        Result<ThreadHttp> made = state->deps.threadHttp();
        if (!made) {
            *failure = made.error();  // read after done, which orders the write before the read
            // The promise must finish on failure too, or the starting thread would wait forever
            // for this worker.
            done->finish();
            return;
        }
        auto http = std::make_shared<ThreadHttp>(std::move(made).value());
        RunDeps deps = workerDeps(state->deps, http->http, home, systemInfo);
        QCoro::connect(runUsers(state, indices, std::move(deps)), context, [http, done]() {
            // No user is left to call the borrowed client at this point. The release must come
            // before finish(), after which the starting thread may stop this thread.
            http->owner.reset();  // the pool ends on its own thread
            done->finish();
        });
    }

    std::vector<std::unique_ptr<QThread>> m_threads;
};

std::unique_ptr<QTimer> startTicker(const std::shared_ptr<LoadState>& state, const LoadUpdate& update,
                                    int intervalMs) {
    auto timer = std::make_unique<QTimer>();
    // An interval of 0 would make the timer fire on every pass of the event loop.
    timer->setInterval(std::max(1, intervalMs));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [state, update] {
        // Checked here because target may only be touched on the starting thread; the users see
        // the flag instead. It happens even without an update callback, so the timer is always
        // needed.
        if (!state->target.project || !state->target.project->project()) state->projectGone = true;
        if (update) update(state->snapshot(LoadStatus::Running));
    });
    timer->start();
    return timer;
}

std::shared_ptr<LoadState> makeState(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                     LoadShard shard) {
    auto state = std::make_shared<LoadState>();
    state->loadTest = std::move(loadTest);
    state->target = std::move(target);
    state->deps = std::move(deps);
    state->deps.changed = nullptr;  // the copies are never shown
    // Later code follows the signal without a null check, so a caller that passes none gets a
    // private one.
    state->signal = signal ? std::move(signal) : std::make_shared<CancelSignal>();
    state->usersTotal = std::max<std::int64_t>(1, state->loadTest.threads);
    // A limit of 100 runs over 3 shares gives this process 34 or 33. For a time limit the value is
    // computed but not consulted.
    state->runLimit = shard.count > 1 ? shardShare(state->loadTest.limit, shard) : state->loadTest.limit;
    const model::Project* project = state->target.project ? state->target.project->project() : nullptr;
    if (project) {
        state->project = std::make_shared<const model::Project>(*project);
        state->environmentId = state->target.project->activeEnvironmentId();
        for (const model::TestSuite& suite : project->testSuites) {
            if (suite.id != state->target.suiteId) continue;
            for (const model::TestCase& testCase : suite.testCases) {
                if (testCase.id == state->target.caseId) state->initSteps(testCase);
            }
        }
    } else {
        // Makes tryStartRun refuse from the outset, so freshContext never reads the null project.
        state->projectGone = true;
    }
    return state;
}

// The users of the share, by their index over all shares.
std::vector<std::int64_t> shareUsers(std::int64_t usersTotal, LoadShard shard) {
    if (shard.count < 1) shard = {};
    std::vector<std::int64_t> users;
    // Takes every count-th user: 7 users over 3 shares give index 1 the users 1 and 4. The shares
    // thus interleave during the ramp-up. An index beyond the users, or a negative one, gives an
    // empty list.
    for (std::int64_t j = shard.index; j >= 0 && j < usersTotal; j += shard.count) users.push_back(j);
    return users;
}

// A null pointer stands for deps without this function, and workerDeps then leaves its own empty
// as well.
QCoro::Task<std::shared_ptr<const host::SystemInfo>> readSystemInfo(const RunDeps& deps) {
    if (!deps.systemInfo) co_return std::shared_ptr<const host::SystemInfo>();
    host::SystemInfo info = co_await deps.systemInfo();
    co_return std::make_shared<const host::SystemInfo>(std::move(info));
}

QCoro::Task<> runOnWorkers(std::shared_ptr<LoadState> state, std::vector<std::int64_t> users, int workerThreads) {
    xmlInitParser();  // libxml2 wants its global set-up done before threads use it
    const std::shared_ptr<const host::SystemInfo> systemInfo = co_await readSystemInfo(state->deps);
    int threads = workerThreads > 0 ? workerThreads : std::max(1, QThread::idealThreadCount());
    // More threads than users would leave some idle. The list must not be empty, which
    // measureLoadTest checks before it calls.
    threads = static_cast<int>(std::min<std::int64_t>(threads, static_cast<std::int64_t>(users.size())));
    // Declared before the workers so that it outlives them.
    QObject home;  // the hop back to this thread for expansions, scripts and schemas
    auto failure = std::make_shared<std::string>();
    {
        // The inner scope joins all threads before the failure text is read and before home goes
        // away.
        LoadWorkers workers;
        std::vector<QFuture<void>> finished;
        for (int w = 0; w < threads; ++w) {
            std::vector<std::int64_t> indices;
            // Deals the users out in turn: 5 users on 2 threads become 0, 2, 4 and 1, 3, which
            // spreads early and late starters evenly.
            for (std::size_t i = static_cast<std::size_t>(w); i < users.size(); i += static_cast<std::size_t>(threads))
                indices.push_back(users[i]);
            finished.push_back(workers.start(state, std::move(indices), &home, systemInfo, failure));
        }
        // Awaiting keeps this thread's event loop turning. A blocking wait would deadlock with
        // workers that wait for a script or a schema from here.
        for (QFuture<void>& future : finished) co_await future;
    }
    // Thrown only after all workers have ended, so a client that failed on one thread does not cut
    // off the users on the others.
    if (!failure->empty()) throw std::runtime_error(*failure);
}

}  // namespace

// Must run on a thread with an event loop, which the ticker and the hops from the workers need. A
// failed worker set-up leaves as an exception, without an outcome.
QCoro::Task<LoadOutcome> measureLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                         LoadUpdate update, LoadOptions options) {
    const std::shared_ptr<LoadState> state =
        makeState(std::move(loadTest), std::move(target), std::move(deps), std::move(signal), options.shard);
    std::vector<std::int64_t> users = shareUsers(state->usersTotal, options.shard);
    std::unique_ptr<QTimer> ticker = startTicker(state, update, options.intervalMs);
    if (state->deps.threadHttp && !users.empty()) {
        co_await runOnWorkers(state, std::move(users), options.workerThreads);
    } else {
        co_await runUsers(state, std::move(users), state->deps);
    }
    // Stopped before the final snapshot, so that no update with the status Running can follow the
    // final one.
    ticker.reset();
    LoadOutcome outcome;
    // Statistics and totals are read one after the other. The users have ended, so the counters
    // agree, but the elapsed time in the totals can be slightly later.
    outcome.stats = state->snapshot(state->signal->cancelled ? LoadStatus::Cancelled : LoadStatus::Done);
    outcome.totals = state->totals(state->stepOrder());
    if (update) update(outcome.stats);
    co_return outcome;
}

// A shorter form for callers that need only the statistics: apart from the interval it uses the
// default options, and it drops the raw totals.
QCoro::Task<LoadStats> runLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                   LoadUpdate update, int intervalMs) {
    LoadOptions options;
    options.intervalMs = intervalMs;
    LoadOutcome outcome = co_await measureLoadTest(std::move(loadTest), std::move(target), std::move(deps),
                                                   std::move(signal), std::move(update), options);
    co_return std::move(outcome.stats);
}

}  // namespace quillmar::testing
