// Sequential GET requests through the http_request command against a local nginx, compared
// with wrk on one connection in the same run. Prints both rates and their ratio; wrk runs by
// time, so its run is sized from a one-second calibration to about the same number of requests.
//
//   quillmar_http_bench [--requests N] [--rounds K] [--min-ratio R] [--without-wrk]
//
// With --min-ratio the exit status is 1 when the ratio falls below R.

#include "host/NativeHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace quillmar;

namespace {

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

bool waitForListener(int port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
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

struct Options {
    int requests = 20000;
    double minRatio = 0;
    int rounds = 5;
    bool withWrk = true;
};

// Runs wrk on one connection long enough for about the given number of requests.
double wrkRate(const std::string& url, int requests, long long* done) {
    auto run = [&](int seconds) -> std::pair<double, long long> {
        QProcess wrk;
        wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t1"), QStringLiteral("-c1"),
                                          QStringLiteral("-d%1s").arg(seconds), QString::fromStdString(url)});
        wrk.waitForFinished(600'000);
        const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
        const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
        const auto count = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
        if (!rate.hasMatch() || !count.hasMatch()) {
            std::cerr << "could not read wrk's output:\n" << out.toStdString() << '\n';
            return {0, 0};
        }
        return {rate.captured(1).toDouble(), count.captured(1).toLongLong()};
    };
    const auto calibration = run(1);
    if (calibration.first <= 0) return 0;
    const int seconds = std::max(1, static_cast<int>(requests / calibration.first + 0.5));
    const auto measured = run(seconds);
    *done = measured.second;
    return measured.first;
}

QCoro::Task<double> quillmarRate(host::NativeHost& host, std::string url, int requests) {
    host::HttpRequest request{url, "GET", {}, {}, {}, {}};
    // Warm-up: the first request opens the connection that all others reuse.
    for (int i = 0; i < 100; ++i) (void)co_await host.http_request(request);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        Result<host::HttpResponse> response = co_await host.http_request(request);
        if (!response || response->status != 200) {
            std::cerr << "request " << i
                      << " failed: " << (response ? std::to_string(response->status) : response.error())
                      << '\n';
            co_return 0.0;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    co_return requests / elapsed.count();
}

QCoro::Task<int> runBenchmark(Options options) {
    if (QStandardPaths::findExecutable(QStringLiteral("nginx")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/nginx"))) {
        std::cerr << "nginx is not installed (scripts/setup installs it)\n";
        co_return 1;
    }
    QTemporaryDir directory;
    const int port = unusedPort();
    QFile templateFile(QStringLiteral(QUILLMAR_BENCH_DIR "/nginx.conf.in"));
    if (!templateFile.open(QIODevice::ReadOnly)) co_return 1;
    QString config = QString::fromUtf8(templateFile.readAll());
    config.replace(QStringLiteral("@DIR@"), directory.path())
        .replace(QStringLiteral("@PORT@"), QString::number(port));
    QDir(directory.path()).mkdir(QStringLiteral("tmp"));
    QFile configFile(directory.path() + QStringLiteral("/nginx.conf"));
    if (!configFile.open(QIODevice::WriteOnly)) co_return 1;
    configFile.write(config.toUtf8());
    configFile.close();

    QProcess nginx;
    const QString nginxPath = QFile::exists(QStringLiteral("/usr/sbin/nginx"))
                                  ? QStringLiteral("/usr/sbin/nginx")
                                  : QStringLiteral("nginx");
    nginx.start(nginxPath,
                {QStringLiteral("-p"), directory.path(), QStringLiteral("-c"), configFile.fileName()});
    if (!nginx.waitForStarted() || !waitForListener(port)) {
        std::cerr << "nginx did not start\n";
        co_return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    auto created = host::NativeHost::create();
    if (!created) {
        std::cerr << created.error() << '\n';
        co_return 1;
    }
    // Alternating rounds: a shared two-core machine is noisy, so each round pairs measurements
    // taken close together, and the median of the rounds' ratios is the figure.
    double ours = 0;
    double reference = 0;
    long long wrkRequests = 0;
    std::vector<double> ratios;
    for (int round = 1; round <= options.rounds; ++round) {
        const double oursNow = co_await quillmarRate(**created, url, options.requests);
        long long wrkNow = 0;
        const double referenceNow = options.withWrk ? wrkRate(url, options.requests, &wrkNow) : oursNow;
        if (oursNow <= 0 || referenceNow <= 0) break;
        std::printf("round %d: http_request %.0f/s, wrk %.0f/s, ratio %.2f\n", round, oursNow, referenceNow,
                    oursNow / referenceNow);
        ratios.push_back(oursNow / referenceNow);
        if (oursNow > ours) ours = oursNow;
        if (referenceNow > reference) {
            reference = referenceNow;
            wrkRequests = wrkNow;
        }
    }
    nginx.terminate();
    nginx.waitForFinished();
    if (ours <= 0 || reference <= 0) co_return 1;

    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                           : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    std::printf("http_request: %d sequential GETs, best %.0f requests/s\n", options.requests, ours);
    std::printf("wrk -t1 -c1:  %lld GETs, best %.0f requests/s\n", wrkRequests, reference);
    std::printf("ratio (http_request / wrk), median of %zu rounds: %.2f\n", ratios.size(), ratio);
    if (options.minRatio > 0 && ratio < options.minRatio) {
        std::printf("below the target ratio %.2f\n", options.minRatio);
        co_return 1;
    }
    co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--without-wrk") {
            options.withWrk = false;  // for profiling our side alone
            continue;
        }
        if (i + 1 >= argc) break;
        if (flag == "--requests") options.requests = std::stoi(argv[i + 1]);
        if (flag == "--min-ratio") options.minRatio = std::stod(argv[i + 1]);
        if (flag == "--rounds") options.rounds = std::max(1, std::stoi(argv[i + 1]));
        ++i;
    }
    QTimer::singleShot(
        0, &app, [&] { QCoro::connect(runBenchmark(options), &app, [&](int code) { app.exit(code); }); });
    return app.exec();
}
