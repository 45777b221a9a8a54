/*
 * Checks JSONPath queries, filters and error texts, the text form of JSON values, and writing a
 * value into a JSON document at a path. Most tests are tables: a path goes through the fixture's
 * query(), which parses the document, collects the matches and writes them as one compact array
 * that is compared as text. Member order, number format and error wording are therefore part of
 * what is tested. The rest call the parser, the writer and the path cache directly. The fixture
 * sets the message language first, since the expected error texts are English.
 */
#include "testing/JsonPath.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

class JsonPathTest : public ::testing::Test {
protected:
    // The language sits in a shared instance that other tests can change, so it is set again
    // before each test here.
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }

    // Uses EXPECT because ASSERT can't return from a function with a result. After a parse error
    // the test goes on with a null document, and the failure shows the text.
    static Json doc(std::string_view text) {
        auto parsed = parseJson(text, "doc");
        EXPECT_TRUE(parsed.ok()) << text;
        return parsed ? *parsed : Json();
    }
    // The values found, as one compact JSON array, or the error text.
    static std::string query(std::string_view json, std::string_view path) {
        // Must stay alive until the matches are read, because a match refers to its value instead
        // of being one.
        const Json root = doc(json);
        auto matches = jsonPathQuery(root, path);
        // The prefix keeps an error from ever equalling an expected array, and the message shows
        // up in the comparison.
        if (!matches) return "error: " + matches.error();
        Json values = Json::array();
        for (const auto& match : *matches) values.push_back(*match.value);
        return writeJson(values);
    }
};

// Prices lie on both sides of the limits used in the filters, only two books have an isbn, and "a"
// has a real member called length, to tell it from the length() function.
constexpr std::string_view kStore = R"({"store":{"book":[
  {"category":"reference","author":"Nigel Rees","title":"Sayings","price":8.95},
  {"category":"fiction","author":"Evelyn Waugh","title":"Sword","price":12.99},
  {"category":"fiction","author":"Herman Melville","title":"Moby Dick","isbn":"0-553","price":8.99},
  {"category":"fiction","author":"J. R. R. Tolkien","title":"Rings","isbn":"0-395","price":22.99}],
  "bicycle":{"color":"red","price":19.95}},
 "items":[1,2,3,4,5], "a":{"length":7,"b c":1,"x'y":2}, "id":"root"})";

TEST_F(JsonPathTest, evaluatesSegmentsByTheGrammar) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // In [0,0,9,-9] index 0 is taken twice, while 9 and -9 fall outside the five elements and are
    // dropped without an error: [1,1]. For "a", .length reads the member and gives 7, whereas
    // .length() counts its three members.
    const Case cases[] = {
        {"$.items[-1]", "[5]"},
        {"$.items[0:2]", "[1,2]"},
        {"$.items[::2]", "[1,3,5]"},
        {"$.items[-2:]", "[4,5]"},
        {"$.items[1:10:0]", "[2,3,4,5]"},  // step 0 counts as 1
        {"$.items[3:1]", "[]"},
        {"$.items[0,0,9,-9]", "[1,1]"},
        {"$.items.length()", "[5]"},
        {"$.a.length", "[7]"},
        {"$.a.length()", "[3]"},
        {"$.id.length()", "[4]"},
        {"$['a']['b c']", "[1]"},
        {"$.a['x\\'y']", "[2]"},
        {"$.a['b c','length']", "[1,7]"},
        {"$.store.book[?(@.price < 10)].title", R"(["Sayings","Moby Dick"])"},
        {"$..book[?(@.author =~ /melville/i)].title", R"(["Moby Dick"])"},
        {"$..book[?(@.isbn)].price", "[8.99,22.99]"},
        {"$..book[?(!@.isbn)].price", "[8.95,12.99]"},
        {"$..book[?(@.category == 'fiction' && @.price > 20)].title", R"(["Rings"])"},
        {"$..book[?(@.price == 8.95 || @.price == 22.99)].title", R"(["Sayings","Rings"])"},
        {"$..book[?((@.price > 9) && (@.price < 20))].title", R"(["Sword"])"},
        {"$..book[?(@.price > $.store.bicycle.price)].title", R"(["Rings"])"},
        {"$..id", R"(["root"])"},  // the root's own member
        {"$.store..price", "[8.95,12.99,8.99,22.99,19.95]"},
        {"$.store.bicycle.*", R"(["red",19.95])"},
        {"$.items[*]", "[1,2,3,4,5]"},
        {" $.items [ 0 ] ", "[1]"},
        {"$.nothing.here", "[]"},
        {"$[0]", "[]"},       // indexes never select members
        {"$.items.0", "[]"},  // names never select elements
    };
    const std::string store(kStore);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(query(store, c.path), c.expected);
    }
}

TEST_F(JsonPathTest, ordersMembersTheEcmaScriptWay) {
    // Names that are whole numbers in plain form come first in numeric order, the others follow as
    // written: "2", "10", "b", "a", "01" give 4, 2, 1, 3, 5. "01" has a leading zero, so it counts
    // as an ordinary name.
    EXPECT_EQ(query(R"({"b":1,"10":2,"a":3,"2":4,"01":5})", "$.*"), "[4,2,1,3,5]");
    EXPECT_EQ(writeJson(doc(R"({"b":1,"10":2,"a":3,"2":4})")), R"({"2":4,"10":2,"b":1,"a":3})");
    // A parent comes before its own members: first the object under x, then "zero" and "one" in
    // numeric name order.
    EXPECT_EQ(query(R"({"x":{"1":"one","0":"zero"}})", "$..*"), R"([{"0":"zero","1":"one"},"zero","one"])");
}

TEST_F(JsonPathTest, filtersCompareLikeEcmaScript) {
    // Holds a different kind of v per element, plus one element without v, so each filter shows
    // which kinds it lets through.
    const std::string list = R"([{"v":1},{"v":"1"},{"v":null},{"v":true},{"v":[1]},{"w":0},{"v":"b"},{"v":"B"}])";
    struct Case {
        const char* filter;
        const char* expected;
    };
    // Equality converts nothing: 1 matches neither "1" nor true. Ordering does convert, so for >=
    // 1 the values "1", true and [1] all count as 1, while "b" becomes NaN and fails. Two texts
    // compare by character code, which puts "B" and "1" before 'a'.
    const Case cases[] = {
        {"@.v == 1", R"([{"v":1}])"},
        {"@.v == '1'", R"([{"v":"1"}])"},
        {"@.v == null", R"([{"v":null}])"},
        {"@.v == true", R"([{"v":true}])"},
        {"@.v != 1", R"([{"v":"1"},{"v":null},{"v":true},{"v":[1]},{"w":0},{"v":"b"},{"v":"B"}])"},
        {"@.v", R"([{"v":1},{"v":"1"},{"v":true},{"v":[1]},{"v":"b"},{"v":"B"}])"},
        {"@.w", R"([{"w":0}])"},  // 0 is true
        {"@.v >= 1", R"([{"v":1},{"v":"1"},{"v":true},{"v":[1]}])"},
        {"@.v < 1", R"([{"v":null}])"},  // null counts as 0, absent as NaN
        {"@.v > 'a'", R"([{"v":"b"}])"},
        {"@.v =~ /^b$/i", R"([{"v":"b"},{"v":"B"}])"},
        {"@.v =~ /1/", R"([{"v":"1"}])"},  // only texts are searched
        {"@.v == $[4].v", R"([{"v":[1]}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(query(list, std::string("$[?(") + c.filter + ")]"), c.expected);
    }
}

TEST_F(JsonPathTest, reportsPathErrorsWithTheirMessages) {
    struct Case {
        const char* path;
        const char* error;
    };
    // Positions count from 0, so "$." reports 2, just past its end. A character outside ASCII is
    // named whole, not by its first byte. In the last case the ( inside the pattern is never
    // closed, so the search for ] runs off the end before the pattern is looked at.
    const Case cases[] = {
        {"a.b", "JSONPath must start with $: a.b"},
        {"", "JSONPath must start with $: "},
        {"$.a[", "JSONPath „$.a[“: closing ] missing"},
        {"$.a[x]", "JSONPath „$.a[x]“: unknown expression [x]"},
        {"$.a[1,'b']", "JSONPath „$.a[1,'b']“: unknown expression [1,'b']"},
        {"$.a[]", "JSONPath „$.a[]“: unknown expression []"},
        {"$.", "JSONPath „$.“: Name expected at position 2"},
        {"$..", "JSONPath „$..“: Name expected at position 3"},
        {"$.a)", "JSONPath „$.a)“: unexpected character “)”"},
        {"$ä", "JSONPath „$ä“: unexpected character “ä”"},
        {"$[?@.a]", "JSONPath „$[?@.a]“: invalid filter [?@.a]"},
        {"$[?(@.a) x]", "JSONPath „$[?(@.a) x]“: invalid filter [?(@.a) x]"},
        {"$[?(@.a == x)]", "JSONPath „$[?(@.a == x)]“: Unknown value in filter: x"},
        {"$[?(@.a =~ 'x')]", "JSONPath „$[?(@.a =~ 'x')]“: Regular expression expected: 'x'"},
        {"$[?(@.a == [1])]", "JSONPath „$[?(@.a == [1])]“: Unknown value in filter: [1]"},
        {"$[?(@.a =~ /(/)]", "JSONPath „$[?(@.a =~ /(/)]“: closing ] missing"},  // brackets count inside patterns too
    };
    // One element with a text in "a" gives the filters something to work on.
    const Json root = doc(R"([{"a":"x"}])");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto matches = jsonPathQuery(root, c.path);
        ASSERT_FALSE(matches.ok());
        EXPECT_EQ(matches.error(), c.error);
    }
}

TEST_F(JsonPathTest, badRegularExpressionsAndRunawayOnesFailCleanly) {
    const Json root = doc(R"([{"a":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}])");
    // The * has nothing to repeat, so the pattern itself is invalid.
    auto broken = jsonPathQuery(root, "$[?(@.a =~ /*a/)]");
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("Invalid regular expression"), std::string::npos) << broken.error();
    // The nested + can split the long run of a's in exponentially many ways, and the final b makes
    // all of them fail. The query has to give up with an error instead of trying them out.
    auto runaway = jsonPathQuery(root, "$[?(@.a =~ /^(a+)+c$/)]");
    ASSERT_FALSE(runaway.ok());
    EXPECT_NE(runaway.error().find("takes too long"), std::string::npos) << runaway.error();
}

TEST_F(JsonPathTest, definitePathsGiveOneValueOthersAList) {
    const Json root = doc(kStore);
    // Names, single indexes and length() keep a path definite. A list of indexes or a .. step can
    // give several values, so it doesn't.
    EXPECT_TRUE(*isDefinitePath("$.a['b c'].x[0].length()"));
    EXPECT_FALSE(*isDefinitePath("$.a[0,1]"));
    EXPECT_FALSE(*isDefinitePath("$..a"));
    EXPECT_EQ(writeJson(*jsonPathValue(root, "$.store.bicycle")), R"({"color":"red","price":19.95})");
    // A slice is not definite, so finding nothing gives an empty list. The definite path below has
    // no value to give and fails instead.
    EXPECT_EQ(writeJson(*jsonPathValue(root, "$.items[9:]")), "[]");
    auto missing = jsonPathValue(root, "$.nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No match for $.nope");
}

TEST_F(JsonPathTest, writesValuesAsText) {
    EXPECT_EQ(jsonText(nullptr), "null");
    // A text on its own is written bare, without quotes or escapes. Inside an object or array it
    // keeps its quotes, as "x" does in the next check.
    EXPECT_EQ(jsonText(Json("a \"b\"")), "a \"b\"");
    EXPECT_EQ(jsonText(doc(R"({"a": [1, 2.5, true, null, "x"]})")), R"({"a":[1,2.5,true,null,"x"]})");
    // Numbers print as in ECMAScript: no trailing .0, an exponent from 1e21 upwards and below
    // 0.000001. The 21-digit number doesn't fit a double exactly, so its last digits come out
    // rounded.
    EXPECT_EQ(jsonText(doc("1.0")), "1");
    EXPECT_EQ(jsonText(doc("1e21")), "1e+21");
    EXPECT_EQ(jsonText(doc("123456789012345678901")), "123456789012345680000");
    EXPECT_EQ(jsonText(doc("0.000001")), "0.000001");
    EXPECT_EQ(jsonText(doc("1e-7")), "1e-7");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.30000000000000004");
    // The letter and the euro sign take one UTF-16 unit each, the emoji takes two: 1 + 1 + 2 = 4.
    EXPECT_EQ(utf16Length("a€😀"), 4u);
}

TEST_F(JsonPathTest, rejectsTextsThatAreNotJson) {
    // Covers empty and cut-off input, a bare word, text after a complete value and a byte that
    // isn't valid UTF-8. The label passed in opens the message.
    for (const std::string_view text : {"", "{", "abc", "{\"a\":1}x", "\xff"}) {
        auto parsed = parseJson(text, "The response");
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), "The response isn't JSON");
    }
    // The brackets balance, so the depth alone is the reason for refusal. It must come back as an
    // error, not as an exhausted stack.
    const std::string deep(100000, '[');
    EXPECT_FALSE(parseJson(deep + std::string(100000, ']'), "x").ok());
}

TEST_F(JsonPathTest, writesIntoJsonTargets) {
    struct Case {
        const char* name;
        const char* target;
        const char* path;
        const char* value;
        bool all;
        const char* text;
        int count;
    };
    // A value that is JSON as a whole is stored as such, anything else as a text: 42 becomes a
    // number, 42abc stays a string. With nested matches both a's count, although writing the outer
    // one removes the inner, hence 2 with a single 0 left. The indent unit is taken from the
    // target, but line breaks are laid out anew, so [1, {}] is spread over several lines.
    const Case cases[] = {
        {"number", R"({"a":1,"b":2})", "$.a", "42", false, R"({"a":42,"b":2})", 1},
        {"not quite a number", R"({"a":1})", "$.a", "42abc", false, R"({"a":"42abc"})", 1},
        {"plain text", R"({"a":1})", "$.a", "abc", false, R"({"a":"abc"})", 1},
        {"boolean", R"({"a":1})", "$.a", "true", false, R"({"a":true})", 1},
        {"object", R"({"a":1})", "$.a", R"( {"x": [1]} )", false, R"({"a":{"x":[1]}})", 1},
        {"first match only", R"([1,2,3])", "$[*]", "0", false, "[0,2,3]", 1},
        {"all matches", R"([1,2,3])", "$[*]", "0", true, "[0,0,0]", 3},
        {"no match", R"({"a":1})", "$.b", "0", true, R"({"a":1})", 0},
        {"root cannot be written", R"({"a":1})", "$", "0", true, R"({"a":1})", 0},
        {"nested matches", R"({"a":{"a":1}})", "$..a", "0", true, R"({"a":0})", 2},
        {"two spaces kept", "{\n  \"a\": [1, {}]\n}", "$.a[0]", "2", false, "{\n  \"a\": [\n    2,\n    {}\n  ]\n}", 1},
        {"tab kept", "[\n\t1\n]", "$[0]", "x", false, "[\n\t\"x\"\n]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeJsonTarget(c.target, c.path, c.value, c.all);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written->text, c.text);
        EXPECT_EQ(written->count, c.count);
    }
    auto notJson = writeJsonTarget("<a/>", "$.a", "1", false);
    ASSERT_FALSE(notJson.ok());
    EXPECT_EQ(notJson.error(), "Target isn't JSON");
}

TEST_F(JsonPathTest, cachesParsedPathsByText) {
    auto first = cachedJsonPath("$.cached[0]");
    auto second = cachedJsonPath("$.cached[0]");
    ASSERT_TRUE(first.ok() && second.ok());
    // Compares addresses: the same text must give the same parsed object, not an equal one.
    EXPECT_EQ(first->get(), second->get());
    // The key is the text as given. A trailing blank makes another entry, even though blanks don't
    // change what a path selects.
    EXPECT_NE(cachedJsonPath("$.cached[0] ")->get(), first->get());
}

}  // namespace
}  // namespace quillmar::testing
