/*
 * Runs the Python test server as a child process and learns its port from the first line it
 * prints. The constructor blocks until that line arrives or a wait fails, and running() tells
 * which. The destructor ends the process through its standard input. Helpers find the interpreter,
 * the script folder and a free port.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFileInfo>
#include <QStringList>

namespace quillmar::test {

std::string supportDirectory() {
    return QUILLMAR_TEST_SUPPORT_DIR;
}

std::string pythonInterpreter() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3";
}

TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile,
                               const std::string& serveDirectory, const std::string& clientCaFile)
    : m_process(std::make_unique<QProcess>()), m_tls(!certFile.empty()) {
    if (!serveDirectory.empty()) {
        // Starts from the current environment because the one set here replaces the inherited
        // variables entirely.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMAR_TEST_SERVE_DIR"), QString::fromStdString(serveDirectory));
        m_process->setProcessEnvironment(environment);
    }
    QStringList args{QString::fromStdString(supportDirectory() + "/test_http_server.py")};
    if (m_tls) args << QString::fromStdString(certFile) << QString::fromStdString(keyFile);
    // The arguments are positional, so the client authority can only follow a certificate and key;
    // without TLS it is ignored.
    if (m_tls && !clientCaFile.empty()) args << QString::fromStdString(clientCaFile);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QString::fromStdString(pythonInterpreter()), args);
    if (!m_process->waitForStarted(10'000)) return;
    while (m_process->waitForReadyRead(10'000)) {
        if (!m_process->canReadLine()) continue;
        const QByteArray line = m_process->readLine().trimmed();
        if (line.startsWith("PORT ")) m_port = line.mid(5).toInt();
        // Just the first complete line counts. If it is not a PORT line, m_port stays 0.
        break;
    }
}

TestHttpServer::~TestHttpServer() {
    // End of file on its standard input is the script's cue to exit; kill is the fallback after
    // three seconds.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(3'000)) {
        m_process->kill();
        m_process->waitForFinished(3'000);
    }
}

std::string TestHttpServer::url(const std::string& path) const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back. Closing the
    // socket releases it for the caller's server; 0 is returned if either call fails.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace quillmar::test
