/*
 * Runs a JSONPath or XPath expression on a text and prints the matches as one JSON array. Both
 * functions parse, evaluate and print in that order; the first failure writes its message to err
 * and returns 1, leaving out untouched.
 */
#include "PathCommands.h"

#include "JsonPath.h"
#include "XPath.h"

namespace quillmar::testing {
namespace {

// The name scripts and tools give a text that has no other name.
constexpr std::string_view kContentLabel = "Inhalt";

}  // namespace

int printJsonPathMatches(std::string_view path, std::string_view jsonText, std::ostream& out, std::ostream& err) {
    auto document = parseJson(jsonText, kContentLabel);
    if (!document) {
        err << document.error() << '\n';
        return 1;
    }
    auto matches = jsonPathQuery(*document, path);
    if (!matches) {
        err << matches.error() << '\n';
        return 1;
    }
    // Starting from an array means that a path without matches prints an empty array and still
    // returns 0.
    Json values = Json::array();
    for (const auto& match : *matches) values.push_back(*match.value);
    out << writeJson(values) << '\n';
    return 0;
}

int printXPathMatches(std::string_view expression, std::string_view xmlText, std::ostream& out, std::ostream& err) {
    auto result = evaluateXPath(xmlText, expression, kContentLabel);
    if (!result) {
        err << result.error() << '\n';
        return 1;
    }
    Json texts = Json::array();
    if (const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&result->value)) {
        // Each node is wrapped in a list of its own, as xpathValueText turns a whole result into
        // one text.
        for (const xmlNodePtr node : *nodes) texts.push_back(xpathValueText(std::vector<xmlNodePtr>{node}));
    } else {
        texts.push_back(xpathValueText(result->value));
    }
    out << writeJson(texts) << '\n';
    return 0;
}

}  // namespace quillmar::testing
