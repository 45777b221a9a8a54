#include "host/NativeHost.h"
#include "support/Await.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>

namespace quillmar::host {
namespace {

using test::await;

const QString kPython = QStringLiteral("/usr/bin/python3");

// Whether Debian's python3-impacket can be imported; asked once per test run.
bool impacketAvailable() {
    static const bool available = [] {
        if (!QFile::exists(kPython)) return false;
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import impacket.ntlm")});
        return probe.waitForFinished(30'000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return available;
}

// tests/host/ntlm_server.py, an NTLM server whose checks are impacket's, on a loopback port.
class NtlmPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!impacketAvailable()) {
            GTEST_SKIP() << "/usr/bin/python3 cannot import impacket.ntlm (Debian package python3-impacket, "
                            "which scripts/setup installs): the NTLM peer server cannot run";
        }
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(kPython, {QStringLiteral(QUILLMAR_HOST_TEST_DIR "/ntlm_server.py")});
        ASSERT_TRUE(server.waitForStarted(10'000));
        while (port == 0 && server.waitForReadyRead(20'000)) {
            if (!server.canReadLine()) continue;
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("PORT ")) port = line.mid(5).toInt();
        }
        ASSERT_NE(port, 0) << "the NTLM server did not start";
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    void TearDown() override {
        if (server.state() == QProcess::NotRunning) return;
        server.closeWriteChannel();
        if (!server.waitForFinished(3'000)) {
            server.kill();
            server.waitForFinished(3'000);
        }
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    Result<HttpResponse> send(const std::string& path, Auth auth, std::string method = "GET",
                              std::optional<std::string> body = {}) {
        auth.kind = "ntlm";
        return await(
            host->http_request(HttpRequest{url(path), std::move(method), {}, std::move(body), 10'000, auth}));
    }

    // The NTLM messages that came over each connection the server accepted, in order.
    nlohmann::json connections() {
        auto stats = await(host->http_request(HttpRequest{url("/stats"), "GET", {}, {}, 10'000, {}}));
        EXPECT_TRUE(stats) << stats.error();
        if (!stats) return {};
        nlohmann::json all = nlohmann::json::parse(stats->body)["connections"];
        all.erase(all.size() - 1);  // the connection that asked for /stats
        return all;
    }

    static nlohmann::json report(const HttpResponse& response) {
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << response.body;
        return parsed;
    }

    QProcess server;
    int port = 0;
    std::unique_ptr<NativeHost> host;
};

const nlohmann::json kOneHandshake = nlohmann::json::array({"negotiate", "authenticate"});

TEST_F(NtlmPeerTest, rightPasswordIsAcceptedWithAllMessagesOnOneConnection) {
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto seen = report(*response);
    EXPECT_TRUE(seen.value("authenticated", false)) << seen.dump();
    EXPECT_TRUE(seen.value("ntProofMatches", false));
    EXPECT_TRUE(seen.value("lmResponseMatches", false));
    EXPECT_TRUE(seen.value("blobTargetInfoMatches", false));
    EXPECT_LT(seen.value("timestampSkewSeconds", 1e9), 300) << "the timestamp is the current time";
    EXPECT_EQ(seen["user"], "User");
    EXPECT_EQ(seen["domain"], "Domain");
    EXPECT_EQ(seen["negotiate"]["flags"], "0x0008a205");
    EXPECT_EQ(seen["negotiate"]["domain"], "");
    EXPECT_EQ(seen["authenticateFlags"], "0x00080201");
    EXPECT_EQ(seen["httpVersion"], "HTTP/1.1");
    EXPECT_EQ(seen["userAgent"], "Quillmar/1.1.0");
    // Negotiate and authenticate arrived over the same connection, and it was the only one: the
    // challenge (with its body) came back over it in between.
    EXPECT_EQ(seen["messagesOnConnection"], kOneHandshake);
    EXPECT_EQ(connections(), nlohmann::json::array({kOneHandshake}));
}

TEST_F(NtlmPeerTest, wrongPasswordGivesTheServersFinalAnswer) {
    auto response = send("/secret", Auth{"", "User", "wrong", "Domain", "", ""});
    ASSERT_TRUE(response) << "a refused login is a result, not an error: " << response.error();
    EXPECT_EQ(response->status, 401);
    const auto seen = report(*response);
    EXPECT_FALSE(seen.value("authenticated", true));
    EXPECT_FALSE(seen.value("ntProofMatches", true));
    EXPECT_EQ(seen["messagesOnConnection"], kOneHandshake);
}

TEST_F(NtlmPeerTest, serverWithoutNtlmFailsWithTheMessage) {
    auto response = send("/negotiate-only", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(),
              "Der Server bietet kein NTLM an (WWW-Authenticate enthält keine NTLM-Challenge)");
}

TEST_F(NtlmPeerTest, emptyWorkstationIsSentAsQuillmar) {
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    const auto seen = report(*response);
    EXPECT_EQ(seen["workstation"], "QUILLMAR");
    EXPECT_EQ(seen["negotiate"]["workstation"], "QUILLMAR");

    auto named = send("/secret", Auth{"", "User", "Password", "Domain", "BUILD-7", ""});
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(report(*named)["workstation"], "BUILD-7");
    EXPECT_EQ(report(*named)["negotiate"]["workstation"], "BUILD-7");
}

TEST_F(NtlmPeerTest, domainInFrontOfTheUserNameIsSplitOff) {
    auto response = send("/secret", Auth{"", "CORP\\alice", "secret", "", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto seen = report(*response);
    EXPECT_EQ(seen["domain"], "CORP");
    EXPECT_EQ(seen["user"], "alice");

    // The domain field wins: the user name goes as it is, backslash included.
    auto whole = send("/secret", Auth{"", "CORP\\alice", "secret", "CORP", "", ""});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->status, 401);
    EXPECT_EQ(report(*whole)["user"], "CORP\\alice");
    EXPECT_EQ(report(*whole)["domain"], "CORP");

    auto noDomain = send("/secret", Auth{"", "bob", "hunter2", "", "", ""});
    ASSERT_TRUE(noDomain) << noDomain.error();
    EXPECT_EQ(noDomain->status, 200);
    EXPECT_EQ(report(*noDomain)["domain"], "");
}

TEST_F(NtlmPeerTest, findsTheChallengeAfterOtherSchemesInOneHeaderValue) {
    auto response = send("/combined/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
}

TEST_F(NtlmPeerTest, answerThatAsksForNoAuthenticationIsFinal) {
    auto response = send("/open/page", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "open to all");
    EXPECT_EQ(connections(), nlohmann::json::array({nlohmann::json::array({"open"})}));
}

TEST_F(NtlmPeerTest, sendsMethodAndBodyWithTheMessages) {
    auto response =
        send("/secret", Auth{"", "User", "Password", "Domain", "", ""}, "post", std::string("<request/>"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto seen = report(*response);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["body"], "<request/>");
    EXPECT_EQ(seen["negotiate"]["body"], "<request/>");
}

TEST_F(NtlmPeerTest, timeCoversEveryExchange) {
    auto response = send("/secret?delayChallengeMs=300", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_GE(response->timeMs, 300u);
}

TEST_F(NtlmPeerTest, everyCommandRunsItsOwnHandshakeOnItsOwnConnection) {
    const Auth auth{"ntlm", "User", "Password", "Domain", "", ""};
    ASSERT_TRUE(send("/one", auth));
    ASSERT_TRUE(send("/two", auth));
    // Concurrent commands never share a connection or a handshake.
    std::vector<QCoro::Task<Result<HttpResponse>>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(host->http_request(HttpRequest{url("/many"), "GET", {}, {}, 10'000, auth}));
    for (auto& task : tasks) {
        auto response = await(std::move(task));
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
    }
    EXPECT_EQ(connections(), nlohmann::json::array({kOneHandshake, kOneHandshake, kOneHandshake,
                                                    kOneHandshake, kOneHandshake}));
}

TEST_F(NtlmPeerTest, messageThatCannotBeEncodedFailsWithNtlmPrefix) {
    auto response = send("/secret", Auth{"", std::string(40000, 'u'), "Password", "Domain", "", ""});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(),
              "NTLM: the user name is too long for an NTLM message (80000 bytes, at most 65535)");
}

TEST_F(NtlmPeerTest, unreachableServerGivesTheConnectionText) {
    TearDown();
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().rfind("Verbindung fehlgeschlagen: ", 0), 0u) << response.error();
}

}  // namespace
}  // namespace quillmar::host
