/*
 * Checks how a pasted WSDL location becomes a URL and how the two kinds of fetcher report HTTP
 * results. The fetcher cases talk to a local test server through a native host and a bridge made
 * afresh for each test, and wait for every asynchronous result with await. The message language is
 * shared state, so one case switches it to English and the teardown puts German back.
 */
#include "soap/DefinitionFetch.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::soap {
namespace {

using test::await;

TEST(DefinitionFetchTest, cleansPastedLocations) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"\"C:\\svc\\a.wsdl\"", "file:///C:/svc/a.wsdl"},
        {"  'https://host/svc?wsdl'  ", "https://host/svc?wsdl"},
        {"<http://host/a.wsdl>", "http://host/a.wsdl"},
        {"\xE2\x80\x9Ehttp://host/a.wsdl\xE2\x80\x9C", "http://host/a.wsdl"},
        {"\"\"'/srv/a.wsdl'\"\"", "file:///srv/a.wsdl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(importLocation(c.input), c.expected);
    }
}

class FetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*host);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    Result<std::string> fetchWith(const FetchFunction& fetch, const std::string& url) {
        return await(fetch(url));
    }

    // Members are destroyed in reverse order: the bridge goes before the host it was built on, and
    // the server goes last.
    test::TestHttpServer server;
    std::unique_ptr<host::NativeHost> host;
    std::unique_ptr<model::HostBridge> bridge;
};

TEST_F(FetcherTest, sendsCredentialsWithEveryFetch) {
    const FetchFunction fetch = authenticatedFetcher(*bridge, host::Auth{"basic", "u", "p", "", "", ""});
    auto echoed = fetchWith(fetch, server.url("/echo"));
    ASSERT_TRUE(echoed) << echoed.error();
    const auto request = nlohmann::json::parse(*echoed);
    bool sawCredentials = false;
    for (const auto& header : request["headers"]) {
        // dTpw is the Base64 form of u:p, the user and password given above.
        if (header[0] == "Authorization") sawCredentials = header[1] == "Basic dTpw";
    }
    EXPECT_TRUE(sawCredentials) << *echoed;
}

TEST_F(FetcherTest, failsOnErrorStatusesWithTheImportMessage) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const FetchFunction fetch = authenticatedFetcher(*bridge, host::Auth{"basic", "u", "p", "", "", ""});
    const std::string url = server.url("/status/401");
    auto denied = fetchWith(fetch, url);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), url + " returned HTTP 401 Unauthorized");
    // No reason phrase comes with 499, so the message must end right after the number, without a
    // trailing blank.
    auto unnamed = fetchWith(fetch, server.url("/status/499"));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), server.url("/status/499") + " returned HTTP 499");

    // This fetcher's text is expected in German although the catalogue is set to English.
    auto plain = fetchWith(resourceFetcher(*bridge), url);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), url + " lieferte HTTP 401 Unauthorized")
        << "without credentials: load_resource's text";
}

}  // namespace
}  // namespace quillmar::soap
