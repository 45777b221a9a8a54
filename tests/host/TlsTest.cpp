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

#include <thread>

namespace quillmar::host {
namespace {

using test::await;

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        certificates = test::makeTestCertificates(directory.path().toStdString());
        ASSERT_TRUE(certificates.ok) << "openssl could not make the test certificates";
    }

    std::unique_ptr<NativeHost> hostTrusting(const std::string& caFile) {
        HttpClientOptions options;
        options.caFile = caFile;
        auto created = NativeHost::create(options);
        EXPECT_TRUE(created);
        return created ? std::move(*created) : nullptr;
    }

    QTemporaryDir directory;
    test::TestCertificates certificates;
};

TEST_F(TlsTest, untrustedCertificateGetsTheCertificateHeading) {
    test::TestHttpServer server(certificates.certFile, certificates.keyFile);
    ASSERT_TRUE(server.running());
    auto host = hostTrusting("/etc/ssl/certs/ca-certificates.crt");
    auto response = await(host->http_request(HttpRequest{server.url("/echo"), "GET", {}, {}, {}, {}}));
    ASSERT_FALSE(response);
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
    Result<HttpResponse> response = Error{"not sent"};
    // nghttpd needs a moment to listen; it only speaks HTTP/2, so an answer proves the negotiation.
    for (int attempt = 0; attempt < 50; ++attempt) {
        response = await(host->http_request(HttpRequest{
            "https://localhost:" + std::to_string(port) + "/hello.txt", "GET", {}, {}, 5000, {}}));
        if (response || response.error().find("Verbindung fehlgeschlagen") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "over h2");
}

}  // namespace
}  // namespace quillmar::host
