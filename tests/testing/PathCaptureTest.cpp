/*
 * Checks that a cursor offset in JSON or XML text turns into the path of the value standing there.
 * Both tests cut the bar out of a sample with withCursor and pass the remaining text and the
 * offset on. The XPath result may be absent, and may open with namespace declarations that its
 * steps rely on.
 */
#include "testing/PathCapture.h"

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

// The cursor stands where the text holds "|".
std::pair<std::string, std::size_t> withCursor(std::string_view marked) {
    // Each text needs a bar: without one, at is npos, at + 1 wraps to 0 and the text comes out
    // doubled.
    const std::size_t at = marked.find('|');
    return {std::string(marked.substr(0, at)) + std::string(marked.substr(at + 1)), at};
}

TEST(PathCaptureTest, jsonPathOfTheCursor) {
    struct Case {
        const char* text;
        const char* path;
    };
    // A cursor before a key still belongs to the enclosing object, hence "$". Commas and brackets
    // inside a string don't count.
    const Case cases[] = {
        {R"({"a": {"b": [1, 2, |3]}})", "$.a.b[2]"},
        {R"({"a": 1, "b c": |2})", "$['b c']"},
        {R"({"it's": |1})", R"($['it\'s'])"},
        {R"({"a": 1, |"b": 2})", "$"},
        {R"([{"x": 1}, {"y": [|]}])", "$[1].y[0]"},
        {R"({"$id": {"_n1": |0}})", "$.$id._n1"},
        {R"({"s": "a,[{", "t": |1})", "$.t"},
        {R"(|{"a": 1})", "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [text, cursor] = withCursor(c.text);
        EXPECT_EQ(captureJsonPath(text, cursor), c.path);
    }
}

TEST(PathCaptureTest, xpathOfTheCursor) {
    struct Case {
        const char* text;
        std::optional<std::string> path;
    };
    // A default namespace, or a prefix already bound to another URI, gets a generated prefix such
    // as ns1.
    const Case cases[] = {
        {"<r><a>1</a><a>|2</a><b/></r>", "/r/a[2]"},
        {"<r><a>1</a><b>|</b></r>", "/r/b"},
        {"<s:E xmlns:s=\"urn:s\"><s:B><m xmlns=\"urn:m\"><v>|1</v></m></s:B></s:E>",
         "declare namespace s='urn:s';\ndeclare namespace ns1='urn:m';\n/s:E/s:B/ns1:m/ns1:v"},
        {"<a:r xmlns:a=\"urn:1\"><a:x xmlns:a=\"urn:2\">|</a:x></a:r>",
         "declare namespace a='urn:1';\ndeclare namespace ns1='urn:2';\n/a:r/ns1:x"},
        {"<r><i id=\"7|\" x=\"1\"/></r>", "/r/i/@id"},
        {"<r xmlns:p=\"urn:p\"><i p:k=|\"1\"/></r>", "declare namespace p='urn:p';\n/r/i/@p:k"},
        {"<r><i xmlns:q=\"u|rn\"/></r>", "/r/i"},
        {"<!-- c -->|<r/>", std::nullopt},
        {"<r><!-- <x> --><a>|</a></r>", "/r/a"},
        {"<r><a>|", "/r/a"},  // still being typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [text, cursor] = withCursor(c.text);
        EXPECT_EQ(captureXPath(text, cursor), c.path);
    }
}

}  // namespace
}  // namespace quillmar::testing
