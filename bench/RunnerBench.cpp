// A test case of one REST GET with two assertions (HTTP status, JSONPath match) run sequentially
// against a local nginx, and newman running the same request with the same two checks for the
// same number of iterations in the same run; then the cost of one script step and of one JSONPath
// assertion on a 1 MB answer.
//
//   quillmar_runner_bench [--iterations N] [--min-ratio R]

#include "NginxBench.h"
#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "testing/Assertions.h"
#include "testing/CaseRun.h"
#include "testing/ScriptRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace quillmar;

namespace {

struct Options {
    int iterations = 2000;
    // Zero switches the ratio check off in runBench.
    double minRatio = 0;
};

Options parseOptions(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--iterations") options.iterations = std::stoi(argv[i + 1]);
        if (flag == "--min-ratio") options.minRatio = std::stod(argv[i + 1]);
    }
    return options;
}

// The ids "suite" and "case" must match those that benchContext puts into the run context, since
// that is how the run is told which case to execute.
model::Project benchProject(const std::string& url, std::vector<model::TestStep> steps) {
    model::Project project = model::newProject("Bench");
    model::TestCase testCase;
    testCase.id = "case";
    testCase.name = "Case";
    testCase.steps = std::move(steps);
    project.testSuites.push_back({"suite", "Suite", false, {}, {testCase}});
    (void)url;
    return project;
}

// The two assertions, status 200 and $.ok equal to true, are the same checks that collectionJson
// writes as newman tests. Change both together, or the ratio compares different work. The expected
// value is text here, while the newman test compares with a boolean.
model::TestStep getStep(const std::string& url) {
    model::TestStep step;
    step.id = "get";
    step.name = "Get";
    step.type = model::StepType::RestRequest;
    model::RestRequest request;
    request.id = step.id;
    request.endpoint = url;
    step.request = request;
    model::Assertion status;
    status.type = model::AssertionType::HttpStatus;
    status.name = "Status";
    status.codes = "200";
    model::Assertion ok;
    ok.type = model::AssertionType::JsonPath;
    ok.name = "ok";
    ok.path = "$.ok";
    ok.expected = "true";
    step.assertions = {status, ok};
    return step;
}

// Takes the HTTP and expansion functions from the bridge's standard dependencies. A null scripts
// pointer leaves runScript unset, which suits a case without script steps.
testing::RunContext benchContext(model::Project project, model::HostBridge& bridge, testing::ScriptRunner* scripts) {
    testing::RunContext context;
    context.project = testing::projectCopy(std::move(project));
    context.suiteId = "suite";
    context.caseId = "case";
    model::SendDependencies send = model::standardDependencies(bridge);
    context.deps.http = send.http;
    context.deps.expandAll = send.expandAll;
    if (scripts) context.deps.runScript = scripts->function();
    return context;
}

// Case runs per second; 0 when a run did not pass.
QCoro::Task<double> caseRate(testing::RunContext& context, int iterations) {
    // The context is held by reference across every co_await, so the caller has to keep it alive
    // until the task is done; runBench does so with locals that it awaits directly. Each run
    // finishes before the next begins, which makes the rate a sequential one.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i) {
        std::shared_ptr<testing::TestCaseResult> result = co_await testing::runTestCase(context);
        // The first run that does not pass ends the measurement, so a rate above zero means that
        // every iteration passed.
        if (result->status != testing::RunStatus::Passed) {
            std::cerr << "run " << i << " did not pass: "
                      << (result->log.empty() ? std::string() : result->log.back().message) << '\n';
            co_return 0.0;
        }
    }
    // The timer counts whole milliseconds, and the lower bound of 1 avoids dividing by zero for
    // very short measurements. For example, 2000 runs in 500 ms give 4000 per second.
    co_return iterations * 1000.0 / static_cast<double>(std::max<qint64>(1, timer.elapsed()));
}

// Seconds newman takes for the collection with the given iterations; negative on failure.
double newmanSeconds(const QString& newman, const QString& collection, const QString& report, int iterations) {
    QProcess process;
    QElapsedTimer timer;
    // Started before the process, so the result includes newman's own start-up; runBench estimates
    // that share with a separate run of one iteration.
    timer.start();
    process.start(newman, {QStringLiteral("run"), collection, QStringLiteral("-n"), QString::number(iterations),
                           QStringLiteral("-r"), QStringLiteral("json"), QStringLiteral("--reporter-json-export"),
                           report});
    // Waits up to 15 minutes and blocks the event loop meanwhile. newman exits with a non-zero
    // code when a test fails, so failed checks count as a failure here and never as a rate.
    if (!process.waitForStarted() || !process.waitForFinished(900'000) || process.exitCode() != 0) {
        std::cerr << "newman failed: " << process.readAllStandardError().toStdString()
                  << process.readAllStandardOutput().toStdString() << '\n';
        return -1;
    }
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

std::string collectionJson(const std::string& url) {
    // In nlohmann-json a braced list becomes an object only if each element is a pair starting
    // with a string, otherwise an array. The additional braces after "item" and "event" therefore
    // make arrays of one object, as the collection format expects.
    const nlohmann::json collection = {
        {"info",
         {{"name", "Bench"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item",
         {{{"name", "Get"},
           {"request", {{"method", "GET"}, {"url", url}}},
           {"event",
            {{{"listen", "test"},
              {"script",
               {{"type", "text/javascript"},
                {"exec",
                 {"pm.test('Status', function () { pm.response.to.have.status(200); });",
                  "pm.test('ok', function () { pm.expect(pm.response.json().ok).to.eql(true); });"}}}}}}}}}}};
    return collection.dump(2);
}

std::string bigJson() {
    std::string json = "{\"items\":[";
    // Stops at one million bytes, not a binary megabyte. At well under 100 bytes an item this
    // gives over ten thousand items, so index 500, which runBench looks up, exists. Its price is
    // 15.5, as 500 % 97 is 15.
    for (int i = 0; json.size() < 1'000'000; ++i) {
        if (i > 0) json += ',';
        json += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
                "\",\"tags\":[\"a\",\"b\",\"c\"],\"price\":" + std::to_string(i % 97) + ".5}";
    }
    json += "],\"ok\":true}";
    return json;
}

// The task's result becomes the exit status of the process. Options are taken by value, so the
// coroutine has its own copy across suspensions.
QCoro::Task<int> runBench(Options options) {
    bench::Nginx nginx;
    if (!nginx.start()) co_return 1;
    const std::string url = nginx.url();
    auto created = host::NativeHost::create();
    if (!created) {
        std::cerr << created.error() << '\n';
        co_return 1;
    }
    // Declared before the bridge that refers to it, so that it is destroyed after the bridge.
    std::unique_ptr<host::NativeHost> nativeHost = std::move(*created);
    model::HostBridge bridge(*nativeHost);
    testing::ScriptRunner scripts;

    // 1. The case run against newman.
    testing::RunContext context = benchContext(benchProject(url, {getStep(url)}), bridge, nullptr);
    (void)co_await caseRate(context, 50);  // warm-up: the connection and the parsed JSONPath
    const double ours = co_await caseRate(context, options.iterations);
    // A failed run has already been reported by caseRate, and no ratio can be formed without a
    // rate.
    if (ours <= 0) co_return 1;
    std::printf("quillmar case run: %d iterations, %.0f iterations/s\n", options.iterations, ours);

    const QString newman = QStringLiteral(QUILLMAR_PEERS_DIR "/.bin/newman");
    int status = 0;
    // A missing newman is not an error: the status stays 0 and the remaining measurements still
    // run.
    if (!QFile::exists(newman)) {
        std::printf("newman not found under %s (run scripts/peers); no ratio\n", QUILLMAR_PEERS_DIR);
    } else {
        // Holds the collection and the report, and removes both at the end of this block, after
        // the two newman runs.
        QTemporaryDir directory;
        const QString collection = directory.filePath(QStringLiteral("bench.postman_collection.json"));
        QFile file(collection);
        if (!file.open(QIODevice::WriteOnly)) co_return 1;
        file.write(QByteArray::fromStdString(collectionJson(url)));
        // Closing flushes the collection to disk before another process reads it.
        file.close();
        const QString report = directory.filePath(QStringLiteral("report.json"));
        // One iteration stands for the start-up. As it includes that iteration's request, the warm
        // rate below counts one iteration less.
        const double startUp = newmanSeconds(newman, collection, report, 1);
        const double whole = newmanSeconds(newman, collection, report, options.iterations);
        if (startUp < 0 || whole < 0) co_return 1;
        const double theirs = options.iterations / whole;
        // With 2000 iterations in 10 s and a start-up of 1 s, theirs is 200 per second and this is
        // 1999 / 9, about 222. The lower bound keeps the divisor positive when the long run is not
        // measurably slower than the short one.
        const double theirsWarm = (options.iterations - 1) / std::max(0.001, whole - startUp);
        std::printf("newman: %d iterations in %.2f s, %.0f iterations/s (%.0f/s without its %.2f s start-up)\n",
                    options.iterations, whole, theirs, theirsWarm, startUp);
        std::printf("ratio (quillmar / newman): %.1f (%.1f against newman without start-up)\n", ours / theirs,
                    ours / theirsWarm);
        // The target is held against the rate without start-up, the higher and so stricter one for
        // newman. Missing it only sets the status, so the script and JSONPath measurements are
        // still printed.
        if (options.minRatio > 0 && ours / theirsWarm < options.minRatio) {
            std::printf("below the target ratio %.1f\n", options.minRatio);
            status = 1;
        }
    }

    // 2. One script step.
    model::TestStep script;
    script.id = "script";
    script.name = "Script";
    script.type = model::StepType::Script;
    script.script = "return steps['Script'] ? 1 : 2;";
    // Passing the script runner sets runScript, which the REST context above does without.
    testing::RunContext scriptContext = benchContext(benchProject(url, {script}), bridge, &scripts);
    (void)co_await caseRate(scriptContext, 20);  // starts the sandbox process
    const int scriptRuns = 500;
    const double scriptRate = co_await caseRate(scriptContext, scriptRuns);
    // Converts runs per second to microseconds per run: 2000 per second print as 500 µs. The time
    // covers the whole case run around the step. A failed run only leaves this line out.
    if (scriptRate > 0) std::printf("script step: %.0f µs per step (%d runs)\n", 1e6 / scriptRate, scriptRuns);

    // 3. One JSONPath assertion on a 1 MB answer.
    model::Exchange exchange;
    // The response is optional and has to be set before its members can be filled in.
    exchange.response = host::HttpResponse{};
    exchange.response->status = 200;
    exchange.response->body = bigJson();
    model::Assertion match;
    match.type = model::AssertionType::JsonPath;
    match.name = "name";
    match.path = "$.items[500].name";
    match.expected = "item 500";
    const int checks = 50;
    QElapsedTimer timer;
    timer.start();
    // A failing check ends the bench with status 1, so the printed time covers only passed checks.
    // It is an average over all 50, not a median.
    for (int i = 0; i < checks; ++i) {
        const testing::AssertionResult result = testing::evaluateAssertion(match, exchange, std::nullopt);
        if (result.status != testing::CheckStatus::Passed) {
            std::cerr << "JSONPath assertion failed: " << result.message << '\n';
            co_return 1;
        }
    }
    std::printf("JSONPath assertion on a %.1f MB answer: %.2f ms per check\n",
                static_cast<double>(exchange.response->body.size()) / 1e6,
                static_cast<double>(timer.nsecsElapsed()) / 1e6 / checks);
    co_return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    // Starts the bench from within the event loop. It can finish without suspending, for instance
    // when nginx does not start, and app.exit has no effect before app.exec is running.
    QTimer::singleShot(0, &app, [&] {
        // Hands the task's result to app.exit once it completes, which ends the event loop and
        // makes exec return that code.
        QCoro::connect(runBench(options), &app, [&](int code) { app.exit(code); });
    });
    return app.exec();
}
