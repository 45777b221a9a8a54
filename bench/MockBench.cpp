// The mock listener under load: one mock operation with a static 1 KB answer served by
// `quillmar-cli mock`, against nginx answering the same bytes, both measured with
// wrk -t1 -c10 -dNs in the same run. Prints requests/s of both and the ratio (ours / nginx).
//
//   build/dev/bench/quillmar_mock_bench [--seconds N] [--min-ratio R]

#include "model/ProjectFile.h"
#include "model/ProjectRecords.h"

#include <QCoreApplication>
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
    for (std::size_t i = 0; i < 1024; ++i) body.push_back(alphabet[i % alphabet.size()]);
    return body;
}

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

bool writeFile(const QString& path, const std::string& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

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

double wrkRate(const std::string& url, int seconds) {
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t1"), QStringLiteral("-c10"), QStringLiteral("-d%1s").arg(seconds),
                                      QString::fromStdString(url)});
    wrk.waitForFinished(600'000);
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (!rate.hasMatch() || out.contains(QStringLiteral("Non-2xx"))) {
        std::cerr << "wrk failed against " << url << ":\n" << out.toStdString() << '\n';
        return 0;
    }
    return rate.captured(1).toDouble();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    double minRatio = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
        if (flag == "--min-ratio") minRatio = std::atof(argv[i + 1]);
    }
    QTemporaryDir directory;
    const std::string body = answerBody();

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

    const double ours = wrkRate("http://127.0.0.1:" + std::to_string(mockPort) + "/item", seconds);
    const double reference = wrkRate("http://127.0.0.1:" + std::to_string(nginxPort) + "/item", seconds);
    nginx.terminate();
    mock.terminate();
    nginx.waitForFinished();
    const bool cleanStop = mock.waitForFinished() && mock.exitCode() == 0;
    if (ours <= 0 || reference <= 0) return 1;
    const double ratio = ours / reference;
    std::printf("quillmar-cli mock, 1 KB answer, wrk -t1 -c10 -d%ds: %.0f requests/s\n", seconds, ours);
    std::printf("nginx, the same bytes:                                %.0f requests/s\n", reference);
    std::printf("ratio (mock / nginx): %.2f\n", ratio);
    if (!cleanStop) {
        std::cerr << "quillmar-cli mock did not stop cleanly\n";
        return 1;
    }
    return ratio >= minRatio ? 0 : 1;
}
