// A load test of 50 users running one REST GET with a status assertion for 10 seconds against a
// local nginx, and in the same run wrk -t1 -c50 and artillery with 50 virtual users on the same
// URL; prints the rates, the ratios and our peak resident memory. Ours and wrk alternate for a few
// rounds (wrk's rate on a shared 2-core machine varies by a third from run to run); the median of
// the rounds' ratios is the figure.
//
//   quillmar_load_bench [--seconds N] [--users N] [--rounds K] [--worker-threads N] [--without-artillery]
//
// artillery is installed with npm into /tmp/quillmar-artillery (--ignore-scripts) on first use;
// without npm or its registry that comparison is skipped with a message.

#include "NginxBench.h"
#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "testing/LoadRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace quillmar;

namespace {

// An artillery already present in kArtilleryDir is used as it is, so a changed version here takes
// effect only once that directory is gone.
constexpr const char* kArtilleryPackage = "artillery@2.0.34";
constexpr const char* kArtilleryDir = "/tmp/quillmar-artillery";

// What the command line can change; parseOptions keeps seconds, users and rounds at 1 or more,
// which the divisions and medians below depend on.
struct Options {
    int seconds = 10;
    int users = 50;
    bool withArtillery = true;
    int workerThreads = 0;  // 0: the load runner's default, one per processor core
    int rounds = 3;
};

// Unknown flags are passed over, and values below the minimum are raised to it: `--users 0` runs
// one user. A value that does not start with a number makes std::stoi throw.
Options parseOptions(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--without-artillery") options.withArtillery = false;
        // The flags below take a value, which the last argument cannot have; it is ignored instead
        // of reading past argv.
        if (i + 1 >= argc) continue;
        if (flag == "--seconds") options.seconds = std::max(1, std::stoi(argv[++i]));
        else if (flag == "--users") options.users = std::max(1, std::stoi(argv[++i]));
        else if (flag == "--rounds") options.rounds = std::max(1, std::stoi(argv[++i]));
        else if (flag == "--worker-threads") options.workerThreads = std::max(0, std::stoi(argv[++i]));
    }
    return options;
}

// Peak resident memory of this process in MB (VmHWM), 0 when unknown.
double peakResidentMb() {
    // VmHWM is the high-water mark of the whole process and does not fall between rounds, so a
    // later round shows at least the figure of an earlier one. The line is in kB: "VmHWM:   204800
    // kB" gives 200 MB, as std::stod skips the leading blanks and stops at the unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One suite with one case of one GET step that expects status 200. The ids "suite" and "case" are
// the ones benchmark() names in its LoadTarget, so they have to change together. The load test
// itself is not stored here; benchmark() passes it separately.
model::Project benchProject(const std::string& url) {
    model::Project project = model::newProject("Load bench");
    model::TestStep step;
    step.id = "get";
    step.name = "Get";
    step.type = model::StepType::RestRequest;
    step.method = model::HttpMethod::Get;
    model::RestRequest request;
    request.id = step.id;
    request.name = step.name;
    request.endpoint = url;
    step.request = request;
    model::Assertion status;
    status.type = model::AssertionType::HttpStatus;
    status.name = "Status";
    status.codes = "200";
    step.assertions = {status};
    model::TestCase testCase;
    testCase.id = "case";
    testCase.name = "Case";
    testCase.steps = {step};
    project.testSuites.push_back({"suite", "Suite", false, {}, {testCase}});
    return project;
}

// Requests per second as wrk reports them, or 0 when its output has no such line, which is also
// what happens when wrk cannot be started. Callers treat 0 as "no figure" and not as a rate.
double wrkRate(const std::string& url, int users, int seconds) {
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t1"), QStringLiteral("-c%1").arg(users),
                                      QStringLiteral("-d%1s").arg(seconds), QString::fromStdString(url)});
    // The explicit limit of ten minutes matters because QProcess stops waiting after 30 seconds by
    // default, less than a long --seconds run needs.
    wrk.waitForFinished(600'000);
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (!rate.hasMatch()) {
        std::cerr << "could not read wrk's output:\n" << out.toStdString() << '\n';
        return 0;
    }
    return rate.captured(1).toDouble();
}

// The artillery command, installed on first use; empty (after saying why) when unavailable.
QString artilleryCommand() {
    const QString command = QStringLiteral("%1/node_modules/.bin/artillery").arg(QString::fromUtf8(kArtilleryDir));
    // A finished installation is reused without starting npm, so only the first run needs the
    // registry.
    if (QFile::exists(command)) return command;
    std::printf("installing %s into %s ...\n", kArtilleryPackage, kArtilleryDir);
    std::fflush(stdout);
    QDir().mkpath(QString::fromUtf8(kArtilleryDir));
    QProcess npm;
    npm.start(QStringLiteral("npm"), {QStringLiteral("install"), QStringLiteral("--prefix"),
                                      QString::fromUtf8(kArtilleryDir), QStringLiteral("--ignore-scripts"),
                                      QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                                      QStringLiteral("--loglevel=error"), QString::fromUtf8(kArtilleryPackage)});
    // The checks run in this order because each needs the one before: started, ended within 15
    // minutes, exit code 0. The last one catches an npm that reports success without having put
    // the command in place.
    if (!npm.waitForStarted() || !npm.waitForFinished(900'000) || npm.exitCode() != 0 || !QFile::exists(command)) {
        std::printf("artillery: skipped, npm could not install it (registry unreachable?): %s\n",
                    npm.readAllStandardError().trimmed().toStdString().c_str());
        return {};
    }
    return command;
}

// artillery with `users` virtual users arriving at once, each looping GET url; requests per
// second between its first and last measurement, 0 on failure.
double artilleryRate(const QString& command, const std::string& url, int users, int seconds) {
    QTemporaryDir directory;
    const QString script = directory.filePath(QStringLiteral("load.yml"));
    const QString report = directory.filePath(QStringLiteral("report.json"));
    // About 3,000 requests per second is artillery's pace here; the loop count aims at `seconds`.
    const int loops = std::max(10, 3000 * seconds / users);
    QFile out(script);
    if (!out.open(QIODevice::WriteOnly)) return 0;
    // %3 is the loop count per user: 50 users for 10 seconds gives 3000 * 10 / 50 = 600 loops,
    // 30,000 requests in all. With 5,000 users and 1 second the division yields 0, and the floor
    // of 10 applies. The time is therefore a target; a slower artillery simply runs longer.
    out.write(QStringLiteral("config:\n"
                             "  target: \"%1\"\n"
                             "  phases:\n"
                             "    - duration: 1\n"
                             "      arrivalCount: %2\n"
                             "scenarios:\n"
                             "  - flow:\n"
                             "      - loop:\n"
                             "          - get:\n"
                             "              url: \"/\"\n"
                             "        count: %3\n")
                  .arg(QString::fromStdString(url))
                  .arg(users)
                  .arg(loops)
                  .toUtf8());
    // Closing flushes the script to disk before artillery, a separate process, opens it.
    out.close();
    QProcess artillery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ARTILLERY_DISABLE_TELEMETRY"), QStringLiteral("true"));
    artillery.setProcessEnvironment(environment);
    artillery.start(command, {QStringLiteral("run"), QStringLiteral("--output"), report, script});
    if (!artillery.waitForStarted() || !artillery.waitForFinished(600'000) || artillery.exitCode() != 0) {
        std::cerr << "artillery failed: " << artillery.readAllStandardError().toStdString() << '\n';
        return 0;
    }
    QFile in(report);
    if (!in.open(QIODevice::ReadOnly)) return 0;
    // With exceptions turned off, a broken report comes back as a discarded value, which is tested
    // next, instead of throwing out of the benchmark.
    const auto json = nlohmann::json::parse(in.readAll().toStdString(), nullptr, false);
    if (json.is_discarded()) return 0;
    const auto& aggregate = json["aggregate"];
    const double requests = aggregate["counters"].value("http.requests", 0.0);
    // The rate uses the report's own timestamps, in milliseconds, so artillery's start-up and
    // shutdown do not count: 30,000 requests between 2,000 and 12,000 give 3,000 per second.
    const double first = aggregate.value("firstMetricAt", 0.0);
    const double last = aggregate.value("lastMetricAt", 0.0);
    // Also keeps the division below from meeting a span of zero, as when there is a single
    // measurement.
    if (requests <= 0 || last <= first) return 0;
    return requests / ((last - first) / 1000.0);
}

// Runs the rounds one after the other on the same nginx and the same host, then artillery once,
// and yields the exit code. The options come by value because the coroutine outlives the call that
// starts it and reads them after suspending.
QCoro::Task<int> benchmark(Options options) {
    bench::Nginx nginx;
    if (!nginx.start()) co_return 1;
    const std::string url = nginx.url();

    auto created = host::NativeHost::create();
    if (!created) {
        std::cerr << created.error() << '\n';
        co_return 1;
    }
    // Declared before the bridge and the dependencies built from it, so it is destroyed after
    // them.
    std::unique_ptr<host::NativeHost> nativeHost = std::move(*created);
    model::HostBridge bridge(*nativeHost);
    model::SendDependencies send = model::standardDependencies(bridge);
    testing::RunDeps deps;
    deps.http = send.http;
    deps.expandAll = send.expandAll;
    deps.threadHttp = testing::threadHttpFor(*nativeHost);
    model::LoadTest loadTest;
    loadTest.id = "load";
    loadTest.threads = options.users;
    // The limit counts seconds here, the same number wrk and artillery are given, so that all of
    // them run for about as long.
    loadTest.limitType = model::LimitType::Time;
    loadTest.limit = options.seconds;
    testing::LoadTarget target{testing::projectCopy(benchProject(url)), "suite", "case"};
    testing::LoadOptions loadOptions;
    loadOptions.intervalMs = 1000;
    loadOptions.workerThreads = options.workerThreads;
    // Holds only rounds in which wrk gave a figure, while rates holds every round; the two can
    // differ in length, so each median uses its own size.
    std::vector<double> ratios;
    std::vector<double> rates;
    for (int round = 1; round <= options.rounds; ++round) {
        const testing::LoadStats stats =
            (co_await testing::measureLoadTest(loadTest, target, deps, std::make_shared<testing::CancelSignal>(),
                                               nullptr, loadOptions))
                .stats;
        const double memory = peakResidentMb();
        // Failed runs may end sooner than good ones and would distort the rate, so a single one
        // ends the benchmark before the round is recorded.
        if (stats.runs == 0 || stats.failedRuns > 0) {
            std::cerr << "the load test failed: " << stats.failedRuns << " of " << stats.runs << " runs failed\n";
            co_return 1;
        }
        const double wrk = wrkRate(url, options.users, options.seconds);
        std::printf("round %d: quillmar %d users, %lld runs in %.1f s, %.0f runs/s (p90 %lld ms), peak resident "
                    "memory %.0f MB (target < 300 MB); wrk -t1 -c%d: %.0f requests/s; ratio %.2f\n",
                    round, options.users, static_cast<long long>(stats.runs), static_cast<double>(stats.elapsedMs) / 1000,
                    stats.tps, static_cast<long long>(stats.steps.front().p90), memory, options.users, wrk,
                    wrk > 0 ? stats.tps / wrk : 0.0);
        std::fflush(stdout);
        if (wrk > 0) ratios.push_back(stats.tps / wrk);
        rates.push_back(stats.tps);
    }
    std::sort(rates.begin(), rates.end());
    // With an even number of rounds this is the upper of the two middle values: of 4 sorted rates,
    // the third.
    const double tps = rates[rates.size() / 2];  // the median round's rate, for artillery
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("median ratio (quillmar / wrk) over %zu rounds: %.2f (target >= 0.5)\n", ratios.size(),
                    ratios[ratios.size() / 2]);
    }
    std::fflush(stdout);
    if (options.withArtillery) {
        const QString command = artilleryCommand();
        if (!command.isEmpty()) {
            const double artillery = artilleryRate(command, url, options.users, options.seconds);
            if (artillery > 0) {
                std::printf("artillery, %d virtual users: %.0f requests/s; ratio (quillmar / artillery): %.1f "
                            "(target >= 10)\n",
                            options.users, artillery, tps / artillery);
            }
        }
    }
    // The targets in the printed lines are for the reader only: a missed one, or a skipped
    // artillery, still ends with 0.
    co_return 0;
}

}  // namespace

// The benchmark's exit code becomes the program's. It starts at 1, so leaving the loop without a
// result counts as a failure.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    int code = 1;
    // Starts the benchmark from inside the running event loop. If nginx fails to start, the
    // coroutine ends almost at once, and a quit() issued before exec() would be lost and leave the
    // program hanging.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(benchmark(options), &app, [&](int result) {
            code = result;
            app.quit();
        });
    });
    app.exec();
    return code;
}
