/*
 * Exercises sendRest and sendProjectRestRequest from request to finished exchange, mostly against
 * servers started by the tests. The fixture builds a real native host, wraps it in a bridge and
 * fills a request and an expansion snapshot; a test then changes these and sends. The echo server
 * returns what it received as JSON, which echoOf turns back into fields, so a test can compare the
 * wire with the record kept in exchange.sent. Tests that need to observe or replace a step swap a
 * function in the SendDependencies. Message texts depend on a process-wide catalogue language,
 * which must be chosen before sending.
 */
#include "rest/RestSend.h"

#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/PeerServers.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QTemporaryDir>

namespace quillmar::rest {
namespace {

using test::await;
using model::HttpMethod;
using model::Param;
using model::ParamStyle;
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The request as the echo server saw it: method, raw target, headers (lower-case names), body.
struct Echo {
    std::string method;
    std::string target;
    // One value is kept for each lower-case name, so a header sent twice shows only its last value
    // here.
    std::map<std::string, std::string> headers;
    std::string body;
};

// Reads exchange.response without checking it, so callers must first assert that a response
// arrived. A HEAD answer has no body and cannot be read this way.
Echo echoOf(const model::Exchange& exchange) {
    Echo echo;
    const auto json = nlohmann::json::parse(exchange.response->body);
    echo.method = json["method"];
    echo.target = json["path"];
    echo.body = json["body"];
    // The server lists headers as an array of name and value pairs, not as an object.
    for (const auto& pair : json["headers"]) {
        std::string name = pair[0];
        // std::tolower is undefined for negative values other than EOF, and char may be signed;
        // hence the detour through unsigned char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        echo.headers[name] = pair[1];
    }
    return echo;
}

// Sends through the real native host and host bridge.
class RestSendTest : public ::testing::Test {
protected:
    // Runs anew for each test on a new fixture object, so what one test changes in request or
    // snapshot does not reach the next.
    void SetUp() override {
        // The expected error and auth texts below are English, and the catalogue is a singleton
        // that keeps whatever language was set last.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        // The bridge takes the host by reference, so the host has to be created first and outlive
        // it. The member order ensures this: bridge is declared after nativeHost and therefore
        // destroyed before it.
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        request.id = "rr1";
        request.name = "Request 1";
        // The values are picked to show encoding: "hello world" holds a space and "7/8" a slash,
        // which must not turn into a path separator.
        snapshot.scopes.Project = {{"word", "hello world"}, {"user", "alice"}, {"id", "7/8"}};
    }
    // Puts the singleton back to German, so that tests running later in the same process do not
    // inherit English.
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Sends the fixture's current request and snapshot and waits for the finished exchange.
    // Method, path and auth are passed separately, because here no project tree supplies them.
    model::Exchange send(HttpMethod method, const std::string& path,
                         std::optional<model::AuthSettings> auth = std::nullopt,
                         std::vector<model::SentRequest>* sentSeen = nullptr) {
        model::OnSentFunction onSent;
        // With no sentSeen the callback stays an empty std::function, so this also covers sending
        // without a listener. Otherwise each publication is appended, which lets tests count them.
        if (sentSeen) onSent = [sentSeen](const model::SentRequest& sent) { sentSeen->push_back(sent); };
        return await(sendRest(method, path, request, snapshot, model::standardDependencies(*bridge), onSent,
                              std::move(auth)));
    }

    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    // Shared by all sends within one test. Loops that send repeatedly must set each field they
    // depend on, or the value of the previous case stays in place.
    model::RestRequest request;
    model::ExpansionSnapshot snapshot;
};

class RestSendEchoTest : public RestSendTest {
protected:
    // gtest calls only the most derived SetUp, so the base version must be called by hand; without
    // it there would be no host or bridge.
    void SetUp() override {
        RestSendTest::SetUp();
        ASSERT_TRUE(server.running());
        // Blanks around the endpoint and a trailing slash are deliberate. They must be trimmed,
        // and joining "/echo/" with "items/…" or "/things" must give exactly one slash.
        request.endpoint = "  " + server.url("/echo/") + " ";
    }
    test::TestHttpServer server;
};

// Follows one request through expansion, placement and encoding. The id "7/8" lands in the path as
// 7%2F8, the matrix value "a;b=c" as a%3Bb%3Dc, and the ampersand in "hello world&more=1" as %26,
// so a value cannot start a second query parameter.
TEST_F(RestSendEchoTest, everyParameterStyleArrivesExpandedAndEncoded) {
    // The last field of a Param means disabled, so "off" with true must not be sent. A Header's
    // last field has the opposite sense: true means enabled.
    request.params = {
        Param{"id", "${#Project#id}", ParamStyle::Template, false},
        Param{"q", "${#Project#word}&more=1", ParamStyle::Query, false},
        Param{"${#Project#user}", "ä+€", ParamStyle::Query, false},  // names are not expanded
        Param{"m", "a;b=c", ParamStyle::Matrix, false},
        Param{"X-Word", "${#Project#word}", ParamStyle::Header, false},
        Param{"off", "1", ParamStyle::Query, true},
    };
    // Three header rules at once: " X-User " is trimmed, "X-Off" is disabled and left out, and an
    // entry with a blank name is dropped even though it is enabled.
    request.headers = {{" X-User ", "${#Project#user}", true}, {"X-Off", "x", false}, {" ", "blank", true}};
    std::vector<model::SentRequest> seen;
    // The path has no leading slash here; the slash at the end of the endpoint provides it.
    const model::Exchange exchange = send(HttpMethod::Get, "items/{id}", std::nullopt, &seen);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_FALSE(exchange.error);
    EXPECT_FALSE(exchange.fault);
    EXPECT_TRUE(exchange.unresolved.empty());

    const Echo echo = echoOf(exchange);
    EXPECT_EQ(echo.method, "GET");
    EXPECT_EQ(echo.target,
              "/echo/items/7%2F8;m=a%3Bb%3Dc?q=hello%20world%26more%3D1&%24%7B%23Project%23user%7D=%C3%A4%2B%E2%82%AC");
    EXPECT_EQ(echo.headers.at("x-word"), "hello world");
    EXPECT_EQ(echo.headers.at("x-user"), "alice");
    EXPECT_FALSE(echo.headers.contains("x-off"));
    // No media type is set and GET sends no body, so no Content-Type may be added on the way out.
    EXPECT_FALSE(echo.headers.contains("content-type"));
    EXPECT_EQ(echo.body, "");

    ASSERT_TRUE(exchange.sent);
    ASSERT_EQ(seen.size(), 1u);
    // The callback must receive the same record that the exchange keeps, not an earlier or partial
    // state.
    EXPECT_EQ(seen[0], *exchange.sent);
    EXPECT_EQ(exchange.sent->method, "GET");
    // echo.target is path plus query as received, so putting the server address in front must give
    // the recorded URL, with the same encoding.
    EXPECT_EQ(exchange.sent->url, server.url(echo.target));
    // Order matters in this comparison: header parameters come first, then the request's own
    // headers. Names keep their spelling here, while echoOf lowers them.
    EXPECT_EQ(exchange.sent->headers, (HeaderPairs{{"X-Word", "hello world"}, {"X-User", "alice"}}));
    EXPECT_EQ(exchange.sent->body, "");
    EXPECT_FALSE(exchange.sent->auth);
}

// Pins down when a body and a Content-Type go out. POST, PUT and PATCH send the body as given,
// DELETE only a body that is not blank, GET and OPTIONS none. The media type goes in front unless
// it is empty or an enabled header or header parameter already names Content-Type, in whatever
// case.
TEST_F(RestSendEchoTest, bodiesAndMediaTypesFollowTheMethod) {
    struct Case {
        const char* name;
        HttpMethod method;
        const char* body;
        const char* mediaType;
        // Request headers and header parameters are separate inputs, because either of them can
        // suppress the media type.
        std::vector<model::Header> headers;
        std::vector<Param> params;
        const char* sentBody;  // what the server received and sent records
        HeaderPairs sentHeaders;
    } cases[] = {
        {"POST puts the media type in front", HttpMethod::Post, "{\"w\":\"${#Project#word}\"}", "application/json",
         {{"X-A", "1", true}}, {Param{"X-P", "2", ParamStyle::Header, false}},
         "{\"w\":\"hello world\"}",
         {{"Content-Type", "application/json"}, {"X-P", "2"}, {"X-A", "1"}}},
        {"PUT with an empty body still sends the type", HttpMethod::Put, "", "text/plain;charset=UTF-8", {}, {}, "",
         {{"Content-Type", "text/plain;charset=UTF-8"}}},
        {"PATCH without a media type adds none", HttpMethod::Patch, "<a/>", "", {}, {}, "<a/>", {}},
        {"a user content-type suppresses the media type", HttpMethod::Post, "x", "application/json",
         {{" content-type ", "text/csv", true}}, {}, "x", {{"content-type", "text/csv"}}},
        {"a header parameter Content-Type suppresses it too", HttpMethod::Put, "x", "application/json", {},
         {Param{"CONTENT-TYPE", "application/xml", ParamStyle::Header, false}}, "x",
         {{"CONTENT-TYPE", "application/xml"}}},
        {"a disabled user content-type does not", HttpMethod::Post, "x", "application/xml",
         {{"Content-Type", "text/csv", false}}, {}, "x", {{"Content-Type", "application/xml"}}},
        {"DELETE with a body", HttpMethod::Delete, "{\"id\":1}", "application/json", {}, {}, "{\"id\":1}",
         {{"Content-Type", "application/json"}}},
        {"DELETE with a blank body sends neither body nor type", HttpMethod::Delete, "  \n", "application/json", {},
         {}, "", {}},
        {"GET ignores its body", HttpMethod::Get, "ignored ${#Project#missing}", "application/json", {}, {}, "", {}},
        {"OPTIONS ignores its body", HttpMethod::Options, "ignored", "application/json", {}, {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four varying fields are assigned on each pass, so no case sees leftovers of the one
        // before. Endpoint and snapshot stay the same.
        request.body = c.body;
        request.mediaType = c.mediaType;
        request.headers = c.headers;
        request.params = c.params;
        const model::Exchange exchange = send(c.method, "/things");
        ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
        ASSERT_TRUE(exchange.sent);
        // The method is compared twice, here as recorded and below as received, so a difference
        // between record and wire would show.
        EXPECT_EQ(exchange.sent->method, model::httpMethodName(c.method));
        EXPECT_EQ(exchange.sent->body, c.sentBody);
        EXPECT_EQ(exchange.sent->headers, c.sentHeaders);
        EXPECT_TRUE(exchange.unresolved.empty()) << "a body that is not sent is not expanded";
        const Echo echo = echoOf(exchange);
        EXPECT_EQ(echo.method, model::httpMethodName(c.method));
        EXPECT_EQ(echo.target, "/echo/things");
        EXPECT_EQ(echo.body, c.sentBody);
        // Derives the expected wire value from sentHeaders, so the table states it once. The three
        // spellings are those used in the table; an empty result means that no such header may
        // arrive.
        std::string contentType;
        for (const auto& [name, value] : c.sentHeaders) {
            if (name == "Content-Type" || name == "content-type" || name == "CONTENT-TYPE") contentType = value;
        }
        if (contentType.empty()) {
            EXPECT_FALSE(echo.headers.contains("content-type"));
        } else {
            // at() throws when the header is absent, which gtest reports as a failure of this
            // test.
            EXPECT_EQ(echo.headers.at("content-type"), contentType);
        }
    }
}

// An empty path must also remove the endpoint's trailing slash: "/echo/" with "" becomes "/echo".
// The echo comes in the body, which HEAD lacks, so only status and recorded URL can be checked.
TEST_F(RestSendEchoTest, headAnswersWithoutBody) {
    const model::Exchange exchange = send(HttpMethod::Head, "");
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_EQ(exchange.response->status, 200);
    EXPECT_EQ(exchange.response->body, "");
    EXPECT_EQ(exchange.sent->url, server.url("/echo"));
}

// Basic sends the Base64 form of "alice:secret", so the user name must be expanded before
// encoding. The description shows the user for Basic but only a length for Bearer: "t-alice" has 7
// characters, counted after expansion.
TEST_F(RestSendEchoTest, basicAndBearerCredentialsAreExpandedAndDescribed) {
    struct Case {
        // Filled by position: type, user, password, domain, one more field, and last the bearer
        // token. Unused positions are left as {}.
        model::AuthSettings auth;
        const char* authorization;
        const char* described;
    } cases[] = {
        {{model::AuthType::Basic, "${#Project#user}", "secret", {}, {}, {}}, "Basic YWxpY2U6c2VjcmV0",
         "Basic as alice"},
        {{model::AuthType::Bearer, {}, {}, {}, {}, "t-${#Project#user}"}, "Bearer t-alice",
         "Bearer token (7 characters)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.described);
        // The auth is copied into the call, since the table rows are const.
        const model::Exchange exchange = send(HttpMethod::Get, "/me", c.auth);
        ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
        EXPECT_EQ(echoOf(exchange).headers.at("authorization"), c.authorization);
        EXPECT_EQ(exchange.sent->auth, c.described);
        EXPECT_TRUE(exchange.sent->headers.empty()) << "credentials never show among the sent headers";
    }
}

// The name #Project#missing occurs three times, in the endpoint, a query parameter and a header
// value, but must be reported once. Unresolved placeholders do not stop the send; each becomes
// empty text.
TEST_F(RestSendEchoTest, unresolvedNamesAreReportedOnceAndSentAsEmptyText) {
    request.endpoint = server.url("/echo") + "${#Project#missing}";
    request.params = {Param{"a", "${#Project#missing}x", ParamStyle::Query, false},
                      Param{"t", "${#Project#other}", ParamStyle::Template, false}};
    request.headers = {{"X-${#Project#nameless}", "${#Project#missing}", true}};
    const model::AuthSettings auth{model::AuthType::Bearer, {}, {}, {}, {}, "${#Project#token}"};
    const model::Exchange exchange = send(HttpMethod::Get, "/p/{t}", auth);
    // The list follows the order of first use: endpoint, parameters in their order, header name
    // before header value, then credentials. A change in the order of expansion would show here.
    EXPECT_EQ(exchange.unresolved, (std::vector<std::string>{"#Project#missing", "#Project#other",
                                                             "#Project#nameless", "#Project#token"}));
    // A name without a value is kept apart from an expansion that fails.
    EXPECT_TRUE(exchange.expansionErrors.empty());
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    const Echo echo = echoOf(exchange);
    // The endpoint's placeholder vanishes, {t} becomes empty and leaves "/p/", and
    // "${#Project#missing}x" keeps its literal x.
    EXPECT_EQ(echo.target, "/echo/p/?a=x");
    // Even a header whose name shrinks to "X-" and whose value is empty is still sent.
    EXPECT_EQ(echo.headers.at("x-"), "");
}

// Both hooks append to one list, so their relative order can be compared. A listener can thus show
// the outgoing request while the answer is still pending.
TEST_F(RestSendEchoTest, sentIsPublishedBeforeTheNetworkCall) {
    std::vector<std::string> events;
    model::SendDependencies dependencies = model::standardDependencies(*bridge);
    // The real function is kept in its own copy, so the wrapper that takes its place can still
    // make the call.
    model::HttpFunction real = dependencies.http;
    dependencies.http = [&events, real](host::HttpRequest outgoing) {
        // The event is written before outgoing is moved into the real call, as its contents may be
        // gone afterwards.
        events.push_back("http " + outgoing.method + " " + outgoing.url + " body:" +
                         (outgoing.body ? "yes" : "no"));
        return real(std::move(outgoing));
    };
    model::OnSentFunction onSent = [&events](const model::SentRequest& sent) { events.push_back("sent " + sent.url); };
    const model::Exchange exchange =
        await(sendRest(HttpMethod::Get, "/a", request, snapshot, dependencies, onSent, std::nullopt));
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    // "body:no" also shows that a GET leaves the optional body unset instead of passing an empty
    // string.
    EXPECT_EQ(events, (std::vector<std::string>{"sent " + server.url("/echo/a"),
                                                "http GET " + server.url("/echo/a") + " body:no"}));
}

// An HTTP status such as 503 is a completed exchange: response is set, while error and fault stay
// empty.
TEST_F(RestSendEchoTest, statusesOfTheServerAreResultsNotErrors) {
    // Replaces the echo endpoint with the server root, because the status path does not lie below
    // /echo.
    request.endpoint = server.url("");
    request.params = {Param{"code", "503", ParamStyle::Template, false}};
    const model::Exchange failed = send(HttpMethod::Delete, "/status/{code}");
    ASSERT_TRUE(failed.response) << failed.error.value_or("");
    EXPECT_EQ(failed.response->status, 503);
    EXPECT_FALSE(failed.error);
    EXPECT_FALSE(failed.fault);
}

TEST_F(RestSendTest, failuresBecomeTheExchangesErrorAfterPublishingWhatWasBuilt) {
    struct Case {
        const char* name;
        std::string endpoint;
        std::string path;
        // Left empty for the last case, where only a phrase within the error is checked.
        std::string error;
        // Tells whether the failure comes from the check before sending (false) or from the
        // network call itself (true).
        bool httpCalled;
    } cases[] = {
        {"blank endpoint", "  ", "/x", "No endpoint given.", false},
        {"endpoint empty after expansion", " ${#Project#host} ", "/x", "No endpoint given.", false},
        {"no scheme", "localhost:8080", "/x", "Invalid address: localhost:8080/x", false},
        {"another scheme", "ftp://127.0.0.1", "", "Invalid address: ftp://127.0.0.1", false},
        {"nobody listens", "HTTP://127.0.0.1:" + std::to_string(test::unusedPort()), "/x", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request.endpoint = c.endpoint;
        // Starts at zero for each case, as does seen below, so the counts belong to a single send.
        int httpCalls = 0;
        model::SendDependencies dependencies = model::standardDependencies(*bridge);
        // Keeps the real call behind the counter; the connection failure in the last case has to
        // come from an actual attempt.
        model::HttpFunction real = dependencies.http;
        dependencies.http = [&httpCalls, real](host::HttpRequest outgoing) {
            ++httpCalls;
            return real(std::move(outgoing));
        };
        std::vector<model::SentRequest> seen;
        model::OnSentFunction onSent = [&seen](const model::SentRequest& sent) { seen.push_back(sent); };
        const model::Exchange exchange =
            await(sendRest(HttpMethod::Post, c.path, request, snapshot, dependencies, onSent, std::nullopt));
        ASSERT_TRUE(exchange.error);
        if (c.httpCalled) {
            EXPECT_NE(exchange.error->find("Verbindung fehlgeschlagen"), std::string::npos) << *exchange.error;
        } else {
            EXPECT_EQ(*exchange.error, c.error);
        }
        EXPECT_EQ(httpCalls, c.httpCalled ? 1 : 0);
        // Holds for the blank endpoint too: the record is published before the address is judged.
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(exchange.sent);
        EXPECT_FALSE(exchange.response);
    }
}

// An exception from a dependency must end up as text in exchange.error and not escape to the
// caller. Expansion runs before the outgoing request is built, so sent stays empty here.
TEST_F(RestSendTest, expansionFailuresThatThrowBecomeTheError) {
    model::SendDependencies dependencies = model::standardDependencies(*bridge);
    // Stands in for the expansion step. It captures nothing, so the coroutine does not depend on
    // the lambda object staying alive.
    dependencies.expandAll = [](std::vector<std::string>, model::ExpansionSnapshot)
        -> QCoro::Task<std::vector<model::ExpansionResult>> {
        throw std::runtime_error("expansion broke");
        // Never reached, but needed: co_return makes the lambda a coroutine. The exception is
        // therefore stored in the task and appears when it is awaited, not at the call.
        co_return std::vector<model::ExpansionResult>{};
    };
    // A well-formed address, so the thrown exception is the only thing that can produce the
    // expected error.
    request.endpoint = "http://127.0.0.1:1";
    const model::Exchange exchange =
        await(sendRest(HttpMethod::Get, "", request, snapshot, dependencies, {}, std::nullopt));
    EXPECT_EQ(exchange.error, "expansion broke");
    EXPECT_FALSE(exchange.sent);
}

// With auth-int the digest also covers a hash of the body, so a 200 shows that method, path and
// body used for the digest match those sent. The template parameter chooses the algorithm through
// the path.
TEST_F(RestSendEchoTest, digestOfTheLoopbackServerCoversMethodAndBody) {
    request.endpoint = server.url("");
    request.body = "{\"n\":1}";
    request.mediaType = "application/json";
    request.params = {Param{"alg", "SHA-256", ParamStyle::Template, false}};
    const model::AuthSettings auth{model::AuthType::Digest, "${#Project#user}", "secret", {}, {}, {}};
    const model::Exchange exchange = send(HttpMethod::Post, "/digest/{alg}/auth-int", auth);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_EQ(exchange.response->status, 200);
    // The body comes from the protected page, so the answer to the challenge was accepted and not
    // just received.
    EXPECT_EQ(exchange.response->body, "welcome");
    EXPECT_EQ(exchange.sent->auth, "Digest as alice");
}

// Sends the same request twice, before and after the project gets TLS settings, through one host.
// That shows the settings travel with the project and are not tied to the host. As a plain TEST it
// has no fixture and sets the language itself.
TEST(RestSendTlsTest, aProjectRequestUsesTheProjectsTlsSettings) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    QTemporaryDir directory;
    const std::string dir = directory.path().toStdString();
    const auto certificates = test::makeTestCertificates(dir);
    // The client certificate is packed with a password, which later has to be supplied through a
    // project property.
    const auto alice = test::makeClientCertificate(dir, "alice", "p12-S3cret!");
    ASSERT_TRUE(certificates.ok && alice.ok) << "openssl could not make the test certificates";
    // The server wants a client certificate from the company authority; the host trusts the
    // system store only.
    test::TestHttpServer server(certificates.certFile, certificates.keyFile, std::string(), certificates.caFile);
    ASSERT_TRUE(server.running());
    host::HttpClientOptions options;
    options.caFile = "/etc/ssl/certs/ca-certificates.crt";
    auto created = host::NativeHost::create(options);
    ASSERT_TRUE(created) << created.error();
    // Created from the host inside the result object and declared after it, so it is destroyed
    // first.
    model::HostBridge bridge(**created);

    model::Project project;
    model::RestRequest request;
    request.id = "rr1";
    request.endpoint = server.url("");
    // Each level holds a copy of the one below: request goes into method, method into resource,
    // resource into service. A change to request after this line would not reach the project.
    model::RestMethod method{"m1", "Get", HttpMethod::Get, {}, {request}};
    model::RestResource resource{"res1", "Echo", "/echo", {}, {method}};
    project.restServices = {model::RestService{"s1", "Service", {}, {resource}}};
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"p12Password", "p12-S3cret!"}};
    // The result refers to nodes inside project, so project must stay alive while it is used.
    const auto found = findRestRequest(project, "rr1");
    ASSERT_TRUE(found);

    // The first attempt has to fail because the server's certificate comes from the test
    // authority, which the host's certificate store does not contain.
    const model::Exchange refused =
        await(sendProjectRestRequest(project, *found, snapshot, model::standardDependencies(bridge)));
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("Zertifikat nicht vertrauenswürdig: "), std::string::npos) << *refused.error;

    // Supplies both directions at once: the authority for checking the server, and the client's
    // own certificate with its password. The password is a placeholder, so TLS settings must be
    // expanded as well.
    project.tls = model::TlsSettings{certificates.caFile, alice.p12File, "", "${#Project#p12Password}"};
    // Looked up again after the project was changed, so that the second send starts from current
    // nodes.
    const auto again = findRestRequest(project, "rr1");
    const model::Exchange exchange =
        await(sendProjectRestRequest(project, *again, snapshot, model::standardDependencies(bridge)));
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    // The server reports the name in the client certificate it was shown. value() yields "" when
    // the key is absent, which then fails the comparison without throwing.
    EXPECT_EQ(nlohmann::json::parse(exchange.response->body).value("clientCertificate", ""), "alice");
    EXPECT_TRUE(exchange.unresolved.empty());
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

// Checks digest against a second, independent server, with a query in the target. The digest
// covers the request target, so "?v=a%20b" must be hashed exactly as it is sent.
TEST_F(RestSendTest, digestAgainstApacheWithAQuery) {
    test::ApacheDigestServer apache;
    // A reason to skip means that this machine cannot run the server. The test then ends as
    // skipped, which is different from a server that should run but fails.
    if (!apache.skipReason().empty()) GTEST_SKIP() << apache.skipReason();
    ASSERT_TRUE(apache.running()) << apache.failure();
    request.endpoint = apache.url("");
    request.params = {Param{"file", "index.txt", ParamStyle::Template, false},
                      Param{"v", "a b", ParamStyle::Query, false}};
    // The wrong password must end in a normal response with status 401, not in an error and not in
    // endless retries.
    for (const auto& [password, status] : {std::pair{"secret", 200}, std::pair{"wrong", 401}}) {
        SCOPED_TRACE(password);
        const model::AuthSettings auth{model::AuthType::Digest, "alice", password, {}, {}, {}};
        const model::Exchange exchange = send(HttpMethod::Get, "/private/{file}", auth);
        ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
        EXPECT_EQ(exchange.response->status, status);
        if (status == 200) {
            EXPECT_EQ(exchange.response->body, "apache says hi\n");
        }
    }
}

// The peer reports what it saw after the handshake. NTLM takes several messages on one connection,
// so this checks that method, path and body still belong to the request that is finally accepted.
TEST_F(RestSendTest, ntlmHandshakeCarriesMethodPathAndBody) {
    test::NtlmPeerServer ntlm;
    if (!ntlm.skipReason().empty()) GTEST_SKIP() << ntlm.skipReason();
    ASSERT_TRUE(ntlm.running()) << "the NTLM server did not start";
    // Here the endpoint ends with a slash and the path "secret" has none; together they must give
    // "/secret".
    request.endpoint = ntlm.url("/");
    request.body = "{\"who\":\"${#Project#user}\"}";
    request.mediaType = "application/json";
    request.params = {Param{"q", "a b", ParamStyle::Query, false}};
    // Added next to the three properties from SetUp, so the password too goes through expansion.
    snapshot.scopes.Project["pw"] = "secret";
    const model::AuthSettings auth{model::AuthType::Ntlm, "alice", "${#Project#pw}", "CORP", "", {}};
    const model::Exchange exchange = send(HttpMethod::Put, "secret", auth);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_EQ(exchange.response->status, 200) << exchange.response->body;
    const auto report = nlohmann::json::parse(exchange.response->body);
    // value() falls back to false, so a report without this key counts as not authenticated; the
    // whole report is printed on failure.
    EXPECT_TRUE(report.value("authenticated", false)) << report.dump();
    EXPECT_EQ(report["method"], "PUT");
    EXPECT_EQ(report["path"], "/secret?q=a%20b");
    EXPECT_EQ(report["body"], "{\"who\":\"alice\"}");
    EXPECT_EQ(report["domain"], "CORP");
    // The description joins domain and user with one backslash, written doubled in C++. The
    // password does not appear in it.
    EXPECT_EQ(exchange.sent->auth, "NTLM as CORP\\alice");
}

}  // namespace
}  // namespace quillmar::rest
