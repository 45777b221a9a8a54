/*
 * Runs HTTPS requests through a NativeHost against servers started on the same machine and checks
 * which certificates are accepted on either side and what the error text says. The base fixture
 * creates a fresh certificate set in a temporary directory and builds hosts that trust a chosen
 * authority file. The derived fixture adds two client certificates, a server that demands one, and
 * a host that knows just the system bundle, so company trust has to arrive with each request's TLS
 * settings. Certificates must exist before a server or host is built from their paths, and the
 * directory must outlive both.
 */
#include "host/CommandDispatch.h"
#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <thread>

namespace quillmar::host {
namespace {

using test::await;

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so tests can use the
        // certificate paths without checking them again.
        ASSERT_TRUE(directory.isValid());
        certificates = test::makeTestCertificates(directory.path().toStdString());
        ASSERT_TRUE(certificates.ok) << "openssl could not make the test certificates";
    }

    // Builds a host whose default trust is the given authority file. The helper returns a value,
    // so it can't use ASSERT; a failed creation is recorded by EXPECT and the caller gets null.
    std::unique_ptr<NativeHost> hostTrusting(const std::string& caFile) {
        HttpClientOptions options;
        options.caFile = caFile;
        auto created = NativeHost::create(options);
        EXPECT_TRUE(created);
        return created ? std::move(*created) : nullptr;
    }

    // Holds the generated certificate and key files, which are deleted with it at the end of the
    // test. The paths in certificates are valid just as long.
    QTemporaryDir directory;
    test::TestCertificates certificates;
};

TEST_F(TlsTest, untrustedCertificateGetsTheCertificateHeading) {
    test::TestHttpServer server(certificates.certFile, certificates.keyFile);
    ASSERT_TRUE(server.running());
    // The system bundle doesn't know the freshly made test authority, so the handshake has to fail
    // on trust although the server itself is running.
    auto host = hostTrusting("/etc/ssl/certs/ca-certificates.crt");
    auto response = await(host->http_request(HttpRequest{server.url("/echo"), "GET", {}, {}, {}, {}}));
    ASSERT_FALSE(response);
    // rfind with start position 0 can match at the very beginning or not at all, so this is a
    // "starts with" check. The heading comes first and the technical cause follows on its own
    // arrow line.
    EXPECT_EQ(response.error().rfind("Zertifikat nicht vertrauenswürdig: ", 0), 0u) << response.error();
    EXPECT_NE(response.error().find("\n  \u2192 invalid peer certificate"), std::string::npos)
        << response.error();
}

TEST_F(TlsTest, certificateForAnotherNameIsNotTrusted) {
    QTemporaryDir otherDirectory;
    const auto other = test::makeTestCertificates(otherDirectory.path().toStdString(), "DNS:elsewhere.test");
    ASSERT_TRUE(other.ok);
    test::TestHttpServer server(other.certFile, other.keyFile);
    ASSERT_TRUE(server.running());
    // The host trusts the authority that signed this certificate, which leaves the name,
    // elsewhere.test instead of the server's, as the reason to refuse. The user sees the same
    // heading as for an unknown authority.
    auto host = hostTrusting(other.caFile);
    auto response = await(host->http_request(HttpRequest{server.url("/echo"), "GET", {}, {}, {}, {}}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().rfind("Zertifikat nicht vertrauenswürdig: ", 0), 0u) << response.error();
}

TEST_F(TlsTest, trustedServerAnswersOverHttps) {
    test::TestHttpServer server(certificates.certFile, certificates.keyFile);
    ASSERT_TRUE(server.running());
    auto host = hostTrusting(certificates.caFile);
    auto response = await(host->http_request(HttpRequest{server.url("/status/200"), "GET", {}, {}, {}, {}}));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
}

TEST_F(TlsTest, negotiatesHttp2WithAServerThatOffersIt) {
    const QString nghttpd = QStandardPaths::findExecutable(QStringLiteral("nghttpd"));
    // The HTTP/2 server is an external program, so its absence skips the test instead of failing
    // it.
    if (nghttpd.isEmpty()) GTEST_SKIP() << "nghttpd (Debian nghttp2-server) is not installed";
    QDir(directory.path()).mkdir(QStringLiteral("htdocs"));
    QFile page(directory.path() + QStringLiteral("/htdocs/hello.txt"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("over h2");
    page.close();

    const int port = test::unusedPort();
    QProcess server;
    server.start(nghttpd, {QStringLiteral("--htdocs=") + directory.path() + QStringLiteral("/htdocs"),
                           QStringLiteral("--address=127.0.0.1"), QString::number(port),
                           QString::fromStdString(certificates.keyFile),
                           QString::fromStdString(certificates.certFile)});
    ASSERT_TRUE(server.waitForStarted());
    auto host = hostTrusting(certificates.caFile);
    // Result needs a value before the loop assigns the first real answer; this placeholder never
    // survives the first attempt.
    Result<HttpResponse> response = Error{"not sent"};
    // nghttpd needs a moment to listen; it only speaks HTTP/2, so an answer proves the negotiation.
    for (int attempt = 0; attempt < 50; ++attempt) {
        response = await(host->http_request(HttpRequest{
            "https://localhost:" + std::to_string(port) + "/hello.txt", "GET", {}, {}, 5000, {}}));
        // Only a failed connection is worth repeating, because the server may not be listening
        // yet. Success or another error, such as a refused certificate, ends the loop at once.
        // With 50 attempts and 100 ms pauses the waiting adds up to about 5 seconds, plus the time
        // of the requests.
        if (response || response.error().find("Verbindung fehlgeschlagen") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The server is stopped before the assertions, since a failing ASSERT leaves the test
    // immediately.
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "over h2");
}

// A company service: its certificate comes from the company authority, and it wants a client
// certificate that authority signed.
class CompanyTlsTest : public TlsTest {
protected:
    void SetUp() override {
        // The base part has to run first: the client certificates are written to its directory,
        // and the server below takes its certificate, key and authority paths.
        TlsTest::SetUp();
        const std::string dir = directory.path().toStdString();
        alice = test::makeClientCertificate(dir, "alice", kP12Password);
        bob = test::makeClientCertificate(dir, "bob", kP12Password);
        ASSERT_TRUE(alice.ok && bob.ok) << "openssl could not make the client certificates";
        // The fourth argument names the authority that client certificates are checked against,
        // which makes this server demand one. The servers in the base tests are built without it.
        server = std::make_unique<test::TestHttpServer>(certificates.certFile, certificates.keyFile, std::string(),
                                                        certificates.caFile);
        ASSERT_TRUE(server->running());
        // This host doesn't know the company authority, so a request succeeds only if its own TLS
        // settings name the authority file.
        host = hostTrusting("/etc/ssl/certs/ca-certificates.crt");
    }

    // Sends one request to the shared server through the shared host. Since both stay the same
    // across calls, the TLS settings are the only difference between two requests of a test.
    Result<HttpResponse> echoWith(std::optional<TlsSettings> tls) {
        HttpRequest request{server->url("/echo"), "GET", {}, {}, 10'000, {}};
        request.tls = std::move(tls);
        return await(host->http_request(std::move(request)));
    }

    // Reads the client name the server saw from its JSON echo. A missing field gives an empty
    // string, which then fails the comparison with an expected name.
    static std::string clientNameIn(const HttpResponse& response) {
        const auto echoed = nlohmann::json::parse(response.body);
        return echoed.value("clientCertificate", std::string());
    }

    // Distinctive enough to be searched for in error texts, where it must not appear.
    static constexpr const char* kP12Password = "p12-S3cret!";
    test::TestClientCertificate alice;
    test::TestClientCertificate bob;
    // Held by pointer because both can be built only once SetUp has the certificates. Members are
    // destroyed in reverse order, so the host goes before the server it talks to.
    std::unique_ptr<test::TestHttpServer> server;
    std::unique_ptr<NativeHost> host;
};

TEST_F(CompanyTlsTest, companyAuthorityIsTrustedBesideTheSystemStore) {
    // A second server that asks for no client certificate, so this test depends on server trust
    // alone.
    test::TestHttpServer plain(certificates.certFile, certificates.keyFile);
    ASSERT_TRUE(plain.running());
    HttpRequest request{plain.url("/status/200"), "GET", {}, {}, 10'000, {}};
    request.tls = TlsSettings{certificates.caFile, "", "", ""};
    auto response = await(host->http_request(request));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);

    // The authority was added for that request only.
    request.tls.reset();
    // Same host and same address as before, now without settings. It must fail, which shows that
    // neither the added authority nor the connection opened with it is reused for a request that
    // lacks them.
    response = await(host->http_request(request));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().rfind("Zertifikat nicht vertrauenswürdig: ", 0), 0u) << response.error();
}

// Tries the accepted forms of a client certificate, a PEM pair and a PKCS#12 file with its
// password, and two ways to be refused. Alice and Bob are used for different forms, so the echoed
// name also proves which file was presented.
TEST_F(CompanyTlsTest, clientCertificateOpensTheService) {
    struct Case {
        const char* name;
        TlsSettings tls;
        std::string expectedClient;  // empty: the request fails
    };
    const std::string ca = certificates.caFile;
    const std::vector<Case> cases = {
        {"PEM certificate and key file", {ca, alice.certFile, alice.keyFile, ""}, "alice"},
        {"PKCS#12 with its password", {ca, bob.p12File, "", kP12Password}, "bob"},
        {"PKCS#12 with a wrong password", {ca, bob.p12File, "", "wrong-pass"}, ""},
        {"no client certificate", {ca, "", "", ""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = echoWith(c.tls);
        if (c.expectedClient.empty()) {
            ASSERT_FALSE(response);
            // Error texts may be shown or logged, so neither the right password nor the mistyped
            // one may occur in them. The arrow line with the cause must still be there.
            EXPECT_EQ(response.error().find(kP12Password), std::string::npos);
            EXPECT_EQ(response.error().find("wrong-pass"), std::string::npos);
            EXPECT_NE(response.error().find("\n  \u2192 "), std::string::npos) << response.error();
        } else {
            ASSERT_TRUE(response) << response.error();
            EXPECT_EQ(clientNameIn(*response), c.expectedClient);
        }
    }
}

// The order of these four requests matters: each follows one with other credentials to the same
// address, so a connection pool keyed by address alone would hand over a connection authenticated
// as somebody else.
TEST_F(CompanyTlsTest, connectionsOfDifferentClientCertificatesAreNotShared) {
    const std::string ca = certificates.caFile;
    auto first = echoWith(TlsSettings{ca, alice.certFile, alice.keyFile, ""});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(clientNameIn(*first), "alice");

    // Alice's kept connection must not carry a request that shows no certificate ...
    auto without = echoWith(TlsSettings{ca, "", "", ""});
    // The server refuses clients without a certificate, so success here could come only from
    // reusing Alice's connection.
    EXPECT_FALSE(without) << "sent over the connection of another client certificate";

    // ... nor one that shows Bob's.
    auto second = echoWith(TlsSettings{ca, bob.certFile, bob.keyFile, ""});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(clientNameIn(*second), "bob");

    // Alice again gets a connection of hers.
    auto third = echoWith(TlsSettings{ca, alice.certFile, alice.keyFile, ""});
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(clientNameIn(*third), "alice");
}

TEST_F(CompanyTlsTest, unreadableFilesAreNamedBeforeAnythingIsSent) {
    const std::string missing = directory.path().toStdString() + "/missing.pem";
    struct Case {
        const char* name;
        TlsSettings tls;
    };
    // Each case breaks one setting and keeps those before it valid, so the error comes from the
    // intended file. The last one uses a file that exists and is readable but holds a private key
    // instead of certificates.
    const std::vector<Case> cases = {
        {"authority file", {missing, "", "", ""}},
        {"certificate file", {certificates.caFile, missing, "", ""}},
        {"key file", {certificates.caFile, alice.certFile, missing, ""}},
        {"authority file without certificates", {certificates.keyFile, "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = echoWith(c.tls);
        ASSERT_FALSE(response);
        // This heading differs from the certificate one: the request itself is rejected as
        // invalid, with no TLS failure reported.
        EXPECT_EQ(response.error().rfind("Ungültiger Request: ", 0), 0u) << response.error();
        // Three cases name the missing file and the last names the key file given as authority, so
        // either path is accepted.
        EXPECT_TRUE(response.error().find(missing) != std::string::npos ||
                    response.error().find(certificates.keyFile) != std::string::npos)
            << response.error();
    }
}

TEST_F(CompanyTlsTest, commandJsonCarriesTheSettings) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object. The
    // headers need an explicit array(), as empty braces would give null. No keyFile is sent,
    // because a PKCS#12 file carries the key along with the certificate.
    const nlohmann::ordered_json args = {{"request",
                                          {{"url", server->url("/echo")},
                                           {"method", "GET"},
                                           {"headers", nlohmann::ordered_json::array()},
                                           {"tls",
                                            {{"caFile", certificates.caFile},
                                             {"certFile", bob.p12File},
                                             {"keyPassword", kP12Password}}}}}};
    auto result = await(dispatchCommand(*host, "http_request", args));
    ASSERT_TRUE(result) << result.error();
    // The response body is a string inside the command's JSON result and holds JSON itself, so it
    // has to be parsed a second time.
    EXPECT_EQ(nlohmann::json::parse((*result)["body"].get<std::string>())["clientCertificate"], "bob");
}

}  // namespace
}  // namespace quillmar::host
