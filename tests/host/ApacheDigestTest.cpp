#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/PeerServers.h"

#include <gtest/gtest.h>

#include <thread>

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

    Result<HttpResponse> get(const std::string& password) {
        Result<HttpResponse> response = Error{"not sent"};
        // The server needs a moment before it listens.
        for (int attempt = 0; attempt < 50; ++attempt) {
            response = await(host->http_request(
                HttpRequest{apache.url("/private/index.txt"),
                            "GET",
                            {},
                            {},
                            5000,
                            Auth{"digest", "alice", password, "", "", ""}}));
            if (response || response.error().find("Verbindung fehlgeschlagen") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return response;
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

}  // namespace
}  // namespace quillmar::host
