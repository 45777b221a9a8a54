/*
 * Checks how API descriptions are read from JSON or YAML text and how OpenAPI is recognised.
 * Parsed trees are written back with toJson, so one string comparison covers values, types and key
 * order. Further tests feed in texts that must be refused, such as alias bombs, deep nesting and
 * broken syntax, and compare JSON input with nlohmann's reader.
 */
#include "rest/ApiDocument.h"
#include "rest/OpenApiImport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace quillmar;
using rest::ApiValue;

TEST(ApiDocument, ReadsYamlWithCoreSchemaScalarsInDocumentOrder) {
    const auto parsed = rest::parseApiDocument("b: 1\na: [true, ~, 2.5, '10', 0x1F]\nc: text\n");
    ASSERT_TRUE(parsed) << parsed.error();
    // The quotes keep '10' a string, ~ becomes null and 0x1F the number 31, while b stays ahead of
    // a as written.
    EXPECT_EQ(rest::toJson(parsed->root()), R"({"b":1,"a":[true,null,2.5,"10",31],"c":"text"})");
}

TEST(ApiDocument, JsonAndYamlGiveTheSameTree) {
    const auto json = rest::parseApiDocument(R"({"x": {"y": [1, "two", null]}, "a": false})");
    const auto yaml = rest::parseApiDocument("x:\n  y:\n    - 1\n    - two\n    - null\na: false\n");
    ASSERT_TRUE(json && yaml);
    EXPECT_EQ(rest::toJson(json->root()), rest::toJson(yaml->root()));
}

TEST(ApiDocument, ExpandsAliasesAndRefusesAliasBombs) {
    const auto small = rest::parseApiDocument("base: &b {type: string}\nuse: *b\n");
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(rest::toJson(small->root()["use"]), R"({"type":"string"})");
    EXPECT_EQ(rest::toJson(small->root()["base"]), R"({"type":"string"})");

    // Each level repeats the previous one nine times: the expansions weigh 9, 90, 900, ...
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
    std::string previous = "a";
    // Nine more levels, b to j, each list the previous one nine times. Fully expanded, j would
    // hold 9 to the power of 10, about 3.5 billion values, from a text of only a few hundred
    // characters.
    for (char level = 'b'; level <= 'j'; ++level) {
        bomb += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 9; ++i) bomb += (i ? ", *" : "*") + previous;
        bomb += "]\n";
        previous = std::string(1, level);
    }
    const auto exploded = rest::parseApiDocument(bomb);
    ASSERT_FALSE(exploded);
    // The message has to mention aliases, which shows that the text was not refused for some
    // unrelated syntax error.
    EXPECT_NE(exploded.error().find("alias"), std::string::npos);
    // Detection must report no match here too, even though the first line alone would identify an
    // OpenAPI description.
    EXPECT_FALSE(rest::detectOpenApi("openapi: 3.0.0\n" + bomb));
}

TEST(ApiDocument, RefusesDeepNestingAndBadText) {
    EXPECT_FALSE(rest::parseApiDocument(std::string(100000, '[')));
    // These brackets are balanced, so depth is the only reason to refuse them; the unclosed ones
    // above would fail anyway.
    EXPECT_FALSE(rest::parseApiDocument(std::string(2000, '[') + std::string(2000, ']')));
    std::string deepYaml;
    for (int i = 0; i < 1000; ++i) deepYaml += std::string(static_cast<std::size_t>(i), ' ') + "- \n";
    EXPECT_FALSE(rest::parseApiDocument("a: [[[[[[" + std::string(600, '[')));
    // The bytes FF and FE never occur in valid UTF-8.
    EXPECT_FALSE(rest::parseApiDocument("a: \"\xff\xfe\"\n"));
    // A second document in the same stream is refused, not ignored.
    EXPECT_FALSE(rest::parseApiDocument("a: 1\n---\nb: 2\n"));
    EXPECT_FALSE(rest::parseApiDocument("a: [1, 2\n"));
}

// JSON texts go through a fast reader; what it gives must be what the plain JSON reader gives,
// numbers and repeated keys included, and what it does not take must still be read or refused.
TEST(ApiDocument, JsonReadsLikeThePlainJsonReader) {
    // Includes the largest unsigned and the smallest signed 64-bit integer, and one number too
    // large for either. For the repeated key, ordered_json keeps the first position with the last
    // value: {"k":2,"other":true}.
    const char* texts[] = {
        R"({"b": 1, "a": -2, "c": 2.5, "d": 18446744073709551615, "e": -9223372036854775808})",
        R"({"k": 1, "other": true, "k": 2})",
        R"([{"x": [[], {}, null, "\u00e4\n\"", 1e3, -0.0, 0]}])",
        R"({"big": 123456789012345678901234567890})",
        R"({"": {"": [""]}})",
        R"({"ctl": "\u0001\u001f\t\\/", "reals": [0.1, 1e20, 1.5e-7, 123.0, -2.5e300], "empty": [{}, []]})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto parsed = rest::parseApiDocument(text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(rest::toJson(parsed->root()), nlohmann::ordered_json::parse(text).dump());
        // The indented form is compared as well, because line breaks and empty containers are laid
        // out differently there.
        EXPECT_EQ(rest::toJson(parsed->root(), 2), nlohmann::ordered_json::parse(text).dump(2));
    }
    // Words that only start like JSON's: whatever the result, no exception leaves the reader.
    for (const char* odd : {R"({"a": nit})", R"([tru, fals])", R"({"a": nul, "b": 1})"}) {
        SCOPED_TRACE(odd);
        EXPECT_NO_THROW((void)rest::parseApiDocument(odd));
    }
    // Trailing text, an open object: refused, as before.
    for (const char* bad : {R"({"a": 1} x)", R"({"a": )", R"({"a": [1, 2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(rest::parseApiDocument(bad));
    }
}

TEST(DetectOpenApi, TellsDescriptionsFromEverythingElse) {
    struct Case {
        const char* text;
        bool openApi;
    };
    // For swagger, version 2 counts as a string, a real or an integer. For openapi the value has
    // to be a string: 3.0.3 is one even without quotes, as it is no valid number, but a bare 3 is
    // not. The key must also be at the top level, so a list item holding it does not count.
    const Case cases[] = {
        {"openapi: 3.0.3\npaths: {}\n", true},
        {R"({"openapi": "3.1.0"})", true},
        {"swagger: '2.0'\n", true},
        {"swagger: 2.0\n", true},
        {"swagger: 2\n", true},
        {"swagger: '3.0'\n", false},
        {"openapi: 3\n", false},  // a number, not a string
        {"  <definitions/>", false},
        {"<?xml version='1.0'?><a openapi='3'/>", false},
        {"- openapi: 3.0.0\n", false},
        {"just text", false},
        {"openapi: [unclosed\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rest::detectOpenApi(c.text).has_value(), c.openApi) << c.text;
}
