/*
 * Times a caller's request function against wrk on the same local nginx. runNginxBench parses the
 * options, obtains the function and hands both to compareWithWrk once the event loop turns. There
 * an Nginx object writes its configuration into a temporary directory and starts the server, which
 * has to succeed before its URL is of use. Every completed round adds one ratio, and their median
 * is held against the minimum to give the exit status. The server is stopped when the coroutine's
 * Nginx object is destroyed.
 */
#include "NginxBench.h"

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
#include <thread>
#include <vector>

namespace quillmar::bench {
namespace {

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed so that nginx can bind the number; 0 is returned on failure.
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

// Tries to connect up to 100 times with 50 ms between attempts, about 5 s in all, since a started
// nginx need not be listening yet.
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

// Runs wrk on one connection long enough for about the given number of requests.
double wrkRate(const std::string& url, int requests, long long* done) {
    // Returns the rate and the number of requests made. Both figures must be found in wrk's
    // output; otherwise the pair is 0 and 0, which callers treat as failure.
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
    // wrk takes a duration, not a count, so the one-second trial converts one into the other. For
    // 20000 requests at 8000/s this is 2.5, rounded to 3 seconds; fast servers still get at least
    // 1.
    const int seconds = std::max(1, static_cast<int>(requests / calibration.first + 0.5));
    const auto measured = run(seconds);
    *done = measured.second;
    return measured.first;
}

}  // namespace

bool Nginx::start() {
    if (QStandardPaths::findExecutable(QStringLiteral("nginx")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/nginx"))) {
        std::cerr << "nginx is not installed (scripts/setup installs it)\n";
        return false;
    }
    m_port = unusedPort();
    QFile templateFile(QStringLiteral(QUILLMAR_BENCH_DIR "/nginx.conf.in"));
    if (!templateFile.open(QIODevice::ReadOnly)) return false;
    QString config = QString::fromUtf8(templateFile.readAll());
    // The template's placeholders get the temporary directory and the port chosen above, so
    // parallel runs do not share files.
    config.replace(QStringLiteral("@DIR@"), m_directory.path())
        .replace(QStringLiteral("@PORT@"), QString::number(m_port));
    QDir(m_directory.path()).mkdir(QStringLiteral("tmp"));
    QFile configFile(m_directory.path() + QStringLiteral("/nginx.conf"));
    if (!configFile.open(QIODevice::WriteOnly)) return false;
    configFile.write(config.toUtf8());
    // Closing flushes the configuration to disk before nginx is started to read it.
    configFile.close();
    const QString nginxPath = QFile::exists(QStringLiteral("/usr/sbin/nginx")) ? QStringLiteral("/usr/sbin/nginx")
                                                                              : QStringLiteral("nginx");
    m_process.start(nginxPath, {QStringLiteral("-p"), m_directory.path(), QStringLiteral("-c"),
                                configFile.fileName()});
    if (!m_process.waitForStarted() || !waitForListener(m_port)) {
        std::cerr << "nginx did not start\n";
        return false;
    }
    return true;
}

// An nginx that did not start needs no stopping. Otherwise the wait comes before the members are
// destroyed, so that the temporary directory is not removed under a server still shutting down.
Nginx::~Nginx() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    m_process.waitForFinished();
}

std::string Nginx::url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

NginxBenchOptions parseNginxBenchOptions(int argc, char* argv[]) {
    NginxBenchOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--without-wrk") {
            options.withWrk = false;
            continue;
        }
        // The remaining flags take a value, so a last argument without one ends the parsing. An
        // unknown flag is skipped together with the argument after it.
        if (i + 1 >= argc) break;
        if (flag == "--requests") options.requests = std::stoi(argv[i + 1]);
        if (flag == "--min-ratio") options.minRatio = std::stod(argv[i + 1]);
        if (flag == "--rounds") options.rounds = std::max(1, std::stoi(argv[i + 1]));
        ++i;
    }
    return options;
}

QCoro::Task<int> compareWithWrk(NginxBenchOptions options, std::string label, RateFunction ours) {
    Nginx nginx;
    if (!nginx.start()) co_return 1;
    const std::string url = nginx.url();
    // Alternating rounds: a shared two-core machine is noisy, so each round pairs measurements
    // taken close together, and the median of the rounds' ratios is the figure.
    double best = 0;
    double reference = 0;
    long long wrkRequests = 0;
    std::vector<double> ratios;
    for (int round = 1; round <= options.rounds; ++round) {
        const double oursNow = co_await ours(url, options.requests);
        long long wrkNow = 0;
        // wrkRate blocks the thread, but our side has already been awaited, so the two do not
        // overlap. Without wrk our own rate stands in as the reference and the ratio is 1.
        const double referenceNow = options.withWrk ? wrkRate(url, options.requests, &wrkNow) : oursNow;
        // A failed measurement ends the rounds, yet those already completed still count towards
        // the median.
        if (oursNow <= 0 || referenceNow <= 0) break;
        std::printf("round %d: %s %.0f/s, wrk %.0f/s, ratio %.2f\n", round, label.c_str(), oursNow, referenceNow,
                    oursNow / referenceNow);
        std::fflush(stdout);
        ratios.push_back(oursNow / referenceNow);
        best = std::max(best, oursNow);
        if (referenceNow > reference) {
            reference = referenceNow;
            wrkRequests = wrkNow;
        }
    }
    if (best <= 0 || reference <= 0 || ratios.empty()) co_return 1;

    std::sort(ratios.begin(), ratios.end());
    // An even count averages the two middle values: 0.80, 0.90, 1.00 and 1.20 give 0.95. With an
    // odd count the middle one is taken.
    const double ratio = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                           : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    std::printf("%s: %d sequential GETs, best %.0f requests/s\n", label.c_str(), options.requests, best);
    std::printf("wrk -t1 -c1: %lld GETs, best %.0f requests/s\n", wrkRequests, reference);
    std::printf("ratio (%s / wrk), median of %zu rounds: %.2f\n", label.c_str(), ratios.size(), ratio);
    if (options.minRatio > 0 && ratio < options.minRatio) {
        std::printf("below the target ratio %.2f\n", options.minRatio);
        co_return 1;
    }
    co_return 0;
}

int runNginxBench(int argc, char* argv[], std::string label, const std::function<RateFunction()>& makeRateFunction) {
    QCoreApplication app(argc, argv);
    const NginxBenchOptions options = parseNginxBenchOptions(argc, argv);
    RateFunction ours = makeRateFunction();
    if (!ours) return 1;
    // Started from inside the event loop, because an exit call made before exec would have no
    // effect. The captured locals stay valid, as exec returns before this function does.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(compareWithWrk(options, label, ours), &app, [&](int code) { app.exit(code); });
    });
    return app.exec();
}

}  // namespace quillmar::bench
