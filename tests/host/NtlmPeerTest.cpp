/*
 * Runs whole NTLM logins through NativeHost against a real server process on the loopback
 * interface. send() marks a request as NTLM and waits for the result; the server answers with a
 * JSON report of what it received, which report() parses. connections() asks the server afterwards
 * which messages came over which connection, which shows whether a handshake stayed on one. Tests
 * are skipped when the server gives a reason it cannot run.
 */
#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/PeerServers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::host {
namespace {

using test::await;

// tests/host/ntlm_server.py, an NTLM server whose checks are impacket's, on a loopback port.
class NtlmPeerTest : public ::testing::Test {
protected:
    // The skip reason has to be checked first, or a machine without the server's requirements
    // would report a failure instead of a skip. Leaving SetUp() by skip or failed ASSERT keeps the
    // test body from running, so the tests can use `host` without checking it.
    void SetUp() override {
        if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
        ASSERT_TRUE(server.running()) << "the NTLM server did not start";
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    std::string url(const std::string& path) const { return server.url(path); }

    // `auth` is taken by value because the kind is overwritten here; that is why the tests can
    // leave their first field empty.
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
        // EXPECT does not leave the function, so the failed case returns by hand. The null value
        // it gives is unequal to the arrays the tests expect.
        if (!stats) return {};
        nlohmann::json all = nlohmann::json::parse(stats->body)["connections"];
        // Removes the last entry, which relies on /stats arriving on the newest connection. Call
        // this after the requests under test have finished.
        all.erase(all.size() - 1);  // the connection that asked for /stats
        return all;
    }

    // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
    // failure can show the body itself.
    static nlohmann::json report(const HttpResponse& response) {
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << response.body;
        return parsed;
    }

    // Declared before `host` and so destroyed after it: the client is gone before the server
    // stops.
    test::NtlmPeerServer server;
    std::unique_ptr<NativeHost> host;
};

// json::array() is spelled out for the nested lists as well. A plain initializer list holding a
// two-element array that starts with a string would be read as an object, here {"negotiate":
// "authenticate"}.
const nlohmann::json kOneHandshake = nlohmann::json::array({"negotiate", "authenticate"});

TEST_F(NtlmPeerTest, rightPasswordIsAcceptedWithAllMessagesOnOneConnection) {
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto seen = report(*response);
    // The defaults are the failing values: false here, a huge skew below and true where false is
    // expected. A field missing from the report then fails the test instead of passing it.
    EXPECT_TRUE(seen.value("authenticated", false)) << seen.dump();
    EXPECT_TRUE(seen.value("ntProofMatches", false));
    EXPECT_TRUE(seen.value("lmResponseMatches", false));
    EXPECT_TRUE(seen.value("blobTargetInfoMatches", false));
    EXPECT_LT(seen.value("timestampSkewSeconds", 1e9), 300) << "the timestamp is the current time";
    EXPECT_EQ(seen["user"], "User");
    EXPECT_EQ(seen["domain"], "Domain");
    // The same numbers that the message tests pin for the two flag constants, here as the server
    // decoded them.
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
    // The second 401 is handed back as the response. The single handshake below shows that the
    // client did not start over with the same password.
    EXPECT_EQ(response->status, 401);
    const auto seen = report(*response);
    EXPECT_FALSE(seen.value("authenticated", true));
    EXPECT_FALSE(seen.value("ntProofMatches", true));
    EXPECT_EQ(seen["messagesOnConnection"], kOneHandshake);
}

TEST_F(NtlmPeerTest, serverWithoutNtlmFailsWithTheMessage) {
    auto response = send("/negotiate-only", Auth{"", "User", "Password", "Domain", "", ""});
    // With no NTLM challenge to answer there is nothing to continue with, so the first answer
    // becomes an error rather than a 401 response.
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(),
              "Der Server bietet kein NTLM an (WWW-Authenticate enthält keine NTLM-Challenge)");
}

TEST_F(NtlmPeerTest, emptyWorkstationIsSentAsQuillmar) {
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    const auto seen = report(*response);
    // The name goes out in both messages, so the default has to reach both.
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
    // The same password succeeded above for "alice" in CORP. It fails here because the unsplit
    // name takes part in the key, which shows that the name was really sent whole.
    EXPECT_EQ(whole->status, 401);
    EXPECT_EQ(report(*whole)["user"], "CORP\\alice");
    EXPECT_EQ(report(*whole)["domain"], "CORP");

    auto noDomain = send("/secret", Auth{"", "bob", "hunter2", "", "", ""});
    ASSERT_TRUE(noDomain) << noDomain.error();
    EXPECT_EQ(noDomain->status, 200);
    EXPECT_EQ(report(*noDomain)["domain"], "");
}

TEST_F(NtlmPeerTest, findsTheChallengeAfterOtherSchemesInOneHeaderValue) {
    // The path makes the server put its schemes into one header value, so the handshake works only
    // if the NTLM part is cut out of the list.
    auto response = send("/combined/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
}

TEST_F(NtlmPeerTest, answerThatAsksForNoAuthenticationIsFinal) {
    auto response = send("/open/page", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "open to all");
    // A single entry means one request: the handshake ends with the first answer that does not ask
    // for a login.
    EXPECT_EQ(connections(), nlohmann::json::array({nlohmann::json::array({"open"})}));
}

TEST_F(NtlmPeerTest, sendsMethodAndBodyWithTheMessages) {
    auto response =
        send("/secret", Auth{"", "User", "Password", "Domain", "", ""}, "post", std::string("<request/>"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto seen = report(*response);
    // The method was given in lower case and arrives in upper case.
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["body"], "<request/>");
    // The body already goes with the negotiate message, not just with the final request.
    EXPECT_EQ(seen["negotiate"]["body"], "<request/>");
}

TEST_F(NtlmPeerTest, timeCoversEveryExchange) {
    auto response = send("/secret?delayChallengeMs=300", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    // The delay sits in the challenge, which is the first exchange. Timing the last exchange alone
    // would miss it.
    EXPECT_GE(response->timeMs, 300u);
}

TEST_F(NtlmPeerTest, everyCommandRunsItsOwnHandshakeOnItsOwnConnection) {
    // The kind is set here because the concurrent requests below bypass send().
    const Auth auth{"ntlm", "User", "Password", "Domain", "", ""};
    ASSERT_TRUE(send("/one", auth));
    ASSERT_TRUE(send("/two", auth));
    // Concurrent commands never share a connection or a handshake.
    std::vector<QCoro::Task<Result<HttpResponse>>> tasks;
    // QCoro tasks start when they are created, so the three requests are under way before the
    // first is awaited. Together with the two before them that makes five connections with one
    // handshake each.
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
    // UTF-16 doubles the 40000 characters to 80000 bytes. The encoder's text is passed on
    // unchanged behind the prefix.
    auto response = send("/secret", Auth{"", std::string(40000, 'u'), "Password", "Domain", "", ""});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(),
              "NTLM: the user name is too long for an NTLM message (80000 bytes, at most 65535)");
}

TEST_F(NtlmPeerTest, unreachableServerGivesTheConnectionText) {
    server.stop();
    auto response = send("/secret", Auth{"", "User", "Password", "Domain", "", ""});
    ASSERT_FALSE(response);
    // Compares the beginning only, since the rest describes the system's own error. rfind() with
    // position 0 matches at the start or not at all.
    EXPECT_EQ(response.error().rfind("Verbindung fehlgeschlagen: ", 0), 0u) << response.error();
}

}  // namespace
}  // namespace quillmar::host
