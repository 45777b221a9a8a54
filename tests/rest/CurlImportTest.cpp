/*
 * Runs cURL commands through parseCurl and addCurlRequest into a real workspace and looks at the
 * service, resource, method and request that result. The workspace stands on a bridge to a native
 * host, while dialogs and settings are test doubles, so the fixture builds host, bridge and
 * workspace in that order. Further tests check the summary and the list of ignored options made
 * from the parsed command, and an address that the parser accepts but the import refuses.
 */
#include "rest/CurlImport.h"

#include "host/NativeHost.h"
#include "model/Workspace.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace quillmar::rest {
namespace {

class CurlImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // workspace being there.
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Parses and adds; the new request's node.
    model::Node add(const std::string& command) {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // node, hence EXPECT here.
        auto parsed = parseCurl(command);
        EXPECT_TRUE(parsed) << parsed.error();
        auto id = addCurlRequest(*workspace, *parsed);
        EXPECT_TRUE(id) << id.error();
        auto node = workspace->node(*id);
        EXPECT_TRUE(node);
        // Adding a request must also select it.
        EXPECT_EQ(workspace->selectedId(), *id);
        return *node;
    }

    // Members are destroyed in reverse order: the workspace goes first, then the bridge, then the
    // host, and last the services the workspace was given. Keep the declarations in this order.
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
};

// The address is taken apart: scheme and host make the endpoint, the host alone the service name,
// the path the resource, and "x=1" a parameter.
TEST_F(CurlImportTest, buildsServiceResourceMethodAndRequest) {
    const model::Node node = add(
        "curl -X PUT 'https://api.example.com/orders/7?x=1' -H 'Accept: text/xml' "
        "-H 'Content-Type: application/xml; charset=utf-8' --data-raw '<a/>' --digest -u 'alice:s3'");
    EXPECT_EQ(node.restService->name, "api.example.com");
    EXPECT_EQ(node.restService->endpoints, std::vector<std::string>{"https://api.example.com"});
    EXPECT_EQ(node.restResource->path, "/orders/7");
    EXPECT_EQ(node.restMethod->method, model::HttpMethod::Put);
    const model::RestRequest& request = *node.restRequest;
    // With a body, Content-Type leaves the header list and becomes the media type, with ";
    // charset=utf-8" cut off.
    EXPECT_EQ(request.headers, (std::vector<model::Header>{{"Accept", "text/xml", true}}));
    EXPECT_EQ(request.mediaType, "application/xml");
    EXPECT_EQ(request.body, "<a/>");
    ASSERT_EQ(request.params.size(), 1u);
    EXPECT_EQ(request.params[0].name, "x");
    EXPECT_EQ(request.params[0].value, "1");
    ASSERT_TRUE(request.auth);
    EXPECT_EQ(request.auth->type, model::AuthType::Digest);
    EXPECT_EQ(request.auth->username, "alice");
    EXPECT_EQ(request.auth->password, "s3");
}

// Without a body there is nothing for a media type to describe, so Content-Type stays an ordinary
// header. PURGE becomes GET in the import, not in the parser, which keeps unknown methods as
// written.
TEST_F(CurlImportTest, keepsContentTypeAsHeaderWithoutBodyAndUnknownMethodsBecomeGet) {
    const model::Node node = add("curl -X PURGE https://h/c -H 'Content-Type: text/plain'");
    EXPECT_EQ(node.restMethod->method, model::HttpMethod::Get);
    EXPECT_EQ(node.restRequest->headers, (std::vector<model::Header>{{"Content-Type", "text/plain", true}}));
    EXPECT_FALSE(node.restRequest->auth);

    // Told to send no content type, the request gets an empty media type.
    const model::Node empty = add("curl https://h/c -H 'Content-Type:' -d 'x'");
    EXPECT_EQ(empty.restMethod->method, model::HttpMethod::Post);
    EXPECT_EQ(empty.restRequest->mediaType, "");
    EXPECT_TRUE(empty.restRequest->headers.empty());
    EXPECT_EQ(empty.restService, node.restService);
}

TEST_F(CurlImportTest, summarisesWhatTheDialogWillCreate) {
    auto parsed = parseCurl("curl -H 'A: 1' -d x -u a:b -F f=1 --range 0-9 https://h/p");
    ASSERT_TRUE(parsed);
    // The second header is the form content type that -d brings along. The range and the form
    // field are not part of the summary; they show up in the ignored text.
    EXPECT_EQ(curlSummary(*parsed), "cURL detected: POST https://h/p · 2 headers · with body · Basic Auth");
    EXPECT_EQ(curlIgnoredText(*parsed), "Not imported: -F f=1, --range 0-9");
    auto plain = parseCurl("curl --ntlm -u a:b h");
    ASSERT_TRUE(plain);
    // Parts that are absent, here headers and body, are left out of the line rather than shown as
    // zero.
    EXPECT_EQ(curlSummary(*plain), "cURL detected: GET http://h · NTLM");
    // With nothing ignored the result is empty, so a caller can tell that there is no line to
    // show.
    EXPECT_FALSE(curlIgnoredText(*plain));
}

TEST_F(CurlImportTest, reportsAnAddressTheModelCannotUse) {
    auto parsed = parseCurl("curl 'http:///x'");
    // The parser does not check that the address has a host; the error comes only from adding the
    // request.
    ASSERT_TRUE(parsed);
    auto id = addCurlRequest(*workspace, *parsed);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "Please enter a full address with http:// or https://.");
}

}  // namespace
}  // namespace quillmar::rest
