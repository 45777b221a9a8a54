#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/PeerServers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <thread>
#include <vector>

namespace quillmar::host {
namespace {

using test::await;

// Debian's Apache httpd with mod_auth_digest on a loopback port, as an independent Digest server.
class ApacheDigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!apache.skipReason().empty()) GTEST_SKIP() << apache.skipReason();
        ASSERT_TRUE(apache.running()) << apache.failure();
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    Result<HttpResponse> get(const std::string& password) { return send("GET", "/private/index.txt", password, {}); }

    Result<HttpResponse> send(const std::string& method, const std::string& path, const std::string& password,
                              std::optional<std::string> body) {
        Result<HttpResponse> response = Error{"not sent"};
        // The server needs a moment before it listens.
        for (int attempt = 0; attempt < 50; ++attempt) {
            response = await(host->http_request(HttpRequest{apache.url(path),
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

    // Bytes received per POST, in the order of the access log.
    std::vector<long long> loggedPostSizes() const {
        std::vector<long long> sizes;
        QFile log(apache.accessLog());
        if (!log.open(QIODevice::ReadOnly)) return sizes;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 4 && fields[0] == "POST") sizes.push_back(fields[3].toLongLong());
        }
        return sizes;
    }

    test::ApacheDigestServer apache;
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
    // A fresh server is still starting its workers; a slow first answer would let the client give up
    // waiting for "100 Continue" and send the body anyway, which is right then but not what is measured.
    auto warm = get("secret");
    ASSERT_TRUE(warm) << warm.error();

    const std::string body(2 * 1024 * 1024, 'x');
    // On a busy machine the server's 401 can still come later than the client waits for it; such a
    // try sends the body twice, rightly. One prompt try out of three shows the body crossing once.
    std::vector<long long> postSizes;
    bool once = false;
    for (int attempt = 0; attempt < 3 && !once; ++attempt) {
        const std::size_t before = postSizes.size();
        auto counted = send("POST", "/private/cgi/count", "secret", body);
        ASSERT_TRUE(counted) << counted.error();
        EXPECT_EQ(counted->status, 200);
        EXPECT_EQ(counted->body, std::to_string(body.size()));

        // Apache writes a request's log line after the answer has gone out.
        for (int wait = 0; wait < 100 && postSizes.size() < before + 2; ++wait) {
            if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            postSizes = loggedPostSizes();
        }
        ASSERT_EQ(postSizes.size(), before + 2) << "the access log has no line for both exchanges";
        const long long received = postSizes[before] + postSizes[before + 1];
        EXPECT_GT(received, static_cast<long long>(body.size()));
        once = received < static_cast<long long>(body.size()) + 64 * 1024;
    }
    EXPECT_TRUE(once) << "every try sent the body twice";
}

}  // namespace
}  // namespace quillmar::host
