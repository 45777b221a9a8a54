// How responsive the window stays while the load-test view shows a run live: 500 virtual users
// (no ramp-up, no pause) run a case of two REST requests against a local nginx for a few seconds,
// on the offscreen platform. A 10 ms timer ticks meanwhile; the longest pause between its ticks is
// how long the window could not react. Goal: under 100 ms while the view shows the run.
//
// Reference measured in the same run: the same load test while the window shows the welcome page
// (the runs' own cost on the event loop, without the view). Rounds alternate between the two; the
// medians and their ratio are printed, with the runs achieved per second.
//
//   quillmar_load_view_bench [--users N] [--seconds S] [--rounds K]

#include "TickGaps.h"
#include "model/HeadlessDialogs.h"
#include "host/NativeHost.h"
#include "mock/Mocks.h"
#include "testing/ScriptRunner.h"
#include "model/Collections.h"
#include "model/ProjectFile.h"
#include "model/ViewStore.h"
#include "soap/SoapWorkspace.h"
#include "testing/TestsStore.h"
#include "ui/load/LoadTestView.h"
#include "ui/shell/MainWindow.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace quillmar;
using bench::TickGaps;

namespace {

// Compared with the median of the rounds that show the view; the exit status depends on it.
constexpr double kGoalMs = 100.0;


// Binds to port 0 so that the system chooses a free port, then asks getsockname which one it was.
// Closing the socket gives the port up again for nginx to bind. Returns 0 when either call fails.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

// Tells whether something accepts connections on the port, by making one and closing it at once.
// Server::start uses it because a started nginx process is not yet one that listens.
bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// nginx with room for every user's connection (the shared benchmark configuration allows 256).
class Server {
public:
    // Writes the configuration, starts nginx and polls until it accepts a connection: 100 tries 50
    // ms apart, so about 5 seconds at most. "daemon off" keeps nginx in the foreground as the
    // direct child of m_process; otherwise the started process would exit and the destructor would
    // have nothing to stop.
    bool start() {
        m_port = unusedPort();
        const QString dir = m_directory.path();
        const QString config = QStringLiteral(
                                   "worker_processes 1; daemon off; pid %1/nginx.pid; error_log %1/error.log;\n"
                                   "events { worker_connections 4096; }\n"
                                   "http { access_log off; client_body_temp_path %1/tmp; proxy_temp_path %1/tmp;\n"
                                   "  fastcgi_temp_path %1/tmp; uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
                                   "  keepalive_requests 1000000;\n"
                                   "  server { listen 127.0.0.1:%2;\n"
                                   "    location /fail { return 503 'busy'; }\n"
                                   "    location / { default_type application/json; return 200 '{\"ok\":true}'; } } }\n")
                                   .arg(dir)
                                   .arg(m_port);
        QFile file(dir + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(config.toUtf8());
        file.close();
        m_process.start(QStringLiteral("nginx"), {QStringLiteral("-p"), dir, QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf")});
        if (!m_process.waitForStarted(5000)) return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (listening(m_port)) return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Asks nginx to end and kills it only after 3 seconds without success. This happens before the
    // members go, so the temporary directory with its pid file and logs is still there while nginx
    // shuts down.
    ~Server() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) m_process.kill();
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    int m_port = 0;
};


// A GET step that passes when the response status is among `codes`. The id also serves as the name
// of the step and as the id and name of its request, so it must be unique within the case.
model::TestStep restStep(const std::string& id, const std::string& url, const std::string& codes) {
    model::TestStep step;
    step.id = id;
    step.name = id;
    step.type = model::StepType::RestRequest;
    step.method = model::HttpMethod::Get;
    model::RestRequest request;
    request.id = id;
    request.name = id;
    request.endpoint = url;
    step.request = request;
    model::Assertion status;
    status.type = model::AssertionType::HttpStatus;
    status.name = "Status";
    status.codes = codes;
    step.assertions = {status};
    return step;
}

// Takes a copy, so the caller's order is kept. The list must not be empty, which the minimum of
// one round guarantees. For an even count it returns the upper middle value: 20 for {10, 20}.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The result of one load run, with or without the view; measure() fills it.
struct Round {
    double gapMs = 0;
    double runsPerSecond = 0;
    std::int64_t users = 0;  // most users active at once
};

}  // namespace

int main(int argc, char* argv[]) {
    // Qt reads the platform when the QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int users = 500;
    int seconds = 5;
    int rounds = 3;
    // Arguments are read as pairs of flag and value, and a flag at the end without a value is
    // ignored. Text that is no number becomes 0 through atoi and is then raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--users") == 0) users = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }

    model::Project project = model::newProject("Bench");
    model::TestCase testCase;
    testCase.id = "case";
    testCase.name = "Case";
    testCase.abortOnError = false;
    // The second request fails its assertion: failed runs are drawn too.
    testCase.steps = {restStep("Get", server.url("/"), "200"), restStep("Busy", server.url("/fail"), "200")};
    // The id "load" is what measure() selects, starts and asks statistics for.
    model::LoadTest load;
    load.id = "load";
    load.name = "Load";
    load.threads = users;
    load.limitType = model::LimitType::Time;
    load.limit = seconds;
    testCase.loadTests = {load};
    project.testSuites.push_back({"suite", "Suite", false, {}, {testCase}});
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("bench.quillmar.yaml")).toStdString();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before openProject reads it.
    std::ofstream(path, std::ios::binary) << model::writeProject(project);

    // From here on each object is built from earlier ones, and the window comes last. Destruction
    // runs backwards, so the window goes before the stores it shows; keep that order when adding a
    // service.
    auto host = host::NativeHost::create();
    if (!host) return 1;
    model::HostBridge bridge(**host);
    model::HeadlessDialogs dialogs(&std::cerr);  // nothing may ask during a measurement
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);
    soap::SoapWorkspace soap(workspace, bridge);
    model::Collections collections(workspace);
    model::ViewStore view(workspace, settings);
    testing::ScriptRunner scripts;
    mock::Mocks mocks(workspace, bridge, dialogs, scripts.function());
    testing::TestsStore tests(workspace, testing::standardRunDeps(bridge, &soap, nullptr));
    ui::WindowServices services{workspace, soap, collections, view, dialogs, bridge, settings, mocks, {}, {}};
    services.tests = &tests;
    ui::MainWindow window(services);
    window.show();
    bool opened = false;
    auto open = [&]() -> QCoro::Task<> {
        std::optional<std::string> file = path;
        Result<bool> result = co_await workspace.openProject(std::move(file));
        opened = result && *result;
    };
    // Opening is a coroutine that may need the event loop to go on, so main processes events until
    // the project is there. Selecting "load" has no meaning before that.
    QCoro::Task<> opening = open();
    while (!opened) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    TickGaps gaps;
    std::int64_t mostActive = 0;
    // Collects the peak while the run reports its progress; one look at the statistics afterwards
    // would give a single moment, not the maximum.
    QObject::connect(&tests, &testing::TestsStore::loadStatsChanged, &tests, [&](const std::string& id) {
        if (const testing::LoadStats* stats = tests.loadStats(id)) mostActive = std::max(mostActive, stats->activeUsers);
    });
    // Does one load run and measures it. Without the view nothing is selected, which brings up the
    // welcome page; otherwise the load test is selected and its view appears.
    const auto measure = [&](bool withView) {
        workspace.select(withView ? std::optional<std::string>("load") : std::nullopt);
        // The view must be visible exactly when the round asks for it, and it may not exist at all
        // before its first use. A mismatch ends the program, as the figures would be filed under
        // the wrong heading.
        if (withView != (window.findChild<ui::LoadTestView*>() && window.findChild<ui::LoadTestView*>()->isVisible())) {
            std::fprintf(stderr, "the window does not show what the round needs\n");
            std::exit(1);
        }
        // Handles what the selection has queued, such as layout and painting, so that it is not
        // counted as a pause of the run.
        QCoreApplication::processEvents();
        mostActive = 0;
        // Started before runLoad, so a pause caused by launching the users is included. The
        // timer's ticks also come through the loop below, which sleeps until there is an event.
        gaps.start();
        tests.runLoad("load");
        while (tests.running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gaps.stop();
        const testing::LoadStats* stats = tests.loadStats("load");
        Round measured;
        measured.gapMs = gaps.longest;
        // 12,000 runs in 5,000 ms give 2,400 per second; without statistics or elapsed time the
        // rate is 0.
        measured.runsPerSecond = stats && stats->elapsedMs > 0 ? static_cast<double>(stats->runs) * 1000.0 / static_cast<double>(stats->elapsedMs) : 0;
        measured.users = mostActive;
        return measured;
    };

    std::printf("%d users, %d s per run, %d rounds; longest event-loop gap while the load test runs\n", users,
                seconds, rounds);
    std::vector<double> withGaps, withoutGaps, withRates, withoutRates;
    // Both kinds run in every round, so a machine that slows down over time affects the reference
    // as well as the view.
    for (int r = 0; r < rounds; ++r) {
        const Round without = measure(false);
        const Round with = measure(true);
        std::printf("round %d: welcome page %7.1f ms (%6.0f runs/s, %lld users)   load-test view %7.1f ms (%6.0f runs/s, %lld users)\n",
                    r + 1, without.gapMs, without.runsPerSecond, static_cast<long long>(without.users), with.gapMs,
                    with.runsPerSecond, static_cast<long long>(with.users));
        withGaps.push_back(with.gapMs);
        withoutGaps.push_back(without.gapMs);
        withRates.push_back(with.runsPerSecond);
        withoutRates.push_back(without.runsPerSecond);
    }
    const double with = median(withGaps);
    const double without = median(withoutGaps);
    std::printf("median longest gap, welcome page (reference) %7.1f ms at %6.0f runs/s\n", without, median(withoutRates));
    std::printf("median longest gap, load-test view shown     %7.1f ms at %6.0f runs/s  (goal < %.0f ms, %.2f of it; %.2f x the reference)\n",
                with, median(withRates), kGoalMs, with / kGoalMs, without > 0 ? with / without : 0.0);
    // Only the goal decides the exit status: a median of exactly 100 ms fails, and the ratio to
    // the reference is just printed.
    return with < kGoalMs ? 0 : 1;
}
