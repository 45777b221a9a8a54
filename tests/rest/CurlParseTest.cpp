/*
 * Checks how parseCurl turns a command line into method, address, headers, body, credentials and a
 * list of ignored options, or into an error message. A table of short commands covers the reading
 * rules, and separate tests cover options that are not taken over, credentials, refusals and very
 * large or binary input. Tests that expect success go through the fixture's parsed helper, while
 * the refusals call parseCurl directly to reach the error. The messages depend on the language of
 * the shared catalogue, which the fixture sets around each test.
 */
#include "rest/CurlParse.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

namespace quillmar::rest {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

class CurlParseTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // A failed parse is recorded with its command and gives an empty result, so the caller's
    // checks go on without reading a value that is not there.
    static ParsedCurl parsed(const std::string& text) {
        auto result = parseCurl(text);
        EXPECT_TRUE(result) << text << ": " << result.error();
        return result ? *result : ParsedCurl{};
    }
};

TEST_F(CurlParseTest, readsTheRequestParts) {
    struct Case {
        const char* name;
        std::string text;
        std::string method;
        std::string url;
        Headers headers;
        std::string body;
    };
    // The type that -d and its relatives bring when the command names none. --json brings its own
    // two headers instead, and with -G the data goes into the address and no type is added.
    const std::string form = "application/x-www-form-urlencoded";
    // Pieces of -d are joined with "&", pieces of --json directly: '{"a":' and '1}' give {"a":1}.
    // For --data-urlencode only the value is encoded: 'a=b c&' gives "a=b%20c%26", 'x y' has no
    // name and gives "x%20y", and '=z!' loses its equals sign and gives "z!". In "-sSLXPOST" the X
    // takes the rest of the word as its value; in "-kd a=1" the d takes the next word. An empty ''
    // must count as the value of -d, or the following -H would be swallowed.
    const Case cases[] = {
        {"address gets http and headers are trimmed", "curl 'x' -H 'A: 1' -H 'B:2'", "GET", "http://x",
         {{"A", "1"}, {"B", "2"}}, ""},
        {"explicit method and raw data", R"(curl -XPUT --data-raw '{"a":1}' https://h/p)", "PUT", "https://h/p",
         {{"Content-Type", form}}, R"({"a":1})"},
        {"json adds its two headers", R"(curl --json '{"a":1}' https://h)", "POST", "https://h",
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, R"({"a":1})"},
        {"json pieces are joined without a separator", R"(curl --json '{"a":' --json '1}' https://h)", "POST",
         "https://h", {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, R"({"a":1})"},
        {"json keeps a given content type", "curl -H 'content-type: text/x' --json 1 https://h", "POST",
         "https://h", {{"content-type", "text/x"}, {"Accept", "application/json"}}, "1"},
        {"get moves data into the query", "curl -G -d q=1 -d r=2 https://h/s", "GET", "https://h/s?q=1&r=2", {}, ""},
        {"get appends to an existing query", "curl -G -d r=2 'https://h/s?q=1'", "GET", "https://h/s?q=1&r=2",
         {}, ""},
        {"data parts joined", "curl -d a=1 -d b=2 https://h", "POST", "https://h", {{"Content-Type", form}},
         "a=1&b=2"},
        {"data taken literally with @", "curl --data-binary @file.json https://h", "POST", "https://h",
         {{"Content-Type", form}}, "@file.json"},
        {"urlencode forms", "curl --data-urlencode 'a=b c&' --data-urlencode 'x y' --data-urlencode '=z!' h",
         "POST", "http://h", {{"Content-Type", form}}, "a=b%20c%26&x%20y&z!"},
        {"head", "curl -I https://h", "HEAD", "https://h", {}, ""},
        {"method is upper-cased", "curl -X patch https://h", "PATCH", "https://h", {}, ""},
        {"unknown methods are kept", "curl --request PURGE https://h", "PURGE", "https://h", {}, ""},
        {"attached long value", "curl --request=DELETE --url=https://h/x", "DELETE", "https://h/x", {}, ""},
        {"url option replaces the address", "curl https://a --url https://b", "GET", "https://b", {}, ""},
        {"header shorthands", "curl -A ua/1 -e https://r -b 'a=1; b=2' https://h", "GET", "https://h",
         {{"User-Agent", "ua/1"}, {"Referer", "https://r"}, {"Cookie", "a=1; b=2"}}, ""},
        {"header without colon is no header; Name; is an empty one", "curl -H nocolon -H ':x' -H 'E;' h", "GET",
         "http://h", {{"E", ""}}, ""},
        {"empty value drops a header, but keeps content type empty",
         "curl -H 'Accept:' -H 'Content-Type:' -d x h", "POST", "http://h", {{"Content-Type", ""}}, "x"},
        {"bearer option becomes a header", "curl --oauth2-bearer tok h", "GET", "http://h",
         {{"Authorization", "Bearer tok"}}, ""},
        {"clustered short flags with a value", "curl -sSLXPOST -kd a=1 h", "POST", "http://h",
         {{"Content-Type", form}}, "a=1"},
        {"continuation lines", "curl https://h/x \\\n  -H 'A: 1' \\\n  --data-raw 'b'", "POST", "https://h/x",
         {{"A", "1"}, {"Content-Type", form}}, "b"},
        {"an empty data word is a value", "curl -X POST -d '' -H 'A: 1' https://h", "POST", "https://h",
         {{"A", "1"}}, ""},
        {"curl.exe and windows line ends", "CURL.EXE https://h\r\n", "GET", "https://h", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedCurl p = parsed(c.text);
        EXPECT_EQ(p.method, c.method);
        EXPECT_EQ(p.url, c.url);
        EXPECT_EQ(p.headers, c.headers);
        EXPECT_EQ(p.body, c.body);
    }
}

TEST_F(CurlParseTest, valuesOfOptionsItDoesNotTakeOverNeverBecomeTheAddress) {
    // Options of real curl with a value: listed in ignored with it, unless they only steer curl
    // itself (output, timeouts, proxies, certificates).
    const ParsedCurl p = parsed(
        "curl -o out.txt -m 10 --compressed -k --url-query a=b --trace-ascii log --capath /etc/ssl "
        "--range 0-99 -r 5-6 -F 'f=@x' --form-string 'g=h' -b jar.txt -H @headers.txt --frobnicate "
        "-Q 'DELE x' -z yesterday https://h/");
    // If the parser did not know that -m takes a value, the "10" would be read as the address.
    EXPECT_EQ(p.url, "https://h/");
    // Neither -F nor --url-query may turn the request into a POST, since their data is left out.
    EXPECT_EQ(p.method, "GET");
    // "-b jar.txt" has no equals sign and so names a cookie file, and "-H @headers.txt" names a
    // header file; neither may leave a header behind.
    EXPECT_TRUE(p.headers.empty());
    // Entries keep the order of the command, each as option, space and value without its quotes.
    // The unknown --frobnicate is listed alone, so it must not take the following -Q as its value.
    // -o, -m, --compressed and -k are dropped silently.
    EXPECT_EQ(p.ignored, (Texts{"--url-query a=b", "--trace-ascii log", "--capath /etc/ssl", "--range 0-99",
                                "-r 5-6", "-F f=@x", "--form-string g=h", "-b jar.txt", "-H @headers.txt",
                                "--frobnicate", "-Q DELE x", "-z yesterday"}));
}

TEST_F(CurlParseTest, readsCredentialsAndTheirScheme) {
    ParsedCurl basic = parsed("curl -u alice:se:cret https://h");
    ASSERT_TRUE(basic.basicAuth);
    // The split is at the first colon, so a password may contain colons itself.
    EXPECT_EQ(*basic.basicAuth, (CurlBasicAuth{"alice", "se:cret"}));
    EXPECT_EQ(basic.authType, CurlAuthType::Basic);

    ParsedCurl userOnly = parsed("curl --user bob https://h");
    // Without a colon the whole word is the user name and the password is empty.
    EXPECT_EQ(*userOnly.basicAuth, (CurlBasicAuth{"bob", ""}));

    // The scheme option may stand before or after -u.
    EXPECT_EQ(parsed("curl --digest -u a:b h").authType, CurlAuthType::Digest);
    EXPECT_EQ(parsed("curl -u 'CORP\\a:b' --ntlm h").authType, CurlAuthType::Ntlm);
    // A scheme that is not supported is reported as ignored rather than silently replaced by
    // another.
    EXPECT_EQ(parsed("curl --negotiate -u : h").ignored, Texts{"--negotiate"});
}

TEST_F(CurlParseTest, refusesWhatIsNoUsableCommand) {
    struct Case {
        std::string text;
        std::string message;
    };
    // An option at the end without its value, as in "curl -d", gives no error of its own; the
    // missing address is what gets reported. Only an unclosed quote has a separate message.
    const Case cases[] = {
        {"wget https://h", "Not a cURL command"},
        {"", "Not a cURL command"},
        {"curl -H 'A: 1' -k", "cURL command without a URL"},
        {"curl -d", "cURL command without a URL"},
        {"curl 'https://h", "cURL command: unclosed quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = parseCurl(c.text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
    }
    // Messages are looked up when parseCurl runs, so a switch of language takes effect at once.
    // TearDown sets German anyway, so nothing has to be restored here.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    EXPECT_EQ(parseCurl("curl -v").error(), "cURL-Befehl ohne Adresse");
    EXPECT_EQ(parseCurl("ls").error(), "Kein cURL-Befehl");
}

TEST_F(CurlParseTest, takesBinaryAndHugeInputWithoutTrouble) {
    std::string binary = "curl https://h --data-binary '";
    for (int i = 0; i < 256; ++i) {
        // The single quote is left out because it would close the quoted word. The NUL byte, line
        // breaks and the backslash stay in, so the parser must not treat the text as a C string.
        if (i != '\'') binary += static_cast<char>(i);
    }
    binary += "'";
    const ParsedCurl p = parsed(binary);
    EXPECT_EQ(p.method, "POST");
    // Only the presence of a body is checked, not its bytes.
    EXPECT_FALSE(p.body.empty());

    const std::string big(8 * 1024 * 1024, 'a');
    std::string many = "curl https://h";
    for (int i = 0; i < 200'000; ++i) many += " -d x";
    EXPECT_EQ(parsed("curl https://h -d " + big).body.size(), big.size());
    // 200,000 times "x" with 199,999 "&" between them makes 399,999 bytes.
    EXPECT_EQ(parsed(many).body.size(), 200'000u * 2 - 1);
}

}  // namespace
}  // namespace quillmar::rest
