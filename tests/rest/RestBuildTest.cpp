/*
 * Pins down how an endpoint, a path and a list of parameters become the address and headers of a
 * REST request. Small helpers build parameters of one style, which buildRestUrl places as template
 * values, matrix parts, query or headers. The preview variant follows similar rules but keeps gaps
 * visible. Further tests cover percent-encoding, which methods carry a body and the order of the
 * suggested media types.
 */
#include "rest/RestBuild.h"

#include <gtest/gtest.h>

namespace quillmar::rest {
namespace {

using model::HttpMethod;
using model::Param;
using model::ParamStyle;

// Only this helper can switch a parameter off. Disabled ones of another style are written out as a
// Param in the tests.
Param query(const char* name, const char* value, bool disabled = false) {
    return Param{name, value, ParamStyle::Query, disabled};
}
Param pathParam(const char* name, const char* value) { return Param{name, value, ParamStyle::Template, false}; }
Param matrix(const char* name, const char* value) { return Param{name, value, ParamStyle::Matrix, false}; }
Param header(const char* name, const char* value) { return Param{name, value, ParamStyle::Header, false}; }

// POST, PUT and PATCH count as having a body even when it is empty, GET, HEAD and OPTIONS do not
// even when text is present. DELETE depends on the text, and blanks and line feeds alone do not
// count.
TEST(MethodHasBodyTest, followsTheMethodAndForDeleteTheBody) {
    struct Case {
        HttpMethod method;
        const char* body;
        bool expected;
    } cases[] = {
        {HttpMethod::Post, "", true},        {HttpMethod::Put, "", true},
        {HttpMethod::Patch, " ", true},      {HttpMethod::Delete, " \n\t", false},
        {HttpMethod::Delete, "{}", true},    {HttpMethod::Get, "{}", false},
        {HttpMethod::Head, "{}", false},     {HttpMethod::Options, "{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(model::httpMethodName(c.method)) + " '" + c.body + "'");
        EXPECT_EQ(methodHasBody(c.method, c.body), c.expected);
    }
}

// The kept characters are those of JavaScript's encodeURIComponent. Others are encoded byte by
// byte from UTF-8, so ä gives two escapes and the emoji four. A percent sign is encoded too, so
// text that is already encoded would be encoded twice.
TEST(EncodeUriComponentTest, keepsOnlyUnreservedCharacters) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"aZ09-_.!~*'()", "aZ09-_.!~*'()"},
        {"a b", "a%20b"},
        {"x&y=z?#/;,+:@$", "x%26y%3Dz%3F%23%2F%3B%2C%2B%3A%40%24"},
        {"{id}%", "%7Bid%7D%25"},
        {"ä€😀", "%C3%A4%E2%82%AC%F0%9F%98%80"},
        {"\n\"<>", "%0A%22%3C%3E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeUriComponent(c.text), c.expected);
    }
}

// The parts follow a fixed order whatever the order of the parameters: path, matrix, query. Within
// one style the given order stays. Slashes at the end of the endpoint are dropped and one is put
// before the path, and an endpoint that already has a query is continued with &. A template value
// such as "{b}" becomes %7Bb%7D, so it cannot be taken for another template.
TEST(BuildRestUrlTest, placesEveryStyleWithItsEncoding) {
    struct Case {
        const char* name;
        const char* endpoint;
        const char* path;
        std::vector<Param> params;
        const char* url;
    } cases[] = {
        {"endpoint slash, relative path, template and query", "https://api.example/api/", "orders/{id}",
         {pathParam("id", "a b"), query("q", "x&y")}, "https://api.example/api/orders/a%20b?q=x%26y"},
        {"every occurrence of a template", " http://h/ ", "/{v}/x/{v}", {pathParam("v", "1/2")},
         "http://h/1%2F2/x/1%2F2"},
        {"a template name with a blank replaces only its exact text", "http://h", "/{a b}/{a}/{ab}",
         {pathParam("a b", "1"), pathParam("a", "2")}, "http://h/1/2/{ab}"},
        {"an unfilled template stays", "http://h", "/pets/{petId}", {}, "http://h/pets/{petId}"},
        {"the value of a template is not searched again", "http://h", "/{a}/{b}",
         {pathParam("a", "{b}"), pathParam("b", "x")}, "http://h/%7Bb%7D/x"},
        {"matrix after the path in order", "http://h", "/p", {matrix("m", "1"), matrix("n k", "a;b")},
         "http://h/p;m=1;n%20k=a%3Bb"},
        {"matrix on an empty path", "http://h/", "", {matrix("m", "1")}, "http://h/;m=1"},
        {"empty path keeps the base", "http://h///", "", {}, "http://h"},
        {"endpoint with a query joins with &", "http://h/x?key=1", "", {query("a", "b")}, "http://h/x?key=1&a=b"},
        {"query in order, names encoded, empty values kept", "http://h", "/s",
         {query("a", "1"), query("b c", ""), query("a", "ä")}, "http://h/s?a=1&b%20c=&a=%C3%A4"},
        {"disabled and blank-named parameters are left out", "http://h", "/{id}",
         {query("off", "1", true), query("  ", "x"), Param{"id", "7", ParamStyle::Template, true},
          Param{"m", "1", ParamStyle::Matrix, true}},
         "http://h/{id}"},
        {"template, matrix and query together", "http://h", "items/{id}",
         {query("q", "1"), matrix("m", "2"), pathParam("id", "3")}, "http://h/items/3;m=2?q=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltUrl built = buildRestUrl(c.endpoint, c.path, c.params);
        EXPECT_EQ(built.url, c.url);
        // No row has a header parameter, so nothing may end up in the headers.
        EXPECT_TRUE(built.headers.empty());
    }
}

TEST(BuildRestUrlTest, headerParametersBecomeHeadersUnencodedInOrder) {
    // Header values are not part of the address and stay as they are, with blank, & and ä. The
    // disabled X-Off is left out, and X-B stays before X-A because the given order counts and not
    // the alphabet.
    const BuiltUrl built = buildRestUrl(
        "http://h", "/", {header("X-B", "a b&c"), query("q", "1"), header("X-A", "ä"), Param{"X-Off", "", ParamStyle::Header, true}});
    EXPECT_EQ(built.url, "http://h/?q=1");
    EXPECT_EQ(built.headers, (HeaderPairs{{"X-B", "a b&c"}, {"X-A", "ä"}}));
}

TEST(PreviewRestUrlTest, leavesUnfilledTemplatesVisible) {
    // A template with an empty value keeps its braces, and a blank endpoint is shown as an
    // ellipsis.
    EXPECT_EQ(previewRestUrl("", "/pets/{petId}/{kind}", {pathParam("petId", ""), pathParam("kind", "cat")}),
              "…/pets/{petId}/cat");
    EXPECT_EQ(previewRestUrl("  ", "", {query("q", "a b")}), "…?q=a%20b");
    // The placeholder in the endpoint is neither replaced nor encoded, and only its trailing slash
    // is merged with the one before the path.
    EXPECT_EQ(previewRestUrl("${#Env#base}/", "x", {}), "${#Env#base}/x");
}

TEST(MediaTypeSuggestionsTest, startWithJsonAndXml) {
    // Only the first two entries and the last are fixed here, so entries between them can change
    // without breaking the test.
    EXPECT_EQ(mediaTypeSuggestions.front(), "application/json");
    EXPECT_EQ(mediaTypeSuggestions[1], "application/xml");
    EXPECT_EQ(mediaTypeSuggestions.back(), "application/yaml");
}

}  // namespace
}  // namespace quillmar::rest
