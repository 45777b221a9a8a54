/*
 * Pins down how a pasted command line is recognised as curl and split into words by shell quoting
 * rules. Table rows pair a text with the words it must give, and further tests cover unclosed
 * quotes and very long input. The expected error texts depend on the language of the shared
 * message catalogue, so the fixture sets English before a test and German after it.
 */
#include "rest/CurlWords.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

namespace quillmar::rest {
namespace {

using Words = std::vector<std::string>;

class CurlWordsTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

TEST_F(CurlWordsTest, recognisesCurlAndCurlExeFollowedByWhitespace) {
    EXPECT_TRUE(isCurlCommand("  curl https://x"));
    EXPECT_TRUE(isCurlCommand("\nCURL.EXE\t-v"));
    EXPECT_TRUE(isCurlCommand("curl\n'x'"));
    EXPECT_FALSE(isCurlCommand("curl"));
    EXPECT_FALSE(isCurlCommand("curly x"));
    EXPECT_FALSE(isCurlCommand("https://curl x"));
}

TEST_F(CurlWordsTest, splitsLikeAShell) {
    struct Case {
        const char* name;
        std::string text;
        Words words;
    };
    // Raw literals pass their backslashes to the splitter, while in plain ones C++ resolves them
    // first. Adjacent literals such as "\0" "12" keep the compiler from drawing the following
    // characters into the escape. That row shows that \0 ends after one digit: the word is a NUL
    // byte, then 1 and 2.
    const Case cases[] = {
        {"blanks and line feeds", "a  b\n\tc", {"a", "b", "c"}},
        {"single quotes are literal", R"('a\n"b' x)", {R"(a\n"b)", "x"}},
        {"empty quotes make a word", "a '' \"\" b", {"a", "", "", "b"}},
        {"quotes join a word", R"(a'b'"c"d)", {"abcd"}},
        {"ansi-c escapes", R"($'l1\nl2\t\r\\\'\"\e\a\b\f\v')", {"l1\nl2\t\r\\'\"\x1b\a\b\f\v"}},
        {"ansi-c nul and digits", R"($'\012')", {std::string("\0" "12", 3)}},
        {"ansi-c hex bytes make utf-8", R"($'\xc3\xa4\x41')", {"\xC3\xA4" "A"}},
        {"ansi-c code points", R"($'\u00e4\U0001F600\u')", {"\xC3\xA4\xF0\x9F\x98\x80\\u"}},
        {"ansi-c unknown escape kept", R"($'\q')", {"\\q"}},
        {"double quotes", R"("a\"b" "a\nb" "\$\`\\")", {"a\"b", "a\\nb", "$`\\"}},
        {"double-quoted continuation", "\"a\\\nb\"", {"ab"}},
        {"backslash outside quotes", R"(a\ b \')", {"a b", "'"}},
        {"line continuation with blanks", "a \\  \n  b", {"a", "b"}},
        {"continuation inside a word", "ab\\\ncd", {"abcd"}},
        {"crlf becomes lf", "a \\\r\n b\rc", {"a", "b", "c"}},
        {"comment to end of line", "a # it's a 'comment\nb c#d", {"a", "b", "c#d"}},
        {"no expansion", "$HOME `x` *", {"$HOME", "`x`", "*"}},
        {"invalid utf-8 becomes replacement", "a\xFF", {"a\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto words = splitCurlWords(c.text);
        ASSERT_TRUE(words) << words.error();
        EXPECT_EQ(*words, c.words);
    }
}

TEST_F(CurlWordsTest, refusesUnclosedQuotes) {
    // In the second and third text the last quote is escaped, so it closes nothing. In the fourth
    // the quote opens at the very end.
    for (const char* text : {"curl 'x", "curl $'x\\'", "curl \"x\\\"", "curl x\"", "curl \"a\" 'b"}) {
        SCOPED_TRACE(text);
        auto words = splitCurlWords(text);
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error(), "cURL command: unclosed quote");
    }
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    EXPECT_EQ(splitCurlWords("'").error(), "cURL-Befehl: Anführungszeichen nicht geschlossen");
}

TEST_F(CurlWordsTest, staysLinearOnLongRunsOfEscapesAndBlanks) {
    // Each of these would take minutes if a character were looked at more than a few times.
    const std::string blanks(4'000'000, ' ');
    std::string escapes;
    for (int i = 0; i < 1'000'000; ++i) escapes += "\\ ";
    // The blanks after the backslash end at x and not at a line feed, so this is no line
    // continuation. The backslash escapes one blank, which gives the words curl, a single blank
    // and x.
    auto first = splitCurlWords("curl \\" + blanks + "x");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 3u);
    // Escaped blanks do not separate words, so the million pairs form one word of a million
    // blanks.
    auto second = splitCurlWords("curl " + escapes);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[1].size(), 1'000'000u);
}

}  // namespace
}  // namespace quillmar::rest
