#pragma once

#include <QProcess>

#include <memory>
#include <string>

namespace quillmar::test {

// The loopback server of test_http_server.py, started for one test and stopped with it.
class TestHttpServer {
public:
    // Plain HTTP, or HTTPS with the given certificate chain and key. With serveDirectory, the
    // files below it are served under /files/. With clientCaFile, clients must present a
    // certificate that authority signed.
    explicit TestHttpServer(const std::string& certFile = {}, const std::string& keyFile = {},
                            const std::string& serveDirectory = {}, const std::string& clientCaFile = {});
    ~TestHttpServer();

    bool running() const { return m_port != 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path (https for a TLS server).
    std::string url(const std::string& path) const;

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    bool m_tls = false;
};

// A loopback port that nothing listens on right now.
int unusedPort();

// The Debian Python interpreter, which has the modules the test servers import.
std::string pythonInterpreter();

// Directory of the test support files in the source tree.
std::string supportDirectory();

}  // namespace quillmar::test
