#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace quillmar::test {

// Debian's Apache httpd with mod_auth_digest on a loopback port, as an independent Digest server:
// /private/index.txt ("apache says hi\n") needs user alice with password secret in the realm
// quillmar-apache, as does /private/cgi/count, which reads its whole input and answers its size.
// The access log has a line "METHOD PATH STATUS BYTES-RECEIVED" per request. Stopped with the object.
class ApacheDigestServer {
public:
    ApacheDigestServer();
    ~ApacheDigestServer();
    ApacheDigestServer(const ApacheDigestServer&) = delete;
    ApacheDigestServer& operator=(const ApacheDigestServer&) = delete;

    // Set when apache2 is not installed: the caller skips with this message.
    const std::string& skipReason() const { return m_skipReason; }
    // Set when it is installed but did not start.
    const std::string& failure() const { return m_failure; }
    bool running() const { return m_started && m_failure.empty(); }
    std::string url(const std::string& path) const;
    QString accessLog() const;

private:
    QTemporaryDir m_directory;
    QString m_configFile;
    int m_port = 0;
    bool m_started = false;
    std::string m_skipReason;
    std::string m_failure;
};

// tests/host/ntlm_server.py, an NTLM server whose checks are Debian's python3-impacket, on a
// loopback port. User "User", password "Password", domain "Domain" (see the script for more).
class NtlmPeerServer {
public:
    NtlmPeerServer();
    ~NtlmPeerServer();
    NtlmPeerServer(const NtlmPeerServer&) = delete;
    NtlmPeerServer& operator=(const NtlmPeerServer&) = delete;

    const std::string& skipReason() const { return m_skipReason; }
    bool running() const { return m_port != 0; }
    std::string url(const std::string& path) const;
    // Ends the server early; its port then refuses connections.
    void stop();

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    std::string m_skipReason;
};

// Waits until something accepts connections on the loopback port (up to about five seconds).
bool waitForListener(int port);

}  // namespace quillmar::test
