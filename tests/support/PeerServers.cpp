/*
 * Starts two independent authentication servers on loopback ports, Apache for Digest and a Python
 * script for NTLM, and stops them with their objects. Each constructor does all the work and
 * throws nothing itself: a missing installation ends in skipReason(), and callers check running()
 * before using url(). Apache detaches from the command that starts it and has to be stopped by a
 * second command, while the Python server stays a child process held through its pipes.
 */
#include "PeerServers.h"

#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace quillmar::test {
namespace {

const QString kApache = QStringLiteral("/usr/sbin/apache2");
const QString kPython = QStringLiteral("/usr/bin/python3");

// The server's worker runs as nobody: everything it reads must be readable by others.
constexpr QFileDevice::Permissions kReadableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ReadGroup;

// Permissions are set explicitly because those of a newly created file depend on the umask. The
// file is flushed and closed when the QFile goes out of scope, thus before the caller goes on.
bool writeReadable(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(content);
    return file.setPermissions(kReadableByAll);
}

// Whether Debian's python3-impacket can be imported; asked once per test run.
bool impacketAvailable() {
    // A static local is initialized once, so later calls reuse the answer without starting Python
    // again.
    static const bool available = [] {
        if (!QFile::exists(kPython)) return false;
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import impacket.ntlm")});
        // The exit code means something only after a normal exit, so a crashed probe counts as
        // unavailable.
        return probe.waitForFinished(30'000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return available;
}

}  // namespace

bool waitForListener(int port) {
    // 100 attempts with 50 ms between them give the limit of about five seconds; a refused
    // loopback connection returns at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt takes a new socket, since one whose connect failed cannot be relied on for
        // another try.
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

ApacheDigestServer::ApacheDigestServer() {
    if (!QFile::exists(kApache)) {
        m_skipReason = "apache2 is not installed (scripts/setup installs it)";
        return;
    }
    if (!m_directory.isValid()) {
        m_failure = "no temporary folder";
        return;
    }
    const QString dir = m_directory.path();
    // QTemporaryDir creates its folder for the owner alone. Others need the execute bit to pass
    // through it to the files below.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                   QFileDevice::ExeGroup);
    // Digest password files hold the MD5 of "user:realm:password" in hex, not the password. The
    // realm is part of the hash, so it must be the same here, in the digest.users line and in the
    // server's configuration.
    const QByteArray ha1 = QCryptographicHash::hash("alice:quillmar-apache:secret", QCryptographicHash::Md5).toHex();
    QFile templateFile(QStringLiteral(QUILLMAR_TEST_DATA_DIR "/apache/httpd.conf.in"));
    const QString counter = dir + QStringLiteral("/htdocs/private/cgi/count");
    if (!QDir(dir).mkpath(QStringLiteral("htdocs/private/cgi")) ||
        !writeReadable(dir + QStringLiteral("/htdocs/private/index.txt"), "apache says hi\n") ||
        !writeReadable(counter, "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\n'\nwc -c | tr -d ' \\n'\n") ||
        !writeReadable(dir + QStringLiteral("/digest.users"), "alice:quillmar-apache:" + ha1 + "\n") ||
        !templateFile.open(QIODevice::ReadOnly)) {
        m_failure = "could not write the server's files";
        return;
    }
    // The worker runs as nobody: folders must be open to others, the counting script runnable.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                      QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    for (const char* folder : {"/htdocs", "/htdocs/private", "/htdocs/private/cgi"}) {
        QFile::setPermissions(dir + QLatin1String(folder), open);
    }
    // writeReadable gave the script no execute bit, and without one it could not be run as CGI.
    QFile::setPermissions(counter, open);
    // The port is chosen before the start because it has to be written into the configuration in
    // place of @PORT@.
    m_port = unusedPort();
    QByteArray config = templateFile.readAll();
    config.replace("@DIR@", dir.toUtf8()).replace("@PORT@", QByteArray::number(m_port));
    m_configFile = dir + QStringLiteral("/httpd.conf");
    if (!writeReadable(m_configFile, config)) {
        m_failure = "could not write the configuration";
        return;
    }
    QProcess start;
    start.start(kApache, {QStringLiteral("-f"), m_configFile, QStringLiteral("-k"), QStringLiteral("start")});
    // The start command returns once the server has detached, so its end within 20 seconds with
    // code 0 means a successful launch, not that the server has ended.
    if (!start.waitForFinished(20'000) || start.exitCode() != 0) {
        m_failure = "apache2 did not start: " + start.readAllStandardError().toStdString();
        return;
    }
    // Set before the check for a listener, so that the destructor also stops a server that was
    // launched but never accepted a connection.
    m_started = true;
    if (!waitForListener(m_port)) m_failure = "apache2 does not listen";
}

ApacheDigestServer::~ApacheDigestServer() {
    if (!m_started) return;
    QProcess stop;
    // The same configuration file tells Apache which instance to stop. It still exists here,
    // because m_directory is destroyed only after the destructor's body.
    stop.start(kApache, {QStringLiteral("-f"), m_configFile, QStringLiteral("-k"), QStringLiteral("stop")});
    stop.waitForFinished(20'000);
}

QString ApacheDigestServer::accessLog() const { return m_directory.path() + QStringLiteral("/access.log"); }

std::string ApacheDigestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

NtlmPeerServer::NtlmPeerServer() {
    if (!impacketAvailable()) {
        m_skipReason = "/usr/bin/python3 cannot import impacket.ntlm (Debian package python3-impacket, which "
                       "scripts/setup installs): the NTLM peer server cannot run";
        return;
    }
    m_process = std::make_unique<QProcess>();
    // Standard error goes to the test's own output, which leaves standard output for the PORT line
    // read below.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(kPython, {QStringLiteral(QUILLMAR_HOST_TEST_DIR "/ntlm_server.py")});
    if (!m_process->waitForStarted(10'000)) return;
    // Ends when a port is known, or when 20 seconds pass without output or the process exits. In
    // the latter cases m_port stays 0 and running() is false.
    while (m_port == 0 && m_process->waitForReadyRead(20'000)) {
        // Output may arrive in pieces; an incomplete line stays buffered until the rest has come.
        if (!m_process->canReadLine()) continue;
        const QByteArray line = m_process->readLine().trimmed();
        if (line.startsWith("PORT ")) m_port = line.mid(5).toInt();
    }
}

NtlmPeerServer::~NtlmPeerServer() { stop(); }

void NtlmPeerServer::stop() {
    // There is no process when the server was skipped, and a second call, such as the destructor's
    // after an early stop(), finds it no longer running.
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    // Closing the pipe gives the script end of file on its standard input; it gets three seconds
    // to exit before it is killed. m_port is kept, so url() still names the port that now refuses
    // connections.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(3'000)) {
        m_process->kill();
        m_process->waitForFinished(3'000);
    }
}

std::string NtlmPeerServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace quillmar::test
