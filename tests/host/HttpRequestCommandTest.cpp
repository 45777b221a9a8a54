/*
 * Drives the host's HTTP command end to end against a loopback server that each test starts anew.
 * Requests go out through send, which waits for the coroutine; get builds on it to look at what
 * came back, and echo to look at what the server received. HttpRequest is filled by position: URL,
 * method, headers, body, timeout in milliseconds, credentials. A status such as 404 is still a
 * successful result, while refused or broken requests give an error text whose opening words name
 * the kind of failure, which is why many checks compare prefixes.
 */
#include "host/CommandDispatch.h"
#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QThread>
#include <nlohmann/json.hpp>

namespace quillmar::host {
namespace {

using test::await;

class HttpRequestCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "the loopback test server did not start";
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    Result<HttpResponse> send(HttpRequest request) { return await(host->http_request(std::move(request))); }

    HttpResponse get(const std::string& path, HeaderList headers = {}) {
        // The helper returns a value, so it cannot use ASSERT; on failure the test is marked
        // failed and goes on with an empty response.
        auto response = send(HttpRequest{server.url(path), "GET", std::move(headers), {}, {}, {}});
        EXPECT_TRUE(response) << response.error();
        return response ? *response : HttpResponse{};
    }

    // What the server saw, from its /echo endpoint.
    nlohmann::json echo(HttpRequest request) {
        request.url = server.url("/echo");
        auto response = send(std::move(request));
        EXPECT_TRUE(response) << response.error();
        return response ? nlohmann::json::parse(response->body) : nlohmann::json();
    }

    // Collects the values of one header in the order the server saw them, duplicates included. The
    // name must be given in lower case, since just the echoed names are folded.
    static std::vector<std::string> headerValues(const nlohmann::json& echoed, const std::string& name) {
        std::vector<std::string> values;
        for (const auto& pair : echoed["headers"]) {
            std::string key = pair[0];
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key == name) values.push_back(pair[1]);
        }
        return values;
    }

    // Members are destroyed in reverse order, so the host and its connections go before the
    // server.
    test::TestHttpServer server;
    std::unique_ptr<NativeHost> host;
};

TEST_F(HttpRequestCommandTest, sendsMethodUpperCasedAndExtensionMethodsUnchanged) {
    EXPECT_EQ(echo(HttpRequest{"", "post", {}, std::string("x"), {}, {}})["method"], "POST");
    EXPECT_EQ(echo(HttpRequest{"", "QUERY", {}, std::string("q"), {}, {}})["method"], "QUERY");
    // A method in lower case is raised even when the request has no body.
    EXPECT_EQ(echo(HttpRequest{"", "delete", {}, {}, {}, {}})["method"], "DELETE");
}

TEST_F(HttpRequestCommandTest, refusesMethodThatIsNoToken) {
    // A space, an empty string, a quote and a non-ASCII letter each break the token rule of HTTP.
    // The error repeats the method as given, so the empty one leaves the bare prefix.
    for (const std::string method : {"GET /", "", "GE\"T", "G\xC3\xA4T"}) {
        SCOPED_TRACE(method);
        auto response = send(HttpRequest{server.url("/echo"), method, {}, {}, {}, {}});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), "Ungültige HTTP-Methode: " + method);
    }
}

TEST_F(HttpRequestCommandTest, addsDefaultHeadersOnlyWhenTheCallerHasNone) {
    const auto plain = echo(HttpRequest{"", "GET", {}, {}, {}, {}});
    EXPECT_EQ(headerValues(plain, "user-agent"), std::vector<std::string>{"Quillmar/1.1.0"});
    EXPECT_EQ(headerValues(plain, "accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(headerValues(plain, "accept-encoding"), std::vector<std::string>{"gzip,br"});
    EXPECT_TRUE(headerValues(plain, "cookie").empty());

    const auto own = echo(
        HttpRequest{"",
                    "GET",
                    {{"User-Agent", "Tester/2"}, {"Accept-Encoding", "identity"}, {"accept", "text/xml"}},
                    {},
                    {},
                    {}});
    EXPECT_EQ(headerValues(own, "user-agent"), std::vector<std::string>{"Tester/2"});
    EXPECT_EQ(headerValues(own, "accept-encoding"), std::vector<std::string>{"identity"});
    EXPECT_EQ(headerValues(own, "accept"), std::vector<std::string>{"text/xml"});
}

TEST_F(HttpRequestCommandTest, sendsCallerHeadersInOrderWithDuplicatesAndNothingExtra) {
    const auto echoed = echo(HttpRequest{
        "", "POST", {{"X-Dup", "1"}, {"X-Dup", "2"}, {"X-Empty", ""}}, std::string("<a/>"), {}, {}});
    // Both X-Dup values arrive as separate headers, neither merged into one line nor reduced to
    // the last.
    EXPECT_EQ(headerValues(echoed, "x-dup"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(headerValues(echoed, "x-empty"), std::vector<std::string>{""});
    EXPECT_TRUE(headerValues(echoed, "content-type").empty()) << "no Content-Type is added";
    // Some HTTP clients add an Expect header to requests with a body; none may appear here.
    EXPECT_TRUE(headerValues(echoed, "expect").empty());
    EXPECT_EQ(echoed["body"], "<a/>");
}

TEST_F(HttpRequestCommandTest, sendsBasicAndBearerCredentialsAndIgnoresOtherKinds) {
    auto withAuth = [&](Auth auth) {
        return headerValues(echo(HttpRequest{"", "GET", {}, {}, {}, auth}), "authorization");
    };
    // The credentials are encoded as UTF-8 before Base64, so the ä goes in as the two bytes C3 A4.
    EXPECT_EQ(withAuth(Auth{"basic", "user", "pässword", "", "", ""}),
              std::vector<std::string>{"Basic dXNlcjpww6Rzc3dvcmQ="});
    // Empty credentials still send a header: Og== is the Base64 form of the lone colon between
    // user and password.
    EXPECT_EQ(withAuth(Auth{"basic", "", "", "", "", ""}), std::vector<std::string>{"Basic Og=="});
    EXPECT_EQ(withAuth(Auth{"bearer", "", "", "", "", "tok.en"}), std::vector<std::string>{"Bearer tok.en"});
    // The kind is matched exactly, so the capitalised Basic counts as unknown and sends no header.
    EXPECT_TRUE(withAuth(Auth{"Basic", "user", "pw", "", "", ""}).empty());
    EXPECT_TRUE(withAuth(Auth{"none", "user", "pw", "", "", ""}).empty());
}

TEST_F(HttpRequestCommandTest, reportsStandardReasonPhraseNotTheServersOne) {
    const auto custom = get("/status/200?reason=Okay");
    EXPECT_EQ(custom.status, 200);
    EXPECT_EQ(custom.statusText, "OK");
    // 299 has no standard phrase, so the text stays empty and is not taken from the server.
    EXPECT_EQ(get("/status/299").statusText, "");
    const auto notFound = get("/status/404");
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.statusText, "Not Found");
    EXPECT_EQ(get("/status/500").statusText, "Internal Server Error");
}

TEST_F(HttpRequestCommandTest, keepsRepeatedHeadersGroupedByFirstOccurrence) {
    const auto cookies = get("/cookies");
    HeaderList setCookies;
    for (const auto& header : cookies.headers) {
        if (header.first == "set-cookie") setCookies.push_back(header);
    }
    // Repeated cookies stay separate entries, because a Set-Cookie value can itself contain commas
    // and joining would make them ambiguous.
    EXPECT_EQ(setCookies, (HeaderList{{"set-cookie", "a=1; Path=/"}, {"set-cookie", "b=2; Path=/"}}));

    HeaderList custom;
    for (const auto& header : get("/repeated").headers) {
        if (header.first.rfind("x-", 0) == 0) custom.push_back(header);
    }
    // Both x-a values stand together ahead of x-b, and names come out in lower case.
    EXPECT_EQ(custom, (HeaderList{{"x-a", "1"}, {"x-a", "3"}, {"x-b", "2"}}));
}

TEST_F(HttpRequestCommandTest, doesNotStoreOrSendCookies) {
    (void)get("/cookies");
    EXPECT_TRUE(headerValues(echo(HttpRequest{"", "GET", {}, {}, {}, {}}), "cookie").empty());
}

TEST_F(HttpRequestCommandTest, decodesBodiesByCharsetAndByteOrderMark) {
    // The charset is quoted and follows a space, both percent-encoded in the query. Byte E4 is ä
    // in Latin-1 and becomes C3 A4 in UTF-8.
    EXPECT_EQ(get("/body?hex=e4&ct=text/xml;%20charset=%22ISO-8859-1%22").body, "\xC3\xA4");
    // The leading EF BB BF is a byte order mark; it selects the decoding and is dropped from the
    // text.
    EXPECT_EQ(get("/body?hex=efbbbf3c612f3e&ct=text/xml").body, "<a/>");
    const auto empty = get("/body?hex=&ct=text/plain");
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_FALSE(empty.bodyBase64);
}

TEST_F(HttpRequestCommandTest, addsBase64ForBodiesWithNulOrInvalidUtf8) {
    const auto nul = get("/body?hex=610062&ct=text/plain");
    // The length is given because a plain literal would end at the NUL.
    EXPECT_EQ(nul.body, std::string("a\0b", 3));
    EXPECT_EQ(nul.bodyBase64, "YQBi");
    const auto latin = get("/body?hex=e4&ct=text/plain;charset=latin1");
    EXPECT_EQ(latin.body, "\xC3\xA4");
    // The text decodes without loss, yet the raw byte E4 alone is not valid UTF-8, so Base64
    // carries the original byte along.
    EXPECT_EQ(latin.bodyBase64, "5A==");
    EXPECT_FALSE(get("/body?hex=c3a4&ct=text/plain").bodyBase64);
}

TEST_F(HttpRequestCommandTest, capsBase64AtTwoMebibytes) {
    const auto png = get("/binary/3145728");
    EXPECT_EQ(png.size, 3145728u);
    ASSERT_TRUE(png.bodyBase64);
    // Base64 turns each group of three bytes, the last one padded, into four characters. For
    // 2097152 bytes that is 699051 groups and 2796204 characters, while size above still counts
    // all 3145728 bytes.
    EXPECT_EQ(png.bodyBase64->size(), 4 * ((2097152 + 2) / 3));
    // Twelve characters cover the first nine bytes, so the cap cuts off the end of the body and
    // not its start.
    EXPECT_EQ(png.bodyBase64->substr(0, 12), "iVBORw0KGgoA");
    EXPECT_NE(png.body.find("\xEF\xBF\xBD"), std::string::npos) << "the body is the lossy decoding";
}

TEST_F(HttpRequestCommandTest, decompressesGzipAndBrotliAndCountsDecompressedBytes) {
    for (const char* path : {"/gzip/10000", "/brotli/10000"}) {
        SCOPED_TRACE(path);
        const auto response = get(path);
        // Size counts the bytes after decompression, not those sent over the wire.
        EXPECT_EQ(response.size, 10000u);
        EXPECT_EQ(response.body.substr(0, 9), "Quillmar ");
    }
    // With the caller's own Accept-Encoding the answer is passed on as it came.
    const auto raw = get("/gzip/10000", {{"Accept-Encoding", "gzip"}});
    EXPECT_LT(raw.size, 1000u);
    // Compressed bytes are not valid UTF-8, so the untouched answer comes with Base64.
    EXPECT_TRUE(raw.bodyBase64);
}

TEST_F(HttpRequestCommandTest, followsAtMostTenRedirects) {
    const auto ten = get("/redirect/10");
    EXPECT_EQ(ten.status, 200);
    // One hop too many is an error; the last redirect is not handed out as a response.
    auto eleven = send(HttpRequest{server.url("/redirect/11"), "GET", {}, {}, {}, {}});
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().rfind("Fehler: ", 0), 0u) << eleven.error();
}

TEST_F(HttpRequestCommandTest, timesOutWithItsHeadingAndWaitsWithoutLimit) {
    // The limit of 300 ms runs out long before the server answers at 1500 ms.
    auto late = send(HttpRequest{server.url("/delay/1500"), "GET", {}, {}, 300, {}});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().rfind("Zeitüberschreitung: ", 0), 0u) << late.error();

    // Zero means no limit, not an immediate timeout.
    auto unlimited = send(HttpRequest{server.url("/delay/300"), "GET", {}, {}, 0, {}});
    ASSERT_TRUE(unlimited) << unlimited.error();
    EXPECT_GE(unlimited->timeMs, 300u);
}

TEST_F(HttpRequestCommandTest, namesConnectionFailuresWithCauseLines) {
    // Nothing listens on this port, so the system refuses the connection at once and no timeout is
    // involved.
    const int port = test::unusedPort();
    auto refused = send(HttpRequest{"http://127.0.0.1:" + std::to_string(port) + "/", "GET", {}, {}, {}, {}});
    ASSERT_FALSE(refused);
    const std::string& text = refused.error();
    EXPECT_EQ(text.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << text;
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << text;
    // Causes follow the heading on lines of their own, indented and marked with an arrow.
    EXPECT_NE(text.find("\n  \u2192 "), std::string::npos) << text;
    EXPECT_NE(text.find("Connection refused"), std::string::npos) << text;
}

TEST_F(HttpRequestCommandTest, refusesInvalidRequestsBeforeSending) {
    struct Case {
        const char* name;
        HttpRequest request;
    };
    const std::vector<Case> cases = {
        {"unparsable url", {"http://[::1", "GET", {}, {}, {}, {}}},
        {"no host", {"http://:8080/path", "GET", {}, {}, {}, {}}},
        {"other scheme", {"ftp://127.0.0.1/x", "GET", {}, {}, {}, {}}},
        {"relative url", {"/just/a/path", "GET", {}, {}, {}, {}}},
        {"bad header name", {server.url("/echo"), "GET", {{"Bad Name", "x"}}, {}, {}, {}}},
        {"header value with line break",
         {server.url("/echo"), "GET", {{"X", "a\r\nInjected: yes"}}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = send(c.request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().rfind("Ungültiger Request: ", 0), 0u) << response.error();
    }
}

TEST_F(HttpRequestCommandTest, reusesOneConnectionForSequentialRequests) {
    // The port the server sees on the client's side identifies the TCP connection: the same port
    // means it was reused.
    const auto first = echo(HttpRequest{"", "GET", {}, {}, {}, {}});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(echo(HttpRequest{"", "GET", {}, {}, {}, {}})["clientPort"], first["clientPort"]);
}

TEST_F(HttpRequestCommandTest, closesConnectionsThatStayIdle) {
    HttpClientOptions options = HttpClient::defaultOptions();
    options.idleTimeout = std::chrono::milliseconds(200);
    // The idle timeout is set at creation, so this test needs its own host beside the fixture's.
    auto shortLived = NativeHost::create(options);
    ASSERT_TRUE(shortLived);
    auto port = [&] {
        auto response =
            await((*shortLived)->http_request(HttpRequest{server.url("/echo"), "GET", {}, {}, {}, {}}));
        return response ? nlohmann::json::parse(response->body)["clientPort"].get<int>() : -1;
    };
    const int first = port();
    EXPECT_EQ(port(), first) << "reused while fresh";
    // Three times the idle timeout, with the event loop running so that the client can act on the
    // expiry.
    test::runEventLoopFor(std::chrono::milliseconds(600));
    EXPECT_NE(port(), first);
}

TEST_F(HttpRequestCommandTest, runsConcurrentRequestsOnTheSharedPool) {
    std::vector<QCoro::Task<Result<HttpResponse>>> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(host->http_request(HttpRequest{server.url("/delay/400"), "GET", {}, {}, {}, {}}));
    const auto started = std::chrono::steady_clock::now();
    for (auto& task : tasks) {
        auto response = await(std::move(task));
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->body, "late");
    }
    // One after another the requests would need at least 8 * 400 = 3200 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(8 * 400));
}

TEST_F(HttpRequestCommandTest, answersCallersOnOtherThreadsOnTheirOwnThread) {
    std::optional<Result<HttpResponse>> result;
    QThread* resumedOn = nullptr;
    // The coroutine reaches its captures through this lambda object, so the lambda must live until
    // the coroutine ends. It does, because the loop below waits for the worker.
    auto sendAndNote = [&]() -> QCoro::Task<Result<HttpResponse>> {
        HttpRequest request{server.url("/status/202"), "GET", {}, {}, {}, {}};
        Result<HttpResponse> response = co_await host->http_request(std::move(request));
        // Noted after the co_await, this is the thread on which the caller was resumed.
        resumedOn = QThread::currentThread();
        co_return response;
    };
    std::unique_ptr<QThread> worker(QThread::create([&] { result.emplace(await(sendAndNote())); }));
    worker->start();
    // The client lives on this thread: its event loop must run while the worker waits.
    while (!worker->isFinished()) test::runEventLoopFor(std::chrono::milliseconds(20));
    // The worker has finished by now, so its result can be read without a lock. The first check
    // covers a worker that never stored one.
    ASSERT_TRUE(result && *result) << (result ? result->error() : "no result");
    EXPECT_EQ((*result)->status, 202);
    EXPECT_EQ(resumedOn, worker.get());
}

TEST_F(HttpRequestCommandTest, serialisesTheRecordWithItsKeysInOrder) {
    // The single NUL byte forces bodyBase64 into the record, so the optional key is covered as
    // well.
    const auto json = toJson(get("/body?hex=00&ct=application/octet-stream"));
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "statusText", "headers", "body", "timeMs", "size",
                                              "bodyBase64"}));
    // Without Base64 the key is left out altogether, not written as null.
    EXPECT_FALSE(toJson(get("/status/204")).contains("bodyBase64"));
}

}  // namespace
}  // namespace quillmar::host

namespace quillmar::host {
namespace {

// The loopback server checks the Digest response with its own computation.
TEST_F(HttpRequestCommandTest, answersDigestChallengesForEveryAlgorithm) {
    struct Case {
        const char* path;
        const char* method;
        std::optional<std::string> body;
    };
    // The last rows cover special inputs: auth-int with no body, a challenge without qop, and a
    // lower-case method with a query. In the last one the hash must use GET and the still encoded
    // a%20b, since both sides have to hash what is actually sent.
    const std::vector<Case> cases = {
        {"/digest/MD5/auth", "GET", {}},
        {"/digest/MD5-sess/auth", "GET", {}},
        {"/digest/SHA-256/auth", "GET", {}},
        {"/digest/SHA-256-sess/auth", "GET", {}},
        {"/digest/SHA-512-256/auth", "GET", {}},
        {"/digest/SHA-512-256-sess/auth", "GET", {}},
        {"/digest/MD5/auth-int", "POST", std::string("<order/>")},
        {"/digest/SHA-256/auth-int", "POST", {}},
        {"/digest/MD5/none", "GET", {}},
        {"/digest/MD5/auth?item=a%20b&x=1", "get", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto response = send(HttpRequest{
            server.url(c.path), c.method, {}, c.body, {}, Auth{"digest", "alice", "secret", "", "", ""}});
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "welcome");
    }
}

TEST_F(HttpRequestCommandTest, digestReturnsTheServersAnswerWhenNoAnswerCanWin) {
    const Auth wrong{"digest", "alice", "wrong", "", "", ""};
    auto denied = send(HttpRequest{server.url("/digest/MD5/auth"), "GET", {}, {}, {}, wrong});
    ASSERT_TRUE(denied) << denied.error();
    EXPECT_EQ(denied->status, 401) << "no third attempt";

    // Without a challenge the credentials play no part and the first answer stands.
    auto open = send(HttpRequest{server.url("/status/200"), "GET", {}, {}, {}, wrong});
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(open->status, 200);

    auto noDigest = send(HttpRequest{server.url("/status/401"), "GET", {}, {}, {}, wrong});
    ASSERT_TRUE(noDigest) << noDigest.error();
    EXPECT_EQ(noDigest->status, 401) << "a 401 without Digest challenge is the answer";
}

TEST_F(HttpRequestCommandTest, answerAboveTheMaximumEndsTheTransfer) {
    struct Case {
        const char* name;
        std::string acceptEncoding;  // identity: a Content-Length to check first; empty: gzip by the client
        std::uint64_t max;
        bool fits;
    };
    // The limit is inclusive: an answer of 5000 bytes fits 5000 but not 4999. Zero switches the
    // check off. With gzip the compressed length would fit, so the decompressed bytes have to be
    // counted.
    const std::vector<Case> cases = {
        {"announced length above", "identity", 4999, false},
        {"announced length exactly", "identity", 5000, true},
        {"decompressed body above", "", 4999, false},
        {"no limit", "identity", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderList headers;
        if (!c.acceptEncoding.empty()) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
        HttpRequest request{server.url("/gzip/5000"), "GET", headers, {}, {}, {}};
        request.maxResponseBytes = c.max;
        auto response = send(request);
        if (c.fits) {
            ASSERT_TRUE(response) << response.error();
            EXPECT_EQ(response->size, 5000u);
        } else {
            ASSERT_FALSE(response);
            EXPECT_EQ(response.error(),
                      "Fehler: Die Antwort ist größer als die Höchstgröße von 4999 Bytes; die Übertragung wurde "
                      "abgebrochen (" + server.url("/gzip/5000") + ")");
        }
    }
    // The client stays usable after an ended transfer.
    EXPECT_EQ(get("/status/200").status, 200);
}

TEST_F(HttpRequestCommandTest, reportsDownloadProgressOfLargeAnswersOnly) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // Identity keeps the answer uncompressed, so received bytes and announced total are measured
    // alike and meet at 12000000.
    HttpRequest large{server.url("/gzip/12000000"), "GET", {{"Accept-Encoding", "identity"}}, {}, {}, {}};
    large.onProgress = [&reports](std::uint64_t received, std::uint64_t total) { reports.emplace_back(received, total); };
    auto response = send(large);
    ASSERT_TRUE(response) << response.error();
    // Calling back on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{12'000'000}, std::uint64_t{12'000'000}));
    // Strictly rising values also rule out a repeated final report.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);

    reports.clear();
    HttpRequest small{server.url("/gzip/5000"), "GET", {}, {}, {}, {}};
    // The copied callback still writes to the same vector, hence the clear above.
    small.onProgress = large.onProgress;
    ASSERT_TRUE(send(small));
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace quillmar::host
