#pragma once

#include "RunContext.h"
#include "host/Host.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

// At most this many durations per step are kept for the 90th percentile.
inline constexpr std::size_t kMaxLoadSamples = 100000;

enum class LoadStatus { Running, Done, Cancelled };
std::string_view loadStatusName(LoadStatus status);

struct LoadStepStats {
    std::string stepId;
    std::string name;
    std::int64_t count = 0;
    std::int64_t errors = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t avg = 0;
    std::int64_t p90 = 0;
    std::int64_t last = 0;
    bool operator==(const LoadStepStats&) const = default;
};

struct LoadSecond {
    std::int64_t second = 0;
    std::int64_t runs = 0;
    std::int64_t errors = 0;
    std::int64_t avgMs = 0;
    bool operator==(const LoadSecond&) const = default;
};

// One snapshot of a load test's statistics.
struct LoadStats {
    LoadStatus status = LoadStatus::Running;
    std::int64_t elapsedMs = 0;
    std::int64_t runs = 0;
    std::int64_t failedRuns = 0;
    std::int64_t activeUsers = 0;
    double tps = 0;
    std::int64_t avgRunMs = 0;
    std::vector<LoadStepStats> steps;
    std::vector<LoadSecond> timeline;
};

// The plain form of a snapshot (field names as in the records, status by its name).
nlohmann::ordered_json loadStatsJson(const LoadStats& stats);

// The nearest-rank 90th percentile: 0 without samples, else the sorted element at
// min(n - 1, ceil(0.9 n) - 1). Takes the samples by value because it sorts them.
std::int64_t nearestRankP90(std::vector<std::int64_t> samples);

// The case a load test runs; the project is only read (every run works on a copy of it).
struct LoadTarget {
    std::shared_ptr<RunProject> project;
    std::string suiteId;
    std::string caseId;
};

using LoadUpdate = std::function<void(const LoadStats&)>;

// deps.threadHttp for the native host: every worker thread gets a client of its own made with the
// host's client settings. Nothing for other hosts (their users stay on the starting thread).
ThreadHttpFactory threadHttpFor(host::Host& host);

// One share of a load test spread over several processes: share `index` (0-based) of `count`.
// It takes the users j (counted over all shares) with j % count == index, each with its ramp-up
// wait as in one process, and as many of a run-count limit.
struct LoadShard {
    std::int64_t index = 0;
    std::int64_t count = 1;
};
// How many of total items share `shard` takes (total / count, one more for the first ones).
std::int64_t shardShare(std::int64_t total, LoadShard shard);

// The raw measurements of one step, from which its statistics follow and which add up exactly.
struct LoadStepTotals {
    std::string stepId;
    std::string name;
    std::vector<std::int64_t> samples;  // durations of the first kMaxLoadSamples executions
    std::int64_t count = 0;
    std::int64_t errors = 0;
    std::int64_t total = 0;
    std::int64_t min = 0;  // 0 without executions
    std::int64_t max = 0;
    std::int64_t last = 0;
    std::int64_t lastAtMs = 0;  // wall clock (ms since the epoch) of the last execution
    bool operator==(const LoadStepTotals&) const = default;
};

struct LoadSecondTotals {
    std::int64_t runs = 0;
    std::int64_t errors = 0;
    std::int64_t total = 0;  // sum of the run times
    bool operator==(const LoadSecondTotals&) const = default;
};

// Everything needed to combine the measurements of several shares as if one process had made
// them. Runs are bucketed by the wall-clock second (since the epoch) in which they completed.
struct LoadTotals {
    std::int64_t startedAtMs = 0;  // wall clock, ms since the epoch
    std::int64_t elapsedMs = 0;
    bool cancelled = false;
    std::int64_t runs = 0;
    std::int64_t failedRuns = 0;
    std::int64_t runTimeTotal = 0;
    std::vector<LoadStepTotals> steps;  // in step order
    std::map<std::int64_t, LoadSecondTotals> seconds;
    bool operator==(const LoadTotals&) const = default;
};

// The final statistics of combined totals: the timeline counts wall-clock seconds from the
// second the earliest share started in.
LoadStats statsFromTotals(const LoadTotals& totals);
// Adds the measurements of several shares: counts and totals add up, min and max are exact, the
// samples of all shares are kept, `last` is the most recent by wall clock. The steps of the first
// are the order; false (and nothing changed) when the shares measured different steps.
[[nodiscard]] bool addTotals(LoadTotals& into, const LoadTotals& from);

struct LoadOptions {
    int intervalMs = 500;  // between running snapshots
    LoadShard shard;
    int workerThreads = 0;  // with deps.threadHttp: 0 for one per processor core (at most one per user)
};

struct LoadOutcome {
    LoadStats stats;  // the final snapshot
    LoadTotals totals;
};

// Runs the case with the load test's virtual users until the limit or the signal, each run on
// fresh copies of the project, suite and case as they were at the start. update gets a running
// snapshot every interval and the final one on the calling thread. With deps.threadHttp the users
// run on worker threads; otherwise they interleave on the calling thread's event loop.
QCoro::Task<LoadOutcome> measureLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                         LoadUpdate update, LoadOptions options);

// measureLoadTest with one share and the final snapshot only.
QCoro::Task<LoadStats> runLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                   LoadUpdate update, int intervalMs = 500);

}  // namespace quillmar::testing
