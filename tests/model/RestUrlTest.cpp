#include "model/RestUrl.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

Param templateParam(const char* name) {
    return Param{name, "", ParamStyle::Template, false};
}
Param queryParam(const char* name, const char* value) {
    return Param{name, value, ParamStyle::Query, false};
}

TEST(RestUrlTest, splitsAFullAddressIntoEndpointPathAndParameters) {
    struct Case {
        const char* url;
        const char* endpoint;
        const char* path;
        std::vector<Param> params;
    };
    const Case cases[] = {
        {"https://pets.example/pets/{petId}/toys/{toyId}",
         "https://pets.example",
         "/pets/{petId}/toys/{toyId}",
         {templateParam("petId"), templateParam("toyId")}},
        // Query pairs are decoded: + is a blank, %2B a plus, UTF-8 percent sequences characters.
        {"https://h/s?q=a+b%2Bc&name=J%C3%BCrgen&e=%E2%82%AC",
         "https://h",
         "/s",
         {queryParam("q", "a b+c"), queryParam("name", "Jürgen"), queryParam("e", "€")}},
        // Text that does not decode stays as it was given, + included.
        {"https://h/s?a=%zz&b=%FF&c=100%&d=x+%E2%82",
         "https://h",
         "/s",
         {queryParam("a", "%zz"), queryParam("b", "%FF"), queryParam("c", "100%"),
          queryParam("d", "x+%E2%82")}},
        // Empty items are skipped; an item without = has an empty value; the first = splits.
        {"http://h?a=1&&flag&=v&k=x=y",
         "http://h",
         "",
         {queryParam("a", "1"), queryParam("flag", ""), queryParam("", "v"), queryParam("k", "x=y")}},
        {"http://h/api/v1///", "http://h", "/api/v1", {}},
        {"https://h/", "https://h", "", {}},
        {"https://h", "https://h", "", {}},
        {"  https://h/x?  ", "https://h", "/x", {}},
        // Scheme and host keep the case they were written in; port and user information stay.
        {"HTTPS://Pets.Example:8443/Pets", "HTTPS://Pets.Example:8443", "/Pets", {}},
        {"http://user:pw@h:8080/p", "http://user:pw@h:8080", "/p", {}},
        // The fragment is ignored, even when it looks like a path or a query.
        {"http://h#/x?y=1", "http://h", "", {}},
        {"http://h/a/?x=1#frag&y=2", "http://h", "/a", {queryParam("x", "1")}},
        // Templates first, then the query, even when a query item has a template's name.
        {"https://h/{id}?id=7", "https://h", "/{id}", {templateParam("id"), queryParam("id", "7")}},
        // Only brace groups without braces inside are templates.
        {"https://h/{}/{x{y}z}", "https://h", "/{}/{x{y}z}", {templateParam("y")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Result<FullUrl> parsed = parseFullUrl(c.url);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed->endpoint, c.endpoint);
        EXPECT_EQ(parsed->path, c.path);
        EXPECT_EQ(parsed->params, c.params);
    }
}

TEST(RestUrlTest, refusesAddressesWithoutHttpSchemeAndAuthority) {
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    const char* cases[] = {"pets.example/pets", "ftp://h/x", "http://", "https:///x",
                           "http:/h",           "",          "   ",     "https//h",
                           "curl https://h",    "mailto:a@b"};
    for (const char* url : cases) {
        SCOPED_TRACE(url);
        Result<FullUrl> parsed = parseFullUrl(url);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), "Please enter a full address with http:// or https://.");
    }
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
    EXPECT_EQ(parseFullUrl("x").error(),
              "Bitte eine vollständige Adresse mit http:// oder https:// angeben.");
}

TEST(RestUrlTest, decodesQueryTextOrKeepsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"a+b", "a b"},
        {"%2B", "+"},
        {"%26%3D", "&="},
        {"%e2%82%ac", "€"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%g1", "a%g1"},
        {"%C0%AF", "%C0%AF"},
        {"%ED%A0%80", "%ED%A0%80"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(decodeQueryText(input), expected);
    }
}

TEST(RestUrlTest, pathPlaceholdersAreTheBraceGroupsInOrder) {
    EXPECT_EQ(pathPlaceholders("/a/{id}/b/{other name}/{id}"),
              (std::vector<std::string>{"id", "other name", "id"}));
    EXPECT_TRUE(pathPlaceholders("/plain/{").empty());
    EXPECT_TRUE(pathPlaceholders("").empty());
}

}  // namespace
}  // namespace quillmar::model
