/*
 * Checks the text that toCurl writes for a sent request, and that parseCurl reads this text back
 * as the same request. The first tests compare whole command lines character by character, so a
 * change in option order, line breaks or quoting shows up there. The round trip then covers what
 * fixed strings cannot: that the exporter's quoting and the parser's unquoting agree. Message
 * texts come from a catalogue shared by the process, so the fixture sets English before each test
 * and German after it.
 */
#include "rest/CurlExport.h"

#include "model/Messages.h"
#include "rest/CurlParse.h"

#include <gtest/gtest.h>

namespace quillmar::rest {
namespace {

using model::SentRequest;

class CurlExportTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

// Each option goes on a continuation line of its own, while --head, -X and --globoff stand before
// the address on the first line.
TEST_F(CurlExportTest, writesTheCommandLineByLine) {
    struct Case {
        const char* name;
        SentRequest sent;
        std::string command;
    };
    // -X is left out only for a plain GET and a bodiless HEAD; a GET with a body needs it because
    // --data-raw would make curl send POST. "-H Content-Type:" stops curl from adding its form
    // type to a body without one, and "X-E;" is curl's way to send an empty header. In "Basic as
    // o'brien\nx" the line break becomes a space, otherwise "x" would leave the comment and run as
    // a command.
    const Case cases[] = {
        {"plain get is one line", {"GET", "https://h/a?b=1", {}, "", {}}, "curl 'https://h/a?b=1'"},
        {"post with headers and body",
         {"POST", "https://h/x", {{"Content-Type", "application/json"}, {"X-A", "it's"}}, "it's", {}},
         "curl -X POST https://h/x \\\n  -H 'Content-Type: application/json' \\\n  -H 'X-A: it'\\''s' "
         "\\\n  --data-raw 'it'\\''s'"},
        {"get with a body keeps its method", {"GET", "https://h", {{"Content-Type", "text/plain"}}, "b", {}},
         "curl -X GET https://h \\\n  -H 'Content-Type: text/plain' \\\n  --data-raw b"},
        {"head without body", {"HEAD", "https://h", {}, "", {}}, "curl --head https://h"},
        {"method is quoted", {"M;X", "https://h", {}, "", {}}, "curl -X 'M;X' https://h"},
        {"braces switch globbing off", {"GET", "https://h/{id}", {}, "", {}}, "curl --globoff 'https://h/{id}'"},
        {"empty header value", {"GET", "https://h", {{"X-E", ""}}, "", {}}, "curl https://h \\\n  -H 'X-E;'"},
        {"body without content type", {"PUT", "https://h", {}, "a", {}},
         "curl -X PUT https://h \\\n  -H Content-Type: \\\n  --data-raw a"},
        {"carriage returns in ansi-c quotes", {"POST", "https://h", {{"Content-Type", "t"}}, "a\r\nb!'\\", {}},
         "curl -X POST https://h \\\n  -H 'Content-Type: t' \\\n  --data-raw $'a\\r\\nb\\x21\\'\\\\'"},
        {"credentials as a comment",
         {"GET", "https://h", {}, "", std::string("Basic as o'brien\nx")},
         "curl https://h\n# Quillmar adds the authentication when sending: Basic as o'brien x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toCurl(c.sent), c.command);
    }
}

// With an Auth given, options take the place of the comment line about authentication. Basic needs
// no scheme option because it is curl's default.
TEST_F(CurlExportTest, writesCredentialsAsCurlOptionsWhenGiven) {
    const SentRequest sent{"GET", "https://h", {}, "", std::string("Digest as alice")};
    EXPECT_EQ(toCurl(sent, host::Auth{"digest", "alice", "s'cret", "", "", ""}),
              "curl https://h \\\n  --digest -u 'alice:s'\\''cret'");
    // The domain is put before the user name with a backslash, and that backslash forces the
    // quotes.
    EXPECT_EQ(toCurl(sent, host::Auth{"ntlm", "alice", "pw", "CORP", "", ""}),
              "curl https://h \\\n  --ntlm -u 'CORP\\alice:pw'");
    EXPECT_EQ(toCurl(sent, host::Auth{"basic", "a", "b", "", "", ""}), "curl https://h \\\n  -u a:b");
    EXPECT_EQ(toCurl(sent, host::Auth{"bearer", "", "", "", "", "t.k"}),
              "curl https://h \\\n  -H 'Authorization: Bearer t.k'");
}

TEST_F(CurlExportTest, quotesOnlyWhatTheShellWouldChange) {
    EXPECT_EQ(quoteCurlWord("a-Z_0@%+=:,./"), "a-Z_0@%+=:,./");
    // An unquoted empty word would vanish from the command line, and the next word would take its
    // place.
    EXPECT_EQ(quoteCurlWord(""), "''");
    // An equals sign is harmless inside a word, but zsh expands a leading one to the path of a
    // command.
    EXPECT_EQ(quoteCurlWord("=cmd"), "'=cmd'");
    EXPECT_EQ(quoteCurlWord("a b"), "'a b'");
    EXPECT_EQ(quoteCurlWord("l1\nl2\t"), "'l1\nl2\t'");
    // Control characters such as escape need the $'…' form; the line break and tab above stay as
    // they are in plain single quotes.
    EXPECT_EQ(quoteCurlWord("\x1b[0m"), "$'\\x1b[0m'");
}

// The OPTIONS case ends in a comment line with an apostrophe ("it's me"), which the parser must
// not take for an unclosed quote.
TEST_F(CurlExportTest, readsBackAsTheSameRequest) {
    const SentRequest cases[] = {
        {"GET", "https://h/a?q=x%20y&r=1", {{"Accept", "application/json"}}, "", {}},
        {"POST", "https://h/x", {{"Content-Type", "application/json"}}, R"({"q":"it's \"x\"","t":"ä\n€"})", {}},
        {"GET", "https://h/{id}", {{"Content-Type", "text/plain"}}, "body of a get", {}},
        {"DELETE", "https://h/x", {{"X-Empty", ""}, {"X-Quote", "a\"b'c"}}, "", {}},
        {"PATCH", "https://h", {{"Content-Type", "text/plain"}}, "line\r\nwith CR\rand\ttab \\ $HOME `x` !x", {}},
        {"PUT", "https://h", {}, "no content type", {}},
        {"OPTIONS", "https://h", {{"A", "1"}, {"A", "2"}}, "", std::string("Basic as it's me")},
        {"HEAD", "https://h", {}, "", {}},
    };
    for (const SentRequest& sent : cases) {
        const std::string command = toCurl(sent);
        SCOPED_TRACE(command);
        auto parsed = parseCurl(command);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->method, sent.method);
        EXPECT_EQ(parsed->url, sent.url);
        EXPECT_EQ(parsed->body, sent.body);
        auto expected = sent.headers;
        // The exporter writes "-H Content-Type:" for a body without a type, and the parser returns
        // that as a header with an empty value. Testing for no headers is enough here, because the
        // cases with both body and headers name a content type.
        if (!sent.body.empty() && sent.headers.empty()) expected.emplace_back("Content-Type", "");
        EXPECT_EQ(parsed->headers, expected);
        // The exporter may write only options that the parser takes over or passes silently.
        EXPECT_TRUE(parsed->ignored.empty());
    }
}

}  // namespace
}  // namespace quillmar::rest
