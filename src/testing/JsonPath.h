#pragma once

#include "host/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmar::testing {

// Objects keep their members in ECMAScript order: array-index names first in ascending numeric
// order, then the others in document order (parseJson puts them so).
using Json = nlohmann::ordered_json;

// One value a JSONPath found. value points into the queried document (or into holder for a
// computed length()); parent is null for the root and for length() results.
struct JsonMatch {
    const Json* value = nullptr;
    const Json* parent = nullptr;
    std::variant<std::monostate, std::string, std::size_t> key;
    int depth = 0;  // levels below the root; deeper matches are written first
    std::shared_ptr<const Json> holder;
};

struct JsonFilterExpr;

struct JsonSegment {
    enum class Kind { Key, Index, Wildcard, Slice, Filter, Descendant, Length };
    Kind kind = Kind::Wildcard;
    std::vector<std::string> names;                // key
    std::vector<std::int64_t> indexes;             // index
    std::optional<std::int64_t> start, end;        // slice
    std::int64_t step = 1;                         // slice
    std::string filter;                            // filter: the expression text
    std::shared_ptr<const JsonSegment> inner;      // descendant
    std::shared_ptr<const JsonFilterExpr> compiled;  // filter, compiled with the path
    std::optional<std::string> filterError;          // filter: reported when first evaluated
};

struct JsonPathParsed {
    std::string text;  // as given
    std::vector<JsonSegment> segments;
};

// Parses a path by the grammar; errors carry the catalogue's JSONPath messages.
Result<std::shared_ptr<const JsonPathParsed>> parseJsonPath(std::string_view path);
// parseJsonPath through a cache keyed by the exact text that lives as long as the program.
Result<std::shared_ptr<const JsonPathParsed>> cachedJsonPath(std::string_view path);

// JSON text to a value in member order; fails with json.notJson naming the text by label.
Result<Json> parseJson(std::string_view text, std::string_view label);
// Puts every object of value into member order and numbers into their ECMAScript form.
void normaliseJson(Json& value);

Result<std::vector<JsonMatch>> jsonPathQuery(const Json& root, std::string_view path);
Result<std::vector<JsonMatch>> jsonPathQuery(const Json& root, const JsonPathParsed& path);
// Only single keys, single indexes and length().
bool isDefinitePath(const JsonPathParsed& path);
Result<bool> isDefinitePath(std::string_view path);
// The only value of a definite path (json.noMatch when none), else an array of all values.
Result<Json> jsonPathValue(const Json& root, std::string_view path);

// A text stays itself, null gives "null", everything else compact JSON.
std::string jsonText(const Json* value);
std::string jsonText(const Json& value);
// JSON text; indentUnit empty means compact without spaces.
std::string writeJson(const Json& value, std::string_view indentUnit = {});
// Shortest decimal that reads back as value, written the way ECMAScript writes numbers.
std::string numberText(double value);
// Length in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

struct WriteResult {
    std::string text;
    int count = 0;
};
// Writes value into the matches of path in the JSON text (only the first unless all).
Result<WriteResult> writeJsonTarget(std::string_view jsonText, std::string_view path, std::string_view value, bool all);

}  // namespace quillmar::testing
