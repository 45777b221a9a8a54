#pragma once

#include "LoadRun.h"
#include "host/Result.h"
#include "model/ProjectRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

// The report file of a headless load test: the final statistics plus the raw measurements that let
// the reports of several shares be combined exactly. Only reports of the same load test (same id,
// settings and share count), of the same format version and program version combine.
inline constexpr std::string_view kLoadReportFormat = "quillmar-load-report";
inline constexpr int kLoadReportVersion = 1;

struct LoadReport {
    std::string program;  // the version of the program that measured
    model::LoadTest loadTest;  // as run (after command-line overrides)
    std::string suiteId;
    std::string caseId;
    std::int64_t shardCount = 1;
    std::vector<std::int64_t> shards;  // the shares it covers, ascending
    LoadTotals totals;
    LoadStats stats;  // the final statistics (of this share, or combined)
};

// The report as JSON text.
std::string loadReportJson(const LoadReport& report);
// Reads a report; a message naming what is wrong otherwise.
Result<LoadReport> parseLoadReport(std::string_view text);
// Combines the reports of several shares as if one process had run them all; refuses (with a
// message) reports of different load tests, settings, versions or share counts, and shares that
// occur twice.
Result<LoadReport> mergeLoadReports(const std::vector<LoadReport>& reports);

// The per-step table (Step, Count, Min, Ø, 90 %, Max, Last, Errors) and its caption, in the
// current language, as plain text.
std::string loadStepTable(const LoadStats& stats);
// One line of progress or summary: elapsed seconds, runs, runs per second, failed runs, and the
// active users (running) or the final status.
std::string loadProgressLine(const LoadStats& stats);

}  // namespace quillmar::testing
