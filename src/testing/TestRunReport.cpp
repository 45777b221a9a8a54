/*
 * Picks the suites and cases of a headless run, runs them in sequence on one project copy and
 * formats the outcome. selectTests turns names into ids; runSelectedTests takes these, prints
 * progress through an observer made for each suite, and collects the suite results in a report
 * that junitXml and reportJson only read. A case that did not pass counts as failed in both
 * formats. The second half builds the dependencies of such a run, with a schema lookup whose cache
 * is shared by the copies of the returned function.
 */
#include "TestRunReport.h"

#include "ScriptRunner.h"
#include "TestsStore.h"
#include "soap/WsdlImport.h"
#include "soap/XmlUtilities.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <map>
#include <ostream>

namespace quillmar::testing {
namespace {

// Milliseconds as seconds with three decimals, so 1234 gives "1.234" and 5 gives "0.005".
std::string seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string isoTime(std::int64_t epochMs) {
    // The integer division drops the milliseconds: 1500 becomes 1 and prints as
    // 1970-01-01T00:00:01. The time is UTC, but the text carries no zone suffix.
    const std::time_t time = static_cast<std::time_t>(epochMs / 1000);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// The failed steps of a case, one line each, with their failed assertions and transfers below.
std::string failureText(const TestCaseResult& result) {
    std::string text;
    for (const auto& step : result.steps) {
        if (step.status != RunStatus::Failed) continue;
        text += step.name + ": " + stepLogMessage(step) + "\n";
        for (const auto& assertion : step.assertions) {
            if (assertion.status == CheckStatus::Failed) text += "  " + assertion.name + ": " + assertion.message + "\n";
        }
        // Starts at the second message: a step with the messages a and b adds only b here. With no
        // messages the condition 1 < 0 fails at once, so an empty list needs no check of its own.
        for (std::size_t i = 1; i < step.messages.size(); ++i) text += "  " + step.messages[i] + "\n";
    }
    // Entries without a step id are added whatever their status, so a case that ended without a
    // failed step can still say why.
    for (const auto& entry : result.log) {
        if (entry.stepId.empty()) text += entry.message + "\n";
    }
    return text;
}

// Falls back in three stages: the first failed step, then the first log entry without a step id,
// then the bare status name. The status name makes sure that a failure without details still gets
// a message.
std::string firstFailure(const TestCaseResult& result) {
    for (const auto& step : result.steps) {
        if (step.status == RunStatus::Failed) return step.name + ": " + stepLogMessage(step);
    }
    for (const auto& entry : result.log) {
        if (entry.stepId.empty()) return entry.message;
    }
    return std::string(runStatusName(result.status));
}

// Prints each step's log entry as the case result grows, and the case's end.
class ProgressPrinter {
public:
    explicit ProgressPrinter(std::ostream& out) : m_out(out) {}

    // Called again and again for the same growing record. The maps tell records apart by address,
    // so while the printer lives an address must not pass to another record, which would inherit
    // the old counts. With 2 entries printed and 5 in the log, a call prints entries 2, 3 and 4.
    void changed(const std::string& suiteName, const TestCaseResult& result) {
        std::size_t& printed = m_printed[&result];
        // The heading needs its own mark: while the log is still empty, printed stays 0 over
        // several calls and would let the heading through each time.
        if (result.status == RunStatus::Running && printed == 0 && !m_started.contains(&result)) {
            m_started.insert({&result, true});
            m_out << suiteName << " › " << result.name << "\n";
        }
        if (result.log.size() < printed) printed = 0;  // a new run of the same record
        for (; printed < result.log.size(); ++printed) {
            const RunLogEntry& entry = result.log[printed];
            // The time is right-aligned to 9 characters, so "12 ms" gets four spaces in front.
            m_out << "  " << statusWord(entry.status) << " " << pad(std::to_string(entry.timeMs) + " ms", 9) << "  "
                  << (entry.name.empty() ? std::string() : entry.name + ": ") << entry.message << "\n";
            if (entry.status == RunStatus::Failed) printDetails(result, entry);
        }
        // The end line waits until the status is neither Pending nor Running, and m_ended keeps
        // later calls for the same record from repeating it.
        if (result.status != RunStatus::Running && result.status != RunStatus::Pending &&
            !m_ended.contains(&result)) {
            m_ended.insert({&result, true});
            m_out << "  → " << result.name << " " << runStatusName(result.status) << " in " << result.timeMs
                  << " ms\n";
            m_out.flush();
        }
    }

private:
    // Fills up on the left; text that already has the width or more is returned uncut.
    static std::string pad(std::string text, std::size_t width) {
        if (text.size() < width) text.insert(0, width - text.size(), ' ');
        return text;
    }
    static std::string statusWord(RunStatus status) {
        std::string word(runStatusName(status));
        if (status == RunStatus::Failed) word = "FAILED";
        return pad(word, 9);
    }
    void printDetails(const TestCaseResult& result, const RunLogEntry& entry) {
        for (const auto& step : result.steps) {
            // An entry without a step id gets no details, because it cannot be matched to a step.
            if (step.stepId != entry.stepId || entry.stepId.empty()) continue;
            for (const auto& assertion : step.assertions) {
                // The log line already holds the first line of a single failure.
                const std::string line = assertion.name + ": " + assertion.message;
                if (assertion.status == CheckStatus::Failed && line != entry.message)
                    m_out << "             - " << line << "\n";
            }
            for (std::size_t i = 1; i < step.messages.size(); ++i) m_out << "             - " << step.messages[i] << "\n";
        }
    }

    std::ostream& m_out;
    // The number of log entries already printed for each record, which is also the index of the
    // next one to print.
    std::map<const TestCaseResult*, std::size_t> m_printed;
    std::map<const TestCaseResult*, bool> m_started;
    std::map<const TestCaseResult*, bool> m_ended;
};

// The lambda holds the printer and the name by value, so the copies of deps.changed keep the
// printer alive without depending on the caller's locals.
std::function<void(const TestCaseResult&)> printingObserver(std::shared_ptr<ProgressPrinter> printer,
                                                            std::string suiteName) {
    return [printer, suiteName](const TestCaseResult& result) { printer->changed(suiteName, result); };
}

// Each call makes a new context, but the contexts share the project and the signal, so the cases
// of a run work on the same project copy and one signal reaches them together.
ContextMaker contextMaker(std::shared_ptr<RunProject> project, std::string suiteId, RunDeps deps, Signal signal) {
    return [project, suiteId, deps, signal](const std::string& caseId) {
        RunContext context;
        context.project = project;
        context.suiteId = suiteId;
        context.caseId = caseId;
        context.deps = deps;
        context.signal = signal;
        return context;
    };
}

// Returns an empty name when the project or the suite is not there.
std::string suiteName(const RunProject& project, const std::string& suiteId) {
    if (const model::Project* current = project.project()) {
        for (const auto& suite : current->testSuites) {
            if (suite.id == suiteId) return suite.name;
        }
    }
    return {};
}

}  // namespace

Result<std::vector<SelectedSuite>> selectTests(const model::Project& project, const TestSelection& selection) {
    std::map<std::string, SelectedSuite> chosen;  // by suite id
    // Naming nothing at all selects the whole project; one named suite or case is enough to turn
    // this off.
    const bool everything = selection.suites.empty() && selection.cases.empty();
    for (const auto& wanted : selection.suites) {
        const auto found = std::find_if(project.testSuites.begin(), project.testSuites.end(),
                                        [&](const model::TestSuite& suite) { return suite.name == wanted; });
        if (found == project.testSuites.end()) return Error{"the project has no test suite named '" + wanted + "'"};
        // No case list stands for the whole suite. A suite named twice just overwrites its own
        // entry.
        chosen[found->id] = SelectedSuite{found->id, std::nullopt};
    }
    for (const auto& wanted : selection.cases) {
        const model::TestSuite* suite = nullptr;
        const model::TestCase* testCase = nullptr;
        for (const auto& candidate : project.testSuites) {
            // Tests each suite name as a prefix instead of splitting at a slash, because names may
            // contain one. "A/B/C" can mean case "B/C" of suite "A" or case "C" of suite "A/B";
            // the first suite in project order that has the case wins.
            if (!wanted.starts_with(candidate.name + "/")) continue;
            const std::string caseName = wanted.substr(candidate.name.size() + 1);
            for (const auto& c : candidate.testCases) {
                if (c.name == caseName && !testCase) {
                    suite = &candidate;
                    testCase = &c;
                }
            }
        }
        if (!testCase) return Error{"the project has no test case '" + wanted + "' (SUITE/CASE)"};
        auto& entry = chosen[suite->id];
        // operator[] has just created an entry with an empty suite id if the suite was not chosen
        // before; it starts with an empty case list, not with none, which would mean the whole
        // suite.
        if (entry.suiteId.empty()) entry = SelectedSuite{suite->id, std::vector<std::string>{}};
        // A suite that was also named as a whole has no list and stays whole; naming one of its
        // cases does not narrow it.
        if (entry.caseIds) entry.caseIds->push_back(testCase->id);
    }
    std::vector<SelectedSuite> ordered;
    // The map is sorted by suite id, so the project is walked to get its own order back. Within a
    // suite the cases keep the order in which they were named.
    for (const auto& suite : project.testSuites) {
        if (everything) {
            ordered.push_back({suite.id, std::nullopt});
        } else if (auto found = chosen.find(suite.id); found != chosen.end()) {
            ordered.push_back(found->second);
        }
    }
    return ordered;
}

QCoro::Task<TestRunReport> runSelectedTests(model::Project project, std::vector<SelectedSuite> selected,
                                            std::optional<std::string> environmentId, RunDeps deps,
                                            std::ostream& out) {
    TestRunReport report;
    // Has to come before the next line, which moves the project away.
    report.projectName = project.name;
    std::shared_ptr<RunProject> copy = projectCopy(std::move(project), std::move(environmentId));
    auto printer = std::make_shared<ProgressPrinter>(out);
    const Signal signal = std::make_shared<CancelSignal>();
    for (const auto& suite : selected) {
        // Each suite gets its own copy of the dependencies, because the observer is bound to the
        // suite's name. An observer already set in deps is replaced.
        RunDeps suiteDeps = deps;
        suiteDeps.changed = printingObserver(printer, suiteName(*copy, suite.suiteId));
        ContextMaker maker = contextMaker(copy, suite.suiteId, suiteDeps, signal);
        QCoro::Task<std::shared_ptr<TestSuiteResult>> running =
            runTestSuite(copy, suite.suiteId, std::move(maker), suiteDeps, signal, {}, suite.caseIds);
        std::shared_ptr<TestSuiteResult> result = co_await std::move(running);
        for (const auto& testCase : result->cases) {
            ++report.cases;
            // Any status other than Passed counts as failed, the same rule junitXml uses for the
            // failures of each suite, so the totals agree.
            if (testCase->status != RunStatus::Passed) ++report.failed;
        }
        report.suites.push_back(std::move(result));
    }
    out << report.cases << " test cases, " << report.cases - report.failed << " passed, " << report.failed
        << " failed\n";
    co_return report;
}

std::string junitXml(const TestRunReport& report) {
    std::int64_t totalMs = 0;
    for (const auto& suite : report.suites) totalMs += suite->timeMs;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + soap::escapeXml(report.projectName) + "\" tests=\"" + std::to_string(report.cases) +
           "\" failures=\"" + std::to_string(report.failed) + "\" errors=\"0\" time=\"" + seconds(totalMs) + "\">\n";
    int id = 0;
    for (const auto& suite : report.suites) {
        int failures = 0;
        for (const auto& testCase : suite->cases) failures += testCase->status != RunStatus::Passed ? 1 : 0;
        // A suite without cases has no first case to take the start from, and front() on an empty
        // vector is undefined, so the current time is used.
        const std::int64_t started = suite->cases.empty() ? wallClockMs() : suite->cases.front()->startedAt;
        xml += "  <testsuite name=\"" + soap::escapeXml(suite->name) + "\" id=\"" + std::to_string(id++) +
               "\" tests=\"" + std::to_string(suite->cases.size()) + "\" failures=\"" + std::to_string(failures) +
               "\" errors=\"0\" skipped=\"0\" time=\"" + seconds(suite->timeMs) + "\" timestamp=\"" +
               isoTime(started) + "\">\n";
        for (const auto& testCase : suite->cases) {
            xml += "    <testcase classname=\"" + soap::escapeXml(suite->name) + "\" name=\"" +
                   soap::escapeXml(testCase->name) + "\" time=\"" + seconds(testCase->timeMs) + "\"";
            if (testCase->status == RunStatus::Passed) {
                xml += "/>\n";
                continue;
            }
            // The attribute holds only the first failure, while the element's text lists the
            // failed steps with their details. Both are escaped, since names and messages may
            // contain markup characters.
            xml += ">\n      <failure message=\"" + soap::escapeXml(firstFailure(*testCase)) + "\" type=\"" +
                   std::string(runStatusName(testCase->status)) + "\">" + soap::escapeXml(failureText(*testCase)) +
                   "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    return xml;
}

std::string reportJson(const TestRunReport& report) {
    nlohmann::ordered_json suites = nlohmann::ordered_json::array();
    for (const auto& suite : report.suites) suites.push_back(toJson(*suite));
    const nlohmann::ordered_json json = {{"project", report.projectName},
                                         {"cases", report.cases},
                                         {"passed", report.cases - report.failed},
                                         {"failed", report.failed},
                                         {"suites", std::move(suites)}};
    // The replace handler puts U+FFFD in place of invalid UTF-8. With the default handler one such
    // byte in a message would make dump() throw and lose the whole report.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace quillmar::testing


namespace quillmar::testing {
namespace {

// The project copy and its parsed interfaces. An entry without a value records that parsing
// failed, which differs from an interface not asked for yet.
struct SchemaCache {
    model::Project project;
    std::map<std::string, std::optional<soap::ParsedInterface>> parsed;  // by interface id
};

QCoro::Task<std::optional<RunSchema>> schemaFromDefinitions(std::shared_ptr<SchemaCache> cache, std::string interfaceId,
                                                            std::string operationId) {
    // These point into the cached project. They stay valid across the co_await below because the
    // coroutine holds the cache and its project is not changed after creation.
    const model::Interface* iface = nullptr;
    const model::Operation* operation = nullptr;
    for (const auto& candidate : cache->project.interfaces) {
        if (candidate.id != interfaceId) continue;
        iface = &candidate;
        for (const auto& op : candidate.operations) {
            if (op.id == operationId) operation = &op;
        }
    }
    if (!iface || !operation) co_return std::nullopt;
    if (!cache->parsed.contains(interfaceId)) {
        Result<std::optional<soap::ParsedInterface>> parsed =
            co_await soap::parsedInterfaceFromDefinitions(cache->project, *iface);
        // A failure is stored too, so later steps of the same interface get no schema at once
        // instead of parsing again.
        cache->parsed[interfaceId] = parsed ? *parsed : std::nullopt;
    }
    const std::optional<soap::ParsedInterface>& parsed = cache->parsed[interfaceId];
    if (!parsed || !parsed->iface) co_return std::nullopt;
    const soap::WsdlOperation* found = soap::modelOperation(*parsed->iface, operation->name);
    if (!found) co_return std::nullopt;
    co_return RunSchema{parsed->wsdl, found, std::string(model::soapVersionName(iface->soapVersion))};
}

}  // namespace

// The system info function keeps a reference to the bridge, so the bridge has to outlive the
// returned dependencies. The changed callback is left unset here; runSelectedTests sets it for
// each suite.
RunDeps headlessRunDeps(model::HostBridge& bridge, const model::Project& project, ScriptRunner* scripts) {
    RunDeps deps;
    model::SendDependencies send = model::standardDependencies(bridge);
    deps.http = std::move(send.http);
    deps.expandAll = std::move(send.expandAll);
    deps.systemInfo = cachedSystemInfo(bridge);
    deps.schemaFor = storedDefinitionSchemas(project);
    if (scripts) deps.runScript = scripts->function();
    if (bridge.kind() == model::HostKind::Native) deps.threadHttp = threadHttpFor(bridge.host());
    return deps;
}

std::function<QCoro::Task<std::optional<RunSchema>>(std::string, std::string)> storedDefinitionSchemas(
    model::Project project) {
    // The cache is made once per call and owned by the returned function, so its copies share the
    // parsed definitions. Later edits of the caller's project do not reach it.
    auto cache = std::make_shared<SchemaCache>();
    cache->project = std::move(project);
    return [cache](std::string interfaceId, std::string operationId) {
        return schemaFromDefinitions(cache, std::move(interfaceId), std::move(operationId));
    };
}

}  // namespace quillmar::testing
