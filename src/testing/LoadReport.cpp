/*
 * Writes load test reports as JSON text, reads them back, merges reports of separate shares of the
 * same load test, and formats statistics for text output. Reading goes through one Reader, which
 * keeps the first error, so the parser reads on with default values and checks for failure once
 * near the end. The totals are the source of truth: parsing and merging both recompute the
 * statistics from them through statsFromTotals. Merging expects parsed or freshly built reports
 * and adds the totals of the later ones to a copy of the first.
 */
#include "LoadReport.h"

#include "model/Messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace quillmar::testing {
namespace {

using Json = nlohmann::ordered_json;

// suiteId and caseId are stored beside the test's own settings although they belong to the report;
// parseLoadReport takes them from the same place. A setting added here must also be added there,
// and to sameSettings if it has to match for a merge.
Json loadTestJson(const LoadReport& report) {
    const model::LoadTest& test = report.loadTest;
    return {{"id", test.id},
            {"name", test.name},
            {"suiteId", report.suiteId},
            {"caseId", report.caseId},
            {"threads", test.threads},
            {"limitType", std::string(model::limitTypeName(test.limitType))},
            {"limit", test.limit},
            {"rampUpSec", test.rampUpSec},
            {"delayMs", test.delayMs}};
}

// Writes the raw counters and samples, from which readTotals can rebuild the totals and
// statsFromTotals the statistics. The member names must stay equal to those in readTotals, which
// treats a missing one as an error.
Json totalsJson(const LoadTotals& totals) {
    Json steps = Json::array();
    for (const LoadStepTotals& step : totals.steps) {
        steps.push_back({{"stepId", step.stepId},
                         {"name", step.name},
                         {"count", step.count},
                         {"errors", step.errors},
                         {"total", step.total},
                         {"min", step.min},
                         {"max", step.max},
                         {"last", step.last},
                         {"lastAtMs", step.lastAtMs},
                         {"samples", step.samples}});
    }
    Json seconds = Json::array();
    for (const auto& [second, bucket] : totals.seconds) {
        // The second is stored as a number inside the item, because member names of a JSON object
        // can only be texts.
        seconds.push_back(
            {{"second", second}, {"runs", bucket.runs}, {"errors", bucket.errors}, {"total", bucket.total}});
    }
    return {{"startedAtMs", totals.startedAtMs},
            {"elapsedMs", totals.elapsedMs},
            {"cancelled", totals.cancelled},
            {"runs", totals.runs},
            {"failedRuns", totals.failedRuns},
            {"runTimeTotal", totals.runTimeTotal},
            {"steps", std::move(steps)},
            {"seconds", std::move(seconds)}};
}

// Reading with the field's name in the message when it is missing or of the wrong kind.
struct Reader {
    // Empty as long as all reads succeeded. Once set, field() returns null at once, so later reads
    // yield defaults and the first message survives.
    std::string error;

    // The returned pointer refers into the parsed document and is valid only while that document
    // lives and is not changed. Null means that error is set, either by this call or by an earlier
    // one.
    const Json* field(const Json& object, const char* name) {
        if (!error.empty()) return nullptr;
        if (!object.is_object() || !object.contains(name)) {
            error = std::string("missing field '") + name + "'";
            return nullptr;
        }
        return &object.at(name);
    }
    // Returns 0 on failure, which looks like a real 0, so a caller must check error before relying
    // on the value. A number written with a fraction, such as 3.0, is refused as well.
    std::int64_t integer(const Json& object, const char* name) {
        const Json* value = field(object, name);
        if (!value) return 0;
        if (!value->is_number_integer()) {
            error = std::string("field '") + name + "' is not an integer";
            return 0;
        }
        return value->get<std::int64_t>();
    }
    std::string text(const Json& object, const char* name) {
        const Json* value = field(object, name);
        if (!value) return {};
        if (!value->is_string()) {
            error = std::string("field '") + name + "' is not a text";
            return {};
        }
        return value->get<std::string>();
    }
    bool boolean(const Json& object, const char* name) {
        const Json* value = field(object, name);
        if (!value) return false;
        if (!value->is_boolean()) {
            error = std::string("field '") + name + "' is not true or false";
            return false;
        }
        return value->get<bool>();
    }
    const Json& array(const Json& object, const char* name) {
        // Static because the function returns a reference, which must still be valid after the
        // call. An empty list also makes the callers' loops end without a special case for errors.
        static const Json empty = Json::array();
        const Json* value = field(object, name);
        if (!value) return empty;
        if (!value->is_array()) {
            error = std::string("field '") + name + "' is not a list";
            return empty;
        }
        return *value;
    }
};

// The result is meaningful only if read.error is still empty afterwards; after a failure the rest
// is filled with zeros and empty texts.
LoadTotals readTotals(Reader& read, const Json& json) {
    LoadTotals totals;
    totals.startedAtMs = read.integer(json, "startedAtMs");
    totals.elapsedMs = read.integer(json, "elapsedMs");
    totals.cancelled = read.boolean(json, "cancelled");
    totals.runs = read.integer(json, "runs");
    totals.failedRuns = read.integer(json, "failedRuns");
    totals.runTimeTotal = read.integer(json, "runTimeTotal");
    for (const Json& item : read.array(json, "steps")) {
        LoadStepTotals step;
        step.stepId = read.text(item, "stepId");
        step.name = read.text(item, "name");
        step.count = read.integer(item, "count");
        step.errors = read.integer(item, "errors");
        step.total = read.integer(item, "total");
        step.min = read.integer(item, "min");
        step.max = read.integer(item, "max");
        step.last = read.integer(item, "last");
        step.lastAtMs = read.integer(item, "lastAtMs");
        for (const Json& sample : read.array(item, "samples")) {
            if (!sample.is_number_integer()) {
                // Setting the error directly cannot hide an earlier one: had there been one,
                // array() would have returned the empty list and this loop would not have run.
                read.error = "a sample is not an integer";
                break;
            }
            step.samples.push_back(sample.get<std::int64_t>());
        }
        totals.steps.push_back(std::move(step));
    }
    for (const Json& item : read.array(json, "seconds")) {
        LoadSecondTotals bucket;
        const std::int64_t second = read.integer(item, "second");
        bucket.runs = read.integer(item, "runs");
        bucket.errors = read.integer(item, "errors");
        bucket.total = read.integer(item, "total");
        // Assigns rather than adds, so if a second is listed twice, the later item replaces the
        // earlier one.
        totals.seconds[second] = bucket;
    }
    return totals;
}

// The test's name is left out, so reports that differ only in it can be merged and the result
// carries the name from report 1. The program version and the share count are compared separately
// in mergeLoadReports, with messages of their own.
bool sameSettings(const LoadReport& a, const LoadReport& b) {
    return a.loadTest.id == b.loadTest.id && a.suiteId == b.suiteId && a.caseId == b.caseId &&
           a.loadTest.threads == b.loadTest.threads && a.loadTest.limitType == b.loadTest.limitType &&
           a.loadTest.limit == b.loadTest.limit && a.loadTest.rampUpSec == b.loadTest.rampUpSec &&
           a.loadTest.delayMs == b.loadTest.delayMs;
}

// Columns count code points, so that "Ø" takes one.
std::size_t columns(const std::string& text) {
    std::size_t length = 0;
    for (const char c : text) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are
        // skipped. "Ø" is the bytes C3 98: C3 counts, 98 does not, which gives 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
    }
    return length;
}

// Fills up by columns instead of bytes, so non-ASCII headers line up. "12" at width 5 becomes
// three spaces and "12" when right is set; text that is already wide enough is returned uncut.
std::string padded(const std::string& text, std::size_t width, bool right) {
    const std::size_t length = columns(text);
    if (length >= width) return text;
    const std::string fill(width - length, ' ');
    return right ? fill + text : text + fill;
}

std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

std::string loadReportJson(const LoadReport& report) {
    const Json json{{"format", std::string(kLoadReportFormat)},
                    {"version", kLoadReportVersion},
                    {"program", report.program},
                    {"loadTest", loadTestJson(report)},
                    {"shardCount", report.shardCount},
                    {"shards", report.shards},
                    {"stats", loadStatsJson(report.stats)},
                    {"totals", totalsJson(report.totals)}};
    return json.dump(2) + "\n";
}

Result<LoadReport> parseLoadReport(std::string_view text) {
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return Error{"not a JSON document"};
    // The order matters: contains() runs before the non-const operator[], which would insert a
    // null member if the name were missing.
    if (!json.is_object() || !json.contains("format") || json["format"] != std::string(kLoadReportFormat))
        return Error{"not a load test report"};
    Reader read;
    const std::int64_t version = read.integer(json, "version");
    // A missing or mistyped version reads as 0. Checking the error first keeps that from being
    // reported as "version 0"; the Reader's own message is returned further down.
    if (read.error.empty() && version != kLoadReportVersion) {
        return Error{"report format version " + std::to_string(version) + ", this program reads version " +
                     std::to_string(kLoadReportVersion)};
    }
    LoadReport report;
    report.program = read.text(json, "program");
    const Json* test = read.field(json, "loadTest");
    if (test) {
        report.loadTest.id = read.text(*test, "id");
        report.loadTest.name = read.text(*test, "name");
        report.suiteId = read.text(*test, "suiteId");
        report.caseId = read.text(*test, "caseId");
        report.loadTest.threads = read.integer(*test, "threads");
        report.loadTest.limitType =
            read.text(*test, "limitType") == "count" ? model::LimitType::Count : model::LimitType::Time;
        report.loadTest.limit = read.integer(*test, "limit");
        report.loadTest.rampUpSec = read.integer(*test, "rampUpSec");
        report.loadTest.delayMs = read.integer(*test, "delayMs");
    }
    report.shardCount = read.integer(json, "shardCount");
    for (const Json& shard : read.array(json, "shards")) {
        if (!shard.is_number_integer()) {
            read.error = "a share number is not an integer";
            break;
        }
        report.shards.push_back(shard.get<std::int64_t>());
    }
    if (const Json* totals = read.field(json, "totals")) report.totals = readTotals(read, *totals);
    // Must come before the range checks: after a failed read shardCount may be just the default 0,
    // and the message would wrongly blame the share count.
    if (!read.error.empty()) return Error{read.error};
    if (report.shardCount < 1) return Error{"the share count is below 1"};
    for (const std::int64_t shard : report.shards) {
        // Share numbers start at 0, so a shardCount of 3 allows 0, 1 and 2.
        if (shard < 0 || shard >= report.shardCount) return Error{"a share number is out of range"};
    }
    // The "stats" member of the document is not read; the figures are derived again from the
    // totals and so always agree with them.
    report.stats = statsFromTotals(report.totals);
    return report;
}

// Fails on the first mismatch and names the report by its place in the list, counted from 1. The
// inputs stay unchanged, since the adding happens in a copy. Shares still absent after the merge
// are no error: shardCount is kept, and shards lists those covered.
Result<LoadReport> mergeLoadReports(const std::vector<LoadReport>& reports) {
    if (reports.empty()) return Error{"no report to merge"};
    LoadReport merged = reports.front();
    std::set<std::int64_t> covered(merged.shards.begin(), merged.shards.end());
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const LoadReport& next = reports[i];
        const std::string which = "report " + std::to_string(i + 1);
        if (next.program != merged.program) {
            return Error{which + " was made by version " + next.program + ", report 1 by version " + merged.program};
        }
        if (!sameSettings(next, merged)) {
            return Error{which + " is of another load test or other settings (" + next.loadTest.name + " with " +
                         std::to_string(next.loadTest.threads) + " users, limit " + std::to_string(next.loadTest.limit) +
                         ") than report 1 (" + merged.loadTest.name + " with " +
                         std::to_string(merged.loadTest.threads) + " users, limit " +
                         std::to_string(merged.loadTest.limit) + ")"};
        }
        if (next.shardCount != merged.shardCount) {
            return Error{which + " is one of " + std::to_string(next.shardCount) + " shares, report 1 one of " +
                         std::to_string(merged.shardCount)};
        }
        for (const std::int64_t shard : next.shards) {
            // insert() reports false for a share that is already present. If report 1 covers 0 and
            // 2 and report 2 covers 1 and 2, the result is "report 2 repeats share 2". Counting a
            // share twice would inflate the totals.
            if (!covered.insert(shard).second) {
                return Error{which + " repeats share " + std::to_string(shard)};
            }
        }
        if (!addTotals(merged.totals, next.totals)) return Error{which + " measured other steps than report 1"};
    }
    // The set hands the shares over in ascending order, whatever the order of the reports.
    merged.shards.assign(covered.begin(), covered.end());
    // Averages and 90 % values of separate reports cannot be combined into correct ones, so they
    // are computed afresh from the merged totals.
    merged.stats = statsFromTotals(merged.totals);
    return merged;
}

std::string loadStepTable(const LoadStats& stats) {
    const std::vector<std::string> header{"Step",
                                          model::text("assertions.count"),
                                          "Min",
                                          "Ø",
                                          "90 %",
                                          "Max",
                                          model::text("load.col.last"),
                                          model::text("load.col.errors")};
    // The header is the first row, so that its texts count towards the column widths. The cells
    // pushed below must match it in number and order, because widths has one entry per header
    // cell.
    std::vector<std::vector<std::string>> rows{header};
    for (const LoadStepStats& step : stats.steps) {
        rows.push_back({step.name, std::to_string(step.count), std::to_string(step.min), std::to_string(step.avg),
                        std::to_string(step.p90), std::to_string(step.max), std::to_string(step.last),
                        std::to_string(step.errors)});
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], columns(row[c]));
    }
    std::ostringstream out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            // The step name is left-aligned, the figures after it right-aligned so that their
            // digits line up.
            line += padded(row[c], widths[c], c > 0);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
    out << model::text("load.ms") << '\n';
    return out.str();
}

// Returns one line without a line break, so the caller decides how to end or overwrite it.
std::string loadProgressLine(const LoadStats& stats) {
    // The casts keep the division from dropping the fraction: 3 failed of 40 runs gives 7.5.
    // Before the first run has finished the rate is 0, which avoids dividing by zero.
    const double rate =
        stats.runs > 0 ? static_cast<double>(stats.failedRuns) / static_cast<double>(stats.runs) * 100 : 0;
    std::string line = oneDecimal(static_cast<double>(stats.elapsedMs) / 1000) + " s  " + std::to_string(stats.runs) +
                       " " + model::text("load.tile.runs") + "  " + oneDecimal(stats.tps) + " " +
                       model::text("load.tile.perSecond") + "  " + std::to_string(stats.failedRuns) + " " +
                       model::text("load.tile.failed", {{"rate", oneDecimal(rate)}}) + "  ";
    // The number of active users appears only while the test is running; the other states end the
    // line with a fixed text. A new LoadStatus value needs its own case here, otherwise the line
    // ends without a state.
    switch (stats.status) {
        case LoadStatus::Running:
            line += model::text("load.tile.active", {{"n", std::to_string(stats.activeUsers)}});
            break;
        case LoadStatus::Cancelled: line += model::text("load.tile.cancelled"); break;
        case LoadStatus::Done: line += model::text("load.tile.done"); break;
    }
    return line;
}

}  // namespace quillmar::testing
