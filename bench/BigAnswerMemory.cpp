// Peak memory of one large answer on the path of `quillmar-cli host http_request`: the command
// layer, the HTTP client and the JSON written to standard output.
//
// quillmar_big_answer_memory [MEGABYTES]   (default 300)
// writes a text file of that size, serves it from a loopback server (python3 -m http.server),
// fetches it in a child process and prints the child's peak RSS and its ratio to the body size.
// The child's JSON goes to /dev/null; its time includes writing it.
#include "host/CommandDispatch.h"
#include "host/NativeHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

using quillmar::host::Json;

// Runs in the child that main starts with --fetch. Exit codes: 2 when the host cannot be created,
// 1 when the command fails, 0 once the JSON is out; main takes anything but 0 as a failed fetch.
int fetch(const std::string& url) {
    auto created = quillmar::host::NativeHost::create();
    if (!created) return 2;
    Json args = {{"request",
                  {{"url", url}, {"method", "GET"}, {"headers", Json::array()}, {"maxResponseBytes", 0}}}};
    // Empty until the coroutine has its answer, so it doubles as the sign that the command has
    // ended.
    std::optional<quillmar::Result<Json>> result;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await quillmar::host::dispatchCommand(**created, "http_request", std::move(args)));
        loop.quit();
    };
    QCoro::Task<> running = body();
    // The coroutine can end inside the call above without ever suspending. Its quit() then came
    // before exec() and has no effect, so entering the loop regardless would wait forever.
    if (!result) loop.exec();
    if (!*result) {
        std::cerr << result->error() << '\n';
        return 1;
    }
    // Read after the answer has arrived and before it is written, so memory taken by the fetch can
    // be told apart from what writeJson adds.
    if (std::getenv("QUILLMAR_BIG_ANSWER_TRACE")) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM", 0) == 0 || line.rfind("VmRSS", 0) == 0) std::cerr << "before output: " << line << '\n';
    }
    quillmar::host::writeJson(std::cout, **result);
    std::cout << '\n' << std::flush;
    return 0;
}

// Writes exactly `bytes` bytes in chunks of whole 60-byte lines, the last chunk cut to fit. A
// chunk is 17,477 lines or 1,048,620 bytes, so 300 MB takes 299 full chunks and one of 1,035,420
// bytes.
bool writeBody(const std::string& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "<item id=\"42\">Quillmar measures a large answer body.</item>\n";
    std::string chunk;
    while (chunk.size() < (1 << 20)) chunk += line;
    for (std::uint64_t written = 0; written < bytes;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - written));
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--fetch") return fetch(argv[2]);

    const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 300;
    const std::uint64_t bytes = megabytes * 1024 * 1024;
    QTemporaryDir directory;
    if (!directory.isValid() || !writeBody(directory.filePath(QStringLiteral("big.xml")).toStdString(), bytes)) {
        std::cerr << "cannot write the body file\n";
        return 1;
    }
    QProcess server;
    server.setWorkingDirectory(directory.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, which only the banner reveals; -u keeps Python from
    // holding that banner back in its buffer.
    server.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                             QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    QString banner;
    // The banner may arrive in pieces. Waiting for the text behind the port number keeps the
    // number from being read half complete.
    while (!banner.contains(QStringLiteral(") ...")) && server.waitForReadyRead(60'000))
        banner += QString::fromUtf8(server.readAll());
    if (!banner.contains(QStringLiteral("port "))) {
        std::cerr << "the loopback server did not start\n";
        return 1;
    }
    const int at = banner.indexOf(QStringLiteral("port "));
    const int port = banner.mid(at + 5).section(QLatin1Char(' '), 0, 0).toInt();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.xml";

    const auto started = std::chrono::steady_clock::now();
    // wait4 below reports the usage of this child, so the Python server's memory stays out of the
    // figure.
    const pid_t child = fork();
    if (child == 0) {
        // The redirection survives execl. A failure leaves through _exit, which skips the exit
        // handlers and stdio buffers copied from the parent; status 3 differs from the codes of
        // fetch.
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        execl(argv[0], argv[0], "--fetch", url.c_str(), static_cast<char*>(nullptr));
        _exit(3);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server.kill();
    server.waitForFinished();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "the fetch failed\n";
        return 1;
    }
    // Linux gives ru_maxrss in kilobytes: 614,400 is 600 MB, a ratio of 2.00 for a 300 MB body.
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("body %llu MB, peak RSS %.0f MB, ratio %.2f, %.1f s\n", static_cast<unsigned long long>(megabytes),
                peakMb, peakMb / static_cast<double>(megabytes), seconds);
    return 0;
}
