#pragma once

#include "RunContext.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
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

// Runs the case with the load test's virtual users until the limit or the signal, each run on
// fresh copies of the project, suite and case. update gets a running snapshot every interval and
// the final one; the final snapshot is also returned. The users interleave on the calling thread's
// event loop.
QCoro::Task<LoadStats> runLoadTest(model::LoadTest loadTest, LoadTarget target, RunDeps deps, Signal signal,
                                   LoadUpdate update, int intervalMs = 500);

}  // namespace quillmar::testing
