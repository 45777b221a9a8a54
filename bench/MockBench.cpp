// The mock listener under load: one mock operation with a static 1 KB answer served by
// `quillmar-cli mock`, against nginx and Mockoon (npm @mockoon/cli, installed by scripts/peers)
// answering the same bytes, all measured with wrk -t1 -c10 -dNs in the same run. Prints requests/s
// of each and the ratios (ours / nginx, ours / Mockoon).
//
//   build/dev/bench/quillmar_mock_bench [--seconds N] [--min-ratio R] [--min-mockoon-ratio R]
//
// With --soak N the mocks store and the listener run in this process under wrk -t1 -c50 for N
// seconds (default 60): resident memory is sampled every second and must not grow by 10 MB or
// more after the first 10 seconds, the request log must hold exactly its 200 newest entries, and
// the main thread (where the window would run, and where the store answers) must never go 100 ms
// without turning its event loop.

#include "TickGaps.h"
#include "model/HeadlessDialogs.h"
#include "host/NativeHost.h"
#include "mock/Mocks.h"
#include "model/ProjectFile.h"
#include "model/ProjectRecords.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"
#include "testing/ScriptRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// 1024 letters and digits: the same bytes from both servers, safe inside nginx's quotes.
std::string answerBody() {
    std::string body;
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The 36-character alphabet fits 28 times into 1008 bytes, and the last 16 bytes run from a to
    // p, so the body is the same on every run and has no quote or line break.
    for (std::size_t i = 0; i < 1024; ++i) body.push_back(alphabet[i % alphabet.size()]);
    return body;
}

// Returns a loopback port that was free at the time of the call, or 0 when bind or getsockname
// fails. The kernel picks the number; the probing socket is closed again before returning so that
// the server under test can bind the port itself.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialising leaves sin_port at 0, which makes bind choose an ephemeral port.
    // getsockname below then reads the chosen number back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Polls by connecting, because a started process may still need time before it listens. The
// default of 100 attempts with 50 ms pauses gives a server about 5 s; 600 attempts give it about
// 30 s.
bool waitForListener(int port, int attempts = 100) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Every attempt gets a fresh socket, since one whose connect has failed cannot portably be
        // used for another try.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Succeeds when the whole content was accepted, so a short write counts as failure. The file is
// closed on return, which lets a child process started afterwards read it complete.
bool writeFile(const QString& path, const std::string& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

// Builds a project with one mock service, one REST operation and one response. Callers write it
// out as a project file, since both modes load the mock from disk. A port of 0 is passed by the
// soak run, which takes the real port from the result of starting the mock.
quillmar::model::Project benchProject(int port, const std::string& body) {
    using namespace quillmar::model;
    Project project = newProject("Mock bench");
    MockService mock;
    mock.id = newId();
    mock.name = "Bench";
    mock.port = port;
    MockOperation operation;
    operation.id = newId();
    operation.name = "static";
    operation.kind = MockKind::Rest;
    operation.path = "*";
    MockResponseDef response;
    response.id = newId();
    response.name = "kilobyte";
    response.mediaType = "text/plain";
    response.body = body;
    operation.responses.push_back(response);
    mock.operations.push_back(operation);
    project.mockServices.push_back(mock);
    return project;
}

// With 60 seconds and 50 connections this gives -t1 -c50 -d60s and the URL. The single thread is
// fixed, so the modes differ in connections and duration alone.
QStringList wrkArguments(const std::string& url, int seconds, int connections) {
    return {QStringLiteral("-t1"), QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds),
            QString::fromStdString(url)};
}

// Requests/s of wrk's output; 0 (with the output on stderr) when it failed or saw other statuses.
double wrkRate(const QString& out, const std::string& url) {
    // Picks the number from wrk's summary: "Requests/sec:  51234.56" yields 51234.56. wrk prints
    // its Non-2xx line when some answers had other statuses, and such a run is rejected because
    // quick error pages would otherwise pass as throughput.
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (!rate.hasMatch() || out.contains(QStringLiteral("Non-2xx"))) {
        std::cerr << "wrk failed against " << url << ":\n" << out.toStdString() << '\n';
        return 0;
    }
    return rate.captured(1).toDouble();
}

// Blocks the calling thread for up to ten minutes, which suits servers living in other processes.
// The soak run must not use this overload, as its store answers on the main thread. If wrk cannot
// start, the output is empty and the rate becomes 0.
double wrkRate(const std::string& url, int seconds) {
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), wrkArguments(url, seconds, 10));
    wrk.waitForFinished(600'000);
    return wrkRate(QString::fromUtf8(wrk.readAllStandardOutput()), url);
}

// Mockoon serving the body at /item, or nothing (with the reason printed) when it is not installed.
const QString kPeers = QStringLiteral(QUILLMAR_PEERS_DIR);
// Node script that prints a Mockoon environment as JSON. Under node -e there is no script path in
// process.argv, so the extra arguments start at index 1: the packages directory, the body, then
// the port. Templating is switched off so that the body is sent as it stands.
const char* const kMockoonEnvironment = R"(
const c = require(process.argv[1] + '/@mockoon/commons');
const env = c.BuildEnvironment({ hasDefaultRoute: false, hasContentTypeHeader: false, hasCorsHeaders: false,
                                 port: Number(process.argv[3]) });
const route = c.BuildHTTPRoute(true, { endpoint: 'item', body: process.argv[2] });
route.responses[0].headers = [{ key: 'Content-Type', value: 'text/plain' }];
route.responses[0].disableTemplating = true;
env.cors = false;
env.routes = [route];
env.rootChildren = [{ type: 'route', uuid: route.uuid }];
console.log(JSON.stringify(env));
)";

// False means that the comparison is skipped, not that the benchmark failed; the caller goes on
// with nginx alone. The process object and the directory belong to the caller and have to outlive
// the measurement, since the running server is started from the JSON file written here.
bool startMockoon(QProcess& mockoon, const QTemporaryDir& directory, const std::string& body, int port) {
    const QString cli = kPeers + QStringLiteral("/@mockoon/cli/bin/run.js");
    if (!QFileInfo::exists(cli)) {
        std::cout << "Mockoon: skipped, @mockoon/cli is not installed (scripts/peers installs it)\n";
        return false;
    }
    QProcess build;
    build.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kMockoonEnvironment), kPeers,
                                         QString::fromStdString(body), QString::number(port)});
    build.waitForFinished(60'000);
    const QString data = directory.filePath(QStringLiteral("mockoon.json"));
    // The exit code is tested first, so the output of a failed script is not written as an
    // environment file.
    if (build.exitCode() != 0 || !writeFile(data, build.readAllStandardOutput().toStdString())) {
        std::cout << "Mockoon: skipped, its environment could not be built: "
                  << build.readAllStandardError().toStdString() << '\n';
        return false;
    }
    mockoon.setStandardOutputFile(QProcess::nullDevice());  // one log line per request
    mockoon.setStandardErrorFile(QProcess::nullDevice());
    mockoon.start(QStringLiteral("node"), {cli, QStringLiteral("start"), QStringLiteral("-d"), data,
                                           QStringLiteral("--disable-log-to-file"), QStringLiteral("--disable-admin-api")});
    // Waiting for the process is not enough, because node has to load the CLI before it listens.
    // It therefore gets 600 attempts, six times the default.
    if (!mockoon.waitForStarted() || !waitForListener(port, 600)) {
        std::cout << "Mockoon: skipped, it did not start\n";
        return false;
    }
    return true;
}

// --- soak run ---

long residentKilobytes() {
    // The kernel's VmRSS line is given in kB, so "VmRSS:   51200 kB" returns 51200. An unreadable
    // file or a missing line returns 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(QString::fromUtf8(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : 0;
}

// Lets plain code wait for a coroutine by running a nested event loop until the task has delivered
// its value. The locals captured by reference stay alive because this frame does not return before
// then. The optional is empty if the loop is ended from elsewhere first.
template <typename T>
std::optional<T> runUntilDone(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<> running = body();
    // QCoro tasks start running at once, so the result may already be there. The quit call has
    // then come before exec and has no effect, and entering the loop would wait forever.
    if (!result) loop.exec();
    return result;
}

// Runs store, listener and sampling in this process and drives them with an external wrk. The
// order matters: open the project, start the mock, sample under load, let late answers settle,
// stop the mock, then judge. Returns 0 when all four conditions at the end hold, otherwise 1.
int soak(int seconds, const std::string& body) {
    using namespace quillmar;
    QTemporaryDir directory;
    const QString projectFile = directory.filePath(QStringLiteral("soak.yaml"));
    if (!writeFile(projectFile, model::writeProject(benchProject(0, body)))) return 1;
    auto host = host::NativeHost::create();
    if (!host) {
        std::cerr << host.error() << '\n';
        return 1;
    }
    model::HostBridge bridge(**host);
    model::HeadlessDialogs dialogs(&std::cerr);  // nothing may ask during a measurement
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    // Each of these objects is handed some of those declared above it. Locals are destroyed in
    // reverse order, so the mocks go before the workspace and the workspace before the bridge;
    // keep that order when adding one.
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);
    testing::ScriptRunner scripts;
    mock::Mocks mocks(workspace, bridge, dialogs, scripts.function());
    const auto opened = runUntilDone(workspace.openProject(projectFile.toStdString()));
    // There are two layers to test: the outer optional is empty when the loop ended early, the
    // inner value tells whether opening worked. The port below is unpacked the same way, hence its
    // double dereference.
    if (!opened || !*opened || workspace.entries().empty()) return 1;
    const std::string mockId = workspace.entries().front()->project.mockServices.front().id;
    const auto port = runUntilDone(mocks.start(mockId));
    if (!port || !*port) return 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(**port) + "/item";

    // The position in this vector serves as the clock: index 0 is the idle process and index 10 is
    // about ten seconds into the load.
    std::vector<long> samples{residentKilobytes()};  // one a second, the first before the load
    QProcess wrk;
    QEventLoop loop;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&samples] { samples.push_back(residentKilobytes()); });
    // Ticks on the main thread: their longest pause is the longest the window would have been frozen.
    bench::TickGaps gaps(5);
    // Connected before wrk starts, so that its exit cannot be missed; this signal is what ends the
    // measuring loop.
    QObject::connect(&wrk, &QProcess::finished, &loop, &QEventLoop::quit);
    wrk.start(QStringLiteral("wrk"), wrkArguments(url, seconds, 50));
    if (!wrk.waitForStarted()) {
        std::cerr << "wrk did not start (scripts/setup installs it)\n";
        return 1;
    }
    sampler.start(1000);
    gaps.start();
    // The store's answers, the memory samples and the gap ticks all run inside this loop. Blocking
    // work on the main thread here would count as a gap and slow the answers.
    loop.exec();
    gaps.stop();
    sampler.stop();
    const double rate = wrkRate(QString::fromUtf8(wrk.readAllStandardOutput()), url);
    // Answers still in flight when wrk stopped are logged once the loop turns again.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    // runUntilDone stores a value in an optional, so stopping is wrapped in a task that returns
    // one. The lambda object lives until the end of this statement, which keeps its captures valid
    // while the coroutine runs.
    runUntilDone([&]() -> QCoro::Task<bool> {
        co_await mocks.stop(mockId);
        co_return true;
    }());

    // Falls back to the last sample when wrk ended early; the vector holds at least the first
    // sample, so the subtraction cannot wrap around.
    const std::size_t warm = std::min<std::size_t>(10, samples.size() - 1);
    const long baseline = samples[warm];
    // Starting from the baseline keeps the growth at zero or above. With 51200 kB at ten seconds
    // and a later peak of 56320 kB the growth is 5.0 MB, which passes.
    long highest = baseline;
    for (std::size_t i = warm; i < samples.size(); ++i) highest = std::max(highest, samples[i]);
    const double growthMb = static_cast<double>(highest - baseline) / 1024.0;
    const std::size_t logged = mocks.log(mockId).size();
    std::printf("soak: wrk -t1 -c50 -d%ds against the mocks store in this process: %.0f requests/s\n", seconds, rate);
    std::printf("resident memory: %.1f MB before the load, %.1f MB at 10 s, highest after 10 s %.1f MB, growth %.1f MB\n",
                static_cast<double>(samples.front()) / 1024.0, static_cast<double>(baseline) / 1024.0,
                static_cast<double>(highest) / 1024.0, growthMb);
    std::printf("request log entries kept: %zu (limit %zu)\n", logged, mock::Mocks::kLogLimit);
    std::printf("longest event-loop gap of the main thread during the load: %.0f ms (target < 100)\n", gaps.longest);
    // The log has to equal the limit exactly: more would mean that old entries are kept, fewer
    // that the load did not fill it. A failed wrk run arrives here as a rate of 0.
    const bool ok = rate > 0 && growthMb < 10.0 && logged == mock::Mocks::kLogLimit && gaps.longest < 100;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    double minRatio = 0;
    double minMockoonRatio = 0;
    int soakSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // An argument beginning with a dash is not taken as a value, so "--soak --seconds 5" soaks
        // for the default 60 seconds.
        const bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
        if (flag == "--soak") {
            // At least 11 seconds, because growth is measured from the tenth second on: "--soak 5"
            // runs for 11.
            soakSeconds = hasValue ? std::max(11, std::atoi(argv[++i])) : 60;
            continue;
        }
        if (!hasValue) continue;
        // atoi gives 0 for text that is not a number, which the lower bound turns into 1 second.
        if (flag == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
        if (flag == "--min-ratio") minRatio = std::atof(argv[i + 1]);
        if (flag == "--min-mockoon-ratio") minMockoonRatio = std::atof(argv[i + 1]);
        ++i;
    }
    const std::string body = answerBody();
    if (soakSeconds > 0) return soak(soakSeconds, body);
    QTemporaryDir directory;

    // The port has to be known before the server starts, as it is written into the project file
    // that the child process reads.
    const int mockPort = unusedPort();
    const QString projectFile = directory.filePath(QStringLiteral("bench.yaml"));
    if (!writeFile(projectFile, quillmar::model::writeProject(benchProject(mockPort, body)))) return 1;
    QProcess mock;
    // The per-request log lines go nowhere: an unread pipe would fill up and hold the server.
    mock.setStandardOutputFile(QProcess::nullDevice());
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start(QStringLiteral(QUILLMAR_CLI_PATH), {QStringLiteral("mock"), projectFile, QStringLiteral("--lang"),
                                                   QStringLiteral("en")});
    if (!mock.waitForStarted() || !waitForListener(mockPort)) {
        std::cerr << "quillmar-cli mock did not start\n";
        return 1;
    }

    const int nginxPort = unusedPort();
    QDir().mkpath(directory.filePath(QStringLiteral("tmp")));
    // "daemon off" keeps nginx as the direct child, so that terminate reaches it. The high
    // keepalive_requests stops nginx from closing busy connections, which would add reconnects to
    // the measurement. Its paths lie in the temporary directory, so no system directory has to be
    // writable.
    const std::string config = "worker_processes 1;\ndaemon off;\npid " + directory.path().toStdString() +
                               "/nginx.pid;\nerror_log " + directory.path().toStdString() +
                               "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
                               "  client_body_temp_path " + directory.path().toStdString() + "/tmp;\n"
                               "  keepalive_requests 1000000;\n  server {\n    listen 127.0.0.1:" +
                               std::to_string(nginxPort) + ";\n    location / {\n      default_type text/plain;\n"
                               "      return 200 '" + body + "';\n    }\n  }\n}\n";
    const QString configFile = directory.filePath(QStringLiteral("nginx.conf"));
    if (!writeFile(configFile, config)) return 1;
    QProcess nginx;
    nginx.start(QStringLiteral("/usr/sbin/nginx"), {QStringLiteral("-p"), directory.path(), QStringLiteral("-c"), configFile});
    if (!nginx.waitForStarted() || !waitForListener(nginxPort)) {
        std::cerr << "nginx did not start (scripts/setup installs it)\n";
        return 1;
    }

    const int mockoonPort = unusedPort();
    QProcess mockoon;
    const bool withMockoon = startMockoon(mockoon, directory, body, mockoonPort);

    // The servers are loaded one after another while the others idle, so that they do not compete
    // for the processor under load.
    const double ours = wrkRate("http://127.0.0.1:" + std::to_string(mockPort) + "/item", seconds);
    const double reference = wrkRate("http://127.0.0.1:" + std::to_string(nginxPort) + "/item", seconds);
    // A rate of 0 stands for both a skipped and a failed Mockoon; withMockoon tells them apart
    // further down.
    const double mockoonRate =
        withMockoon ? wrkRate("http://127.0.0.1:" + std::to_string(mockoonPort) + "/item", seconds) : 0;
    nginx.terminate();
    mock.terminate();
    nginx.waitForFinished();
    if (withMockoon) {
        mockoon.terminate();
        if (!mockoon.waitForFinished(5000)) mockoon.kill();
    }
    // The exit code is meaningful only after the process has ended, so the wait comes first. The
    // mock has to answer the termination request with exit status 0.
    const bool cleanStop = mock.waitForFinished() && mock.exitCode() == 0;
    // Checked after the servers were told to stop, and before the division, which needs a
    // reference above zero.
    if (ours <= 0 || reference <= 0) return 1;
    const double ratio = ours / reference;
    std::printf("quillmar-cli mock, 1 KB answer, wrk -t1 -c10 -d%ds: %.0f requests/s\n", seconds, ours);
    std::printf("nginx, the same bytes:                                %.0f requests/s\n", reference);
    std::printf("ratio (mock / nginx): %.2f\n", ratio);
    bool mockoonOk = true;
    if (withMockoon && mockoonRate > 0) {
        std::printf("Mockoon (@mockoon/cli), the same bytes:               %.0f requests/s\n", mockoonRate);
        std::printf("ratio (mock / Mockoon): %.1f\n", ours / mockoonRate);
        // At 40000 requests/s against 8000 the ratio is 5.0, which meets a minimum of 4. The
        // default minimum of 0 accepts any measured ratio.
        mockoonOk = ours / mockoonRate >= minMockoonRatio;
    } else if (withMockoon) {
        // Mockoon was running but gave no usable rate, which fails the benchmark, whereas a
        // skipped Mockoon leaves the result to nginx.
        mockoonOk = false;
    }
    if (!cleanStop) {
        std::cerr << "quillmar-cli mock did not stop cleanly\n";
        return 1;
    }
    return ratio >= minRatio && mockoonOk ? 0 : 1;
}
