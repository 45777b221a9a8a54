/*
 * Checks the functions that turn an HTTP exchange into text for display: body language and
 * indentation, sizes, status classes, authentication schemes, header listings, hex dumps and the
 * splitting of long lines. They are called directly with fixed input and need neither a server nor
 * a host. Sizes and notes depend on the shared message language, so the fixture sets English
 * before each test and German after it, and the size test switches between the two.
 */
#include "soap/ResponseText.h"

#include "model/Messages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::soap {
namespace {

class ResponseTextTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

TEST_F(ResponseTextTest, detectsTheBodyLanguageAndPrettyPrintsWhatParses) {
    // A JSON content type decides even when the body is not JSON, as with oops. A generic or
    // missing type leaves the choice to the first character after leading white space.
    EXPECT_EQ(bodyLanguage("text/plain", "  {\"a\":1}"), BodyLanguage::Json);
    EXPECT_EQ(bodyLanguage("application/problem+json", "oops"), BodyLanguage::Json);
    EXPECT_EQ(bodyLanguage("", "\n<a/>"), BodyLanguage::Xml);
    EXPECT_EQ(bodyLanguage("text/plain", "hello"), BodyLanguage::Plain);
    EXPECT_EQ(prettyBody(BodyLanguage::Json, "{\"a\":[1,2]}"), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(prettyBody(BodyLanguage::Xml, "<a><b>x</b></a>"), "<a>\n  <b>x</b>\n</a>");
    // Text that does not parse comes back unchanged, so a broken body can still be shown.
    EXPECT_EQ(prettyBody(BodyLanguage::Json, "{broken"), "{broken");
    EXPECT_EQ(prettyBody(BodyLanguage::Xml, "<a>"), "<a>");
}

TEST_F(ResponseTextTest, prettyJsonKeepsMemberOrderAndNumberText) {
    struct Case {
        const char* name;
        const char* body;
        const char* pretty;
    } cases[] = {
        {"members in the server's order", R"({"id":7,"customer":{"name":"A"},"a":1})",
         "{\n  \"id\": 7,\n  \"customer\": {\n    \"name\": \"A\"\n  },\n  \"a\": 1\n}"},
        {"empty containers stay on one line", R"({"list":[],"map":{},"nested":[[],{}]})",
         "{\n  \"list\": [],\n  \"map\": {},\n  \"nested\": [\n    [],\n    {}\n  ]\n}"},
        {"numbers with a fraction keep their text", R"([19.90,1e3,-0.5,-12,18446744073709551615])",
         "[\n  19.90,\n  1e3,\n  -0.5,\n  -12,\n  18446744073709551615\n]"},
        {"strings escaped again", R"({"q\"k":"line\nnext\ttab\\ \u0001 \u00e9 \/"})",
         "{\n  \"q\\\"k\": \"line\\nnext\\ttab\\\\ \\u0001 \u00e9 /\"\n}"},
        {"a scalar alone", " true ", "true"},
        {"trailing text is not JSON", R"({"a":1} x)", R"({"a":1} x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prettyBody(BodyLanguage::Json, c.body), c.pretty);
    }
}

TEST_F(ResponseTextTest, prettyJsonMatchesNlohmannDumpWhereOrderAndNumbersAgree) {
    // The independent reference: nlohmann's own dump, for members already sorted and integers only.
    const char* bodies[] = {
        R"({"a":[1,2,{"b":null,"c":[true,false]}],"d":"x\u0007y","e":{"f":{"g":[]}}})",
        R"([{"id":1,"tags":["p","q"]},{"id":2,"tags":[]}])",
        R"("just text")",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(prettyBody(BodyLanguage::Json, body), nlohmann::json::parse(body).dump(2));
    }
}

TEST_F(ResponseTextTest, formatsSizesStatusAndSchemes) {
    // A unit is used from three times its size on: 3071 stays in bytes and 3072 is 3.0 KB. 3145727
    // is one byte short of 3 MB, about 3071.999 KB, and so rounds to 3,072.0 KB. Kilobytes show
    // one decimal, megabytes two.
    struct Case {
        std::uint64_t bytes;
        const char* en;
        const char* de;
    } cases[] = {{0, "0 B", "0 B"},
                 {3071, "3,071 B", "3.071 B"},
                 {3072, "3.0 KB", "3,0 KB"},
                 {3145727, "3,072.0 KB", "3.072,0 KB"},
                 {3145728, "3.00 MB", "3,00 MB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        EXPECT_EQ(formatSize(c.bytes), c.en);
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
        EXPECT_EQ(formatSize(c.bytes), c.de);
    }
    EXPECT_EQ(statusClass(200, false), StatusClass::Good);
    // The flag outranks the status: a 200 with it set counts as bad.
    EXPECT_EQ(statusClass(200, true), StatusClass::Bad);
    EXPECT_EQ(statusClass(404, false), StatusClass::Warn);
    EXPECT_EQ(statusClass(500, false), StatusClass::Bad);
    // Header names match in any case, and only the first word of a value is the scheme. The second
    // Negotiate is dropped as a duplicate, and the comma inside the Digest parameters does not
    // start another scheme.
    const host::HeaderList headers = {{"www-authenticate", "Negotiate"},
                                      {"WWW-Authenticate", "NTLM"},
                                      {"www-authenticate", "Negotiate abc"},
                                      {"www-authenticate", "Digest realm=\"x\", qop=auth"}};
    EXPECT_EQ(authenticationSchemes(headers), "Negotiate, NTLM, Digest");
    EXPECT_EQ(authenticationSchemes({}), "");
}

TEST_F(ResponseTextTest, listsHeadersAndWhatWasSent) {
    host::HttpResponse response;
    response.status = 200;
    response.statusText = "OK";
    response.headers = {{"content-type", "text/xml"}};
    EXPECT_EQ(headersText(response), "HTTP 200 OK\ncontent-type: text/xml");
    // The credentials are not among the listed headers. The last field only describes them, and it
    // yields the Authorization line.
    model::SentRequest sent{"POST", "http://x/svc", {{"SOAPAction", "\"a\""}}, "<e/>", std::string("Basic as alice")};
    EXPECT_EQ(sentText(sent),
              "POST http://x/svc\nSOAPAction: \"a\"\nAuthorization: … (Basic as alice, added when sending)\n\n<e/>");
}

TEST_F(ResponseTextTest, tellsBinaryFromTextByTypeThenByContent) {
    struct Case {
        const char* name;
        const char* contentType;
        // A std::string built with an explicit length, because a plain C string would end at the
        // first zero byte.
        std::string body;
        // The named types decide alone, whatever the bytes are. With no type the content counts:
        // one control byte in 13 is still text, four in six are binary.
        bool binary;
    } cases[] = {
        {"octet-stream of printable text", "application/octet-stream", "hello", true},
        {"json type with control bytes", "application/json; charset=utf-8", std::string("\x01\x02\x03", 3), false},
        {"image", "IMAGE/png", "", true},
        {"office", "application/vnd.openxmlformats-officedocument", "x", true},
        {"svg is text", "image/svg+xml", std::string("\x01", 1), false},
        {"no type, mostly text", "", std::string("hello world\n\x01", 13), false},
        {"no type, control bytes", "", std::string("\x00\x01\x02\x03" "ab", 6), true},
        {"no type, broken UTF-8", "", std::string("\xff\xfe\xfd\xfc" "abc", 7), true},
        {"empty", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBinaryBody(c.contentType, c.body), c.binary);
    }
}

TEST_F(ResponseTextTest, dumpsSixteenBytesALineWithTheColumnsAligned) {
    std::string bytes;
    // Byte 1 is a printable A among bytes shown as dots. The 17th byte, 0x10, starts a second
    // line, whose hex column is padded so that the text columns line up.
    for (int i = 0; i < 17; ++i) bytes += static_cast<char>(i == 1 ? 'A' : i);
    EXPECT_EQ(hexDump(bytes),
              "00000000  00 41 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |.A..............|\n"
              "00000010  10                                                |.|");
    EXPECT_EQ(hexDump(""), "");
}

TEST_F(ResponseTextTest, splitsOnlyLinesLongerThanTheLimitAndNeverInsideACharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        // No value means that no line was over the limit and the text can be used as it is.
        std::optional<std::string> shown;
    };
    // With limit 4, a and the first umlaut take three bytes and the second umlaut fills bytes 4
    // and 5. The cut moves behind it, so that piece is five bytes long.
    const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC";  // three two-byte characters
    const Case cases[] = {
        {"short lines stay", "abc\ndef", 4, std::nullopt},
        {"exactly the limit stays", "abcd\nefgh", 4, std::nullopt},
        {"a long line is cut in pieces", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"only the long line", "ab\nabcdefgh\nc", 4, "ab\nabcd\nefgh\nc"},
        {"a cut waits for the next character", "a" + umlauts, 4, "a\xC3\xA4\xC3\xB6\n\xC3\xBC"},
        {"line feeds at the end are kept", "abcdefgh\n", 4, "abcd\nefgh\n"},
        {"empty", "", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = splitLongLines(c.text, c.limit);
        EXPECT_EQ(shown, c.shown);
    }
    // Megabytes on one line come out in lines of the limit.
    const std::string big(5 * 1024 * 1024, 'x');
    const auto shown = splitLongLines(big, 4000);
    ASSERT_TRUE(shown);
    // 5242880 / 4000 is 1310 with a remainder, so 1310 line feeds separate 1311 pieces. For an
    // exact multiple of the limit this formula would give one too many.
    EXPECT_EQ(shown->size(), big.size() + big.size() / 4000);
    EXPECT_EQ(shown->find('\n'), 4000u);
}

}  // namespace
}  // namespace quillmar::soap
