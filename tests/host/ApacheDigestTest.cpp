#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <thread>

namespace quillmar::host {
namespace {

using test::await;

const QString kApache = QStringLiteral("/usr/sbin/apache2");

// Debian's Apache httpd with mod_auth_digest on a loopback port, as an independent Digest server.
class ApacheDigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kApache)) GTEST_SKIP() << "apache2 is not installed (scripts/setup installs it)";
        ASSERT_TRUE(directory.isValid());
        const QString dir = directory.path();
        // The server's worker runs as nobody: everything it reads must be readable by others.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadOther | QFileDevice::ExeOther |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("htdocs/private")));
        write(dir + QStringLiteral("/htdocs/private/index.txt"), "apache says hi\n");
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("htdocs/private/cgi")));
        write(dir + QStringLiteral("/htdocs/private/cgi/count"),
              "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\n'\nwc -c | tr -d ' \\n'\n");
        QFile::setPermissions(dir + QStringLiteral("/htdocs/private/cgi/count"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        for (const char* folder : {"/htdocs/private", "/htdocs/private/cgi", "/htdocs"}) {
            QFile::setPermissions(dir + QLatin1String(folder),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup);
        }
        const QByteArray ha1 =
            QCryptographicHash::hash("alice:quillmar-apache:secret", QCryptographicHash::Md5).toHex();
        write(dir + QStringLiteral("/digest.users"), "alice:quillmar-apache:" + ha1 + "\n");
        port = test::unusedPort();
        QFile templateFile(QStringLiteral(QUILLMAR_TEST_DATA_DIR "/apache/httpd.conf.in"));
        ASSERT_TRUE(templateFile.open(QIODevice::ReadOnly));
        QByteArray config = templateFile.readAll();
        config.replace("@DIR@", dir.toUtf8()).replace("@PORT@", QByteArray::number(port));
        configFile = dir + QStringLiteral("/httpd.conf");
        write(configFile, config);
        QProcess start;
        start.start(kApache,
                    {QStringLiteral("-f"), configFile, QStringLiteral("-k"), QStringLiteral("start")});
        ASSERT_TRUE(start.waitForFinished(20'000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        started = true;
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    void TearDown() override {
        if (!started) return;
        QProcess stop;
        stop.start(kApache, {QStringLiteral("-f"), configFile, QStringLiteral("-k"), QStringLiteral("stop")});
        stop.waitForFinished(20'000);
    }

    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                            QFileDevice::ReadGroup);
    }

    Result<HttpResponse> get(const std::string& password) { return send("GET", "/private/index.txt", password, {}); }

    Result<HttpResponse> send(const std::string& method, const std::string& path, const std::string& password,
                              std::optional<std::string> body) {
        Result<HttpResponse> response = Error{"not sent"};
        // The server needs a moment before it listens.
        for (int attempt = 0; attempt < 50; ++attempt) {
            response = await(host->http_request(HttpRequest{"http://127.0.0.1:" + std::to_string(port) + path,
                                                            method,
                                                            {},
                                                            body,
                                                            10000,
                                                            Auth{"digest", "alice", password, "", "", ""}}));
            if (response || response.error().find("Verbindung fehlgeschlagen") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return response;
    }

    QTemporaryDir directory;
    QString configFile;
    int port = 0;
    bool started = false;
    std::unique_ptr<NativeHost> host;
};

TEST_F(ApacheDigestTest, acceptsTheRightPasswordAndRefusesAWrongOne) {
    auto welcome = get("secret");
    ASSERT_TRUE(welcome) << welcome.error();
    EXPECT_EQ(welcome->status, 200);
    EXPECT_EQ(welcome->body, "apache says hi\n");

    auto denied = get("wrong");
    ASSERT_TRUE(denied) << denied.error();
    EXPECT_EQ(denied->status, 401);
}

// The first, unauthenticated exchange asks "Expect: 100-continue": the server answers 401 before the
// body, so a big body crosses the wire once, with the credentials.
TEST_F(ApacheDigestTest, sendsABodyOnlyOnceThroughTheHandshake) {
    const std::string body(2 * 1024 * 1024, 'x');
    auto counted = send("POST", "/private/cgi/count", "secret", body);
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(counted->status, 200);
    EXPECT_EQ(counted->body, std::to_string(body.size()));

    QFile log(directory.path() + QStringLiteral("/access.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    long long received = 0;
    int posts = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4 || fields[0] != "POST") continue;
        ++posts;
        received += fields[3].toLongLong();
    }
    EXPECT_EQ(posts, 2);
    EXPECT_GT(received, static_cast<long long>(body.size()));
    EXPECT_LT(received, static_cast<long long>(body.size()) + 64 * 1024);
}

}  // namespace
}  // namespace quillmar::host
