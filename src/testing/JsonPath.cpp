/*
 * Evaluates JSONPath expressions on JSON documents, and parses, writes and edits JSON with
 * ECMAScript rules for numbers and member order. A path's text is parsed into segments, its
 * filters are compiled into expression trees, and the result is kept in a cache that calls share
 * under a mutex. Evaluation starts with the root as single match and passes the list of matches
 * through one segment after another. Matches point into the document, so it must outlive them and
 * keep its structure while they are in use. Writing relies on this: it queries its own parsed copy
 * and assigns through the parents of the matches.
 */
#include "JsonPath.h"

#include "EcmaRegex.h"
#include "model/JsonText.h"
#include "model/Messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace quillmar::testing {

// A compiled filter expression. Operands are paths on the candidate (@) or the root ($), or
// literal values.
struct JsonFilterExpr {
    // Operand as a kind of its own is a bare value used as a condition, such as the filter
    // (@.name).
    enum class Kind { Any, All, Not, Compare, Operand };
    struct Operand {
        std::shared_ptr<const JsonPathParsed> path;  // null for a literal
        // Chooses the starting value for the path: the document root for $, the candidate for @.
        bool fromRoot = false;
        Json literal;
    };
    Kind kind = Kind::Operand;
    std::vector<std::shared_ptr<const JsonFilterExpr>> parts;  // any, all, not (one)
    std::string op;                                            // compare
    Operand left, right;                                       // compare uses both, operand left
    // When set, the right operand is not evaluated.
    std::optional<EcmaRegex> regex;                            // compare with =~
};

namespace {

using Expr = JsonFilterExpr;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the argument, so the caller's text has to stay alive.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

struct PathError {
    std::string message;  // without the "JSONPath „…“: " frame
};

// Position after the quoted text that starts at i (backslash escapes skipped); npos when unclosed.
std::size_t skipQuoted(std::string_view s, std::size_t i) {
    // Read without a bounds check: i must be the index of the opening quote.
    const char quote = s[i];
    for (++i; i < s.size(); ++i) {
        // Steps over the escaped character too. A backslash at the very end moves past the size,
        // and the text counts as unclosed.
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == quote) return i + 1;
    }
    return std::string_view::npos;
}

// The index of the ']' that closes the bracket opened at open, or npos.
std::size_t bracketEnd(std::string_view s, std::size_t open) {
    // Parentheses and square brackets share the counter, but only a ']' can end the search. For
    // "[?(@.a[0] > 1)]" the level runs 1, 2, 3, 2, 1, 0, and the last ']' is the result.
    int level = 0;
    for (std::size_t i = open; i < s.size();) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            // Brackets inside quotes are not counted, so ['a]b'] ends at its second ']'.
            i = skipQuoted(s, i);
            if (i == std::string_view::npos) return i;
            continue;
        }
        if (c == '[' || c == '(') ++level;
        if (c == ']' || c == ')') {
            --level;
            if (c == ']' && level == 0) return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Calls visit(i) for every position of s outside quotes, brackets, parentheses and regular
// expression literals after =~; stops when visit returns true.
template <typename Visit>
void scanTopLevel(std::string_view s, Visit visit) {
    int level = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const std::size_t next = skipQuoted(s, i);
            // With an unclosed quote no position after it counts as top level, so the scan ends.
            if (next == std::string_view::npos) return;
            i = next;
            continue;
        }
        if (c == '(' || c == '[') ++level;
        if (c == ')' || c == ']') --level;
        // The level is already updated here: an opening bracket is not visited, while the one that
        // closes the outermost pair is.
        if (level == 0 && visit(i)) return;
        // The literal is skipped at every level, because quotes, brackets or "||" in a regular
        // expression would otherwise upset the count or be taken for operators.
        if (c == '=' && i + 1 < s.size() && s[i + 1] == '~') {
            std::size_t j = i + 2;
            while (j < s.size() && isSpace(s[j])) ++j;
            if (j < s.size() && s[j] == '/') {
                for (++j; j < s.size() && s[j] != '/'; ++j)
                    if (s[j] == '\\') ++j;
                // For an unclosed literal this lies beyond the end and finishes the loop.
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
}

// Returns views into s and at least one part, the whole text if the separator does not occur.
// Empty parts are kept: "a,,b" gives three.
std::vector<std::string_view> splitTopLevel(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    scanTopLevel(s, [&](std::size_t i) {
        // Comparing with from stops separators from overlapping: "a|||b" is split once, into "a"
        // and "|b".
        if (i >= from && s.substr(i, separator.size()) == separator) {
            parts.push_back(s.substr(from, i - from));
            from = i + separator.size();
        }
        return false;
    });
    parts.push_back(s.substr(from));
    return parts;
}

// Accepts digits with an optional minus. An empty text and a lone "-" are refused.
bool isInteger(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects text that isInteger accepts. from_chars leaves the value alone on overflow, so numbers
// out of range are set to the nearest limit here instead of becoming 0.
std::int64_t toInteger(std::string_view s) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range)
        return s.front() == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return value;
}

// The size test keeps a single quote character from serving as both ends.
bool isQuoted(std::string_view s) {
    return s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front();
}

// Requires digits on both sides of the point and after the exponent: "-1.5e+3" passes, while ".5",
// "1." and "+1" fail. The text must be used up completely.
bool isNumberLiteral(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

std::string frame(std::string_view path, const std::string& message) {
    return "JSONPath „" + std::string(path) + "“: " + message;
}

// Turns one side of a comparison, or a bare condition, into a path or a literal. The caller passes
// trimmed text. Anything that is neither a path, a quoted string, true, false, null nor a number
// is an error.
Result<Expr::Operand> compileOperand(std::string_view text) {
    Expr::Operand operand;
    if (!text.empty() && (text.front() == '@' || text.front() == '$')) {
        // "@.price" is parsed as "$.price", so candidate paths use the same parser and cache as
        // whole paths; fromRoot keeps the difference. A filter inside this path leads back into
        // compileFilter.
        auto path = cachedJsonPath("$" + std::string(text.substr(1)));
        if (!path) return Error{path.error()};
        operand.path = *path;
        operand.fromRoot = text.front() == '$';
    } else if (isQuoted(text)) {
        operand.literal = std::string(text.substr(1, text.size() - 2));
    } else if (text == "true" || text == "false") {
        operand.literal = text == "true";
    } else if (text == "null") {
        operand.literal = nullptr;
    } else if (isNumberLiteral(text)) {
        // The JSON parser has the final say: "01" passes the check above but is not valid JSON.
        auto parsed = Json::parse(text, nullptr, false);
        if (parsed.is_discarded()) return Error{model::text("json.unknownValue", {{"value", std::string(text)}})};
        // Gives the literal the form that document numbers have after parseJson: 2.0 becomes the
        // integer 2.
        normaliseJson(parsed);
        operand.literal = std::move(parsed);
    } else {
        return Error{model::text("json.unknownValue", {{"value", std::string(text)}})};
    }
    return operand;
}

// Recursive descent from the loosest operator to the tightest: "||", "&&", "!", parentheses,
// comparison. So "@.a || @.b && !@.c" becomes Any(@.a, All(@.b, Not(@.c))). The order of the steps
// below is the operator precedence, and changing it changes what filters mean.
Result<std::shared_ptr<const Expr>> compileFilter(std::string_view text) {
    text = trim(text);
    auto expr = std::make_shared<Expr>();
    // Compiles the parts in order into the shared node and hands back the first error.
    auto compileParts = [&](const std::vector<std::string_view>& parts, Expr::Kind kind) -> Result<std::shared_ptr<const Expr>> {
        expr->kind = kind;
        for (const auto part : parts) {
            auto compiled = compileFilter(part);
            if (!compiled) return compiled;
            expr->parts.push_back(*compiled);
        }
        return std::shared_ptr<const Expr>(expr);
    };
    if (auto parts = splitTopLevel(text, "||"); parts.size() > 1) return compileParts(parts, Expr::Kind::Any);
    if (auto parts = splitTopLevel(text, "&&"); parts.size() > 1) return compileParts(parts, Expr::Kind::All);
    // The negation covers all the text that is left, comparison included: "!@.a == 1" means not
    // (@.a == 1).
    if (!text.empty() && text.front() == '!' && text.substr(0, 2) != "!=")
        return compileParts({text.substr(1)}, Expr::Kind::Not);
    // Finds where the first parenthesis closes. Only if that is the last character does the pair
    // enclose everything: "(@.a == 1)" is unwrapped, whereas in "(@.a) == (@.b)" the first pair
    // closes early and must stay.
    if (text.size() >= 2 && text.front() == '(') {
        int level = 0;
        std::size_t close = std::string_view::npos;
        for (std::size_t i = 0; i < text.size() && close == std::string_view::npos;) {
            const char c = text[i];
            if (c == '\'' || c == '"') {
                i = skipQuoted(text, i);
                if (i == std::string_view::npos) break;
                continue;
            }
            if (c == '(' || c == '[') ++level;
            if ((c == ')' || c == ']') && --level == 0) close = i;
            ++i;
        }
        if (close == text.size() - 1 && text.back() == ')') return compileFilter(text.substr(1, text.size() - 2));
    }
    std::size_t opAt = std::string_view::npos;
    std::size_t opLength = 0;
    // Stops at the first operator outside quotes and brackets. For "@.a <= 5" that gives opAt 4
    // and opLength 2, hence the sides "@.a" and "5".
    scanTopLevel(text, [&](std::size_t i) {
        // Tried before the single characters, or "<=" would be read as "<" with a right side that
        // starts with "=".
        static constexpr std::string_view twoChar[] = {"==", "!=", "<=", ">=", "=~"};
        for (const auto op : twoChar)
            if (text.substr(i, 2) == op) {
                opAt = i;
                opLength = 2;
                return true;
            }
        if (text[i] == '<' || text[i] == '>') {
            opAt = i;
            opLength = 1;
            return true;
        }
        return false;
    });
    // Without an operator the value itself is the condition, judged by truthy.
    if (opAt == std::string_view::npos) {
        auto operand = compileOperand(text);
        if (!operand) return Error{operand.error()};
        expr->kind = Expr::Kind::Operand;
        expr->left = std::move(*operand);
        return std::shared_ptr<const Expr>(expr);
    }
    expr->kind = Expr::Kind::Compare;
    expr->op = std::string(text.substr(opAt, opLength));
    const std::string_view leftText = trim(text.substr(0, opAt));
    const std::string_view rightText = trim(text.substr(opAt + opLength));
    auto left = compileOperand(leftText);
    if (!left) return Error{left.error()};
    expr->left = std::move(*left);
    if (expr->op == "=~") {
        // The last slash ends the pattern, so slashes may occur inside it. For "/ab/i" last is 3,
        // the pattern is "ab" and the flags are "i". In "/abc" the only slash is at 0, which is
        // refused.
        const std::size_t last = rightText.rfind('/');
        const bool literal = rightText.size() >= 2 && rightText.front() == '/' && last > 0 &&
                             std::all_of(rightText.begin() + static_cast<std::ptrdiff_t>(last) + 1, rightText.end(),
                                         [](char c) { return c >= 'a' && c <= 'z'; });
        if (!literal) return Error{model::text("json.regexExpected", {{"value", std::string(rightText)}})};
        auto regex = EcmaRegex::compile(rightText.substr(1, last - 1), rightText.substr(last + 1));
        if (!regex) return Error{regex.error()};
        expr->regex = std::move(*regex);
        return std::shared_ptr<const Expr>(expr);
    }
    auto right = compileOperand(rightText);
    if (!right) return Error{right.error()};
    expr->right = std::move(*right);
    return std::shared_ptr<const Expr>(expr);
}

// Takes the text between the brackets and tries wildcard, filter, slice, index list and name list
// in that order. What fits none of them is an error.
Result<JsonSegment> parseBracket(std::string_view content) {
    content = trim(content);
    JsonSegment segment;
    if (content == "*") {
        segment.kind = JsonSegment::Kind::Wildcard;
        return segment;
    }
    if (!content.empty() && content.front() == '?') {
        const std::string_view rest = trim(content.substr(1));
        const Error bad{model::text("json.badFilter", {{"filter", std::string(content)}})};
        if (rest.empty() || rest.front() != '(') return bad;
        // rest is "(expr)": the scan from '(' must close exactly at its last character.
        int level = 0;
        std::size_t end = std::string_view::npos;
        for (std::size_t i = 0; i < rest.size();) {
            const char c = rest[i];
            if (c == '\'' || c == '"') {
                i = skipQuoted(rest, i);
                if (i == std::string_view::npos) break;
                continue;
            }
            if (c == '(' || c == '[') ++level;
            if ((c == ')' || c == ']') && --level == 0) {
                end = i;
                break;
            }
            ++i;
        }
        // "(@.a) x" fails because the parenthesis closes at 4 and not at 6. The check of the last
        // character is needed as well, since the counter does not tell ')' from ']'.
        if (end != rest.size() - 1 || rest.back() != ')') return bad;
        segment.kind = JsonSegment::Kind::Filter;
        // Kept as text for now; compileFilters turns it into an expression once all segments are
        // known.
        segment.filter = std::string(rest.substr(1, rest.size() - 2));
        return segment;
    }
    // start:end[:step]
    if (const std::size_t colon = content.find(':'); colon != std::string_view::npos) {
        const std::string_view startText = trim(content.substr(0, colon));
        std::string_view rest = content.substr(colon + 1);
        std::string_view endText = trim(rest);
        std::optional<std::string_view> stepText;
        if (const std::size_t second = rest.find(':'); second != std::string_view::npos) {
            endText = trim(rest.substr(0, second));
            stepText = trim(rest.substr(second + 1));
        }
        // A colon alone does not make a slice: the quoted name 'a:b' fails this test and goes on
        // to the name list. Start and end may be empty, but a step after a second colon may not:
        // "::2" is a slice, "1::" is not.
        const bool valid = (startText.empty() || isInteger(startText)) && (endText.empty() || isInteger(endText)) &&
                           (!stepText || isInteger(*stepText));
        if (valid) {
            segment.kind = JsonSegment::Kind::Slice;
            if (!startText.empty()) segment.start = toInteger(startText);
            if (!endText.empty()) segment.end = toInteger(endText);
            // Zero and negative steps become 1, so the loop that evaluates the slice always moves
            // forward.
            segment.step = stepText ? std::max<std::int64_t>(1, toInteger(*stepText)) : 1;
            return segment;
        }
    }
    std::vector<std::string_view> items = splitTopLevel(content, ",");
    for (auto& item : items) item = trim(item);
    // There is at least one item even for empty brackets. That item is the empty text, which is
    // neither an integer nor quoted, so [] ends in the error below.
    if (std::all_of(items.begin(), items.end(), isInteger)) {
        segment.kind = JsonSegment::Kind::Index;
        for (const auto item : items) segment.indexes.push_back(toInteger(item));
        return segment;
    }
    if (std::all_of(items.begin(), items.end(), isQuoted)) {
        segment.kind = JsonSegment::Kind::Key;
        for (const auto item : items) {
            std::string name;
            const std::string_view inner = item.substr(1, item.size() - 2);
            for (std::size_t i = 0; i < inner.size(); ++i) {
                // Drops a backslash only before a quote, and the next round adds the quote:
                // 'it\'s' names the member it's. Other backslashes stay in the name.
                if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '\'' || inner[i + 1] == '"')) continue;
                name += inner[i];
            }
            segment.names.push_back(std::move(name));
        }
        return segment;
    }
    return Error{model::text("json.unknownExpr", {{"expr", std::string(content)}})};
}

// Names end only at dots, brackets, parentheses and white space, so "first-name" and names with
// umlauts need no quotes. Returns from itself if there is no name.
std::size_t nameEnd(std::string_view s, std::size_t from) {
    while (from < s.size()) {
        const char c = s[from];
        if (c == '.' || c == '[' || c == ']' || c == '(' || c == ')' || isSpace(c)) break;
        ++from;
    }
    return from;
}

// Takes the whole UTF-8 sequence, as its first byte alone would make the error message invalid
// text. substr stops at the end if the sequence is cut short.
std::string characterAt(std::string_view s, std::size_t i) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return std::string(s.substr(i, length));
}

// Reads the path from left to right. Both lambdas share pos and move it past what they have read.
// "$.a[0]..b" gives Key a, Index 0 and a Descendant that wraps Key b.
Result<std::vector<JsonSegment>> parseSegments(std::string_view t) {
    std::vector<JsonSegment> segments;
    // Skips the '$', which parseJsonPath has checked.
    std::size_t pos = 1;
    // Expects pos at the '['.
    auto bracket = [&]() -> Result<JsonSegment> {
        const std::size_t end = bracketEnd(t, pos);
        if (end == std::string_view::npos) return Error{model::text("json.bracketMissing")};
        auto segment = parseBracket(t.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        return segment;
    };
    auto name = [&](std::size_t from) -> Result<JsonSegment> {
        const std::size_t end = nameEnd(t, from);
        if (end == from) return Error{model::text("json.nameExpected", {{"pos", std::to_string(from)}})};
        JsonSegment segment;
        segment.kind = JsonSegment::Kind::Key;
        segment.names.emplace_back(t.substr(from, end - from));
        pos = end;
        return segment;
    };
    while (pos < t.size()) {
        const char c = t[pos];
        // Starts as an error and is replaced by each branch that gets as far as the check after
        // the branches.
        Result<JsonSegment> segment = Error{};
        if (isSpace(c)) {
            ++pos;
            continue;
        }
        // Must be tested before the single dot, which would find no name between the two dots.
        // Exactly one step follows: a bracket, a star or a name. It is wrapped so that evaluation
        // can apply it at every depth.
        if (c == '.' && t.substr(pos, 2) == "..") {
            pos += 2;
            if (pos < t.size() && t[pos] == '[') {
                segment = bracket();
            } else if (pos < t.size() && t[pos] == '*') {
                JsonSegment wildcard;
                wildcard.kind = JsonSegment::Kind::Wildcard;
                segment = wildcard;
                ++pos;
            } else {
                segment = name(pos);
            }
            if (!segment) return Error{segment.error()};
            JsonSegment descendant;
            descendant.kind = JsonSegment::Kind::Descendant;
            descendant.inner = std::make_shared<const JsonSegment>(std::move(*segment));
            segments.push_back(std::move(descendant));
            continue;
        }
        if (c == '.' && t.substr(pos, 2) == ".*") {
            JsonSegment wildcard;
            wildcard.kind = JsonSegment::Kind::Wildcard;
            segment = wildcard;
            pos += 2;
        } else if (c == '.' && t.substr(pos, 9) == ".length()") {
            // Only the form with parentheses is the length step; ".length" without them reads a
            // member of that name.
            JsonSegment length;
            length.kind = JsonSegment::Kind::Length;
            segment = length;
            pos += 9;
        } else if (c == '.') {
            segment = name(pos + 1);
        } else if (c == '[') {
            segment = bracket();
        } else {
            return Error{model::text("json.unexpectedChar", {{"c", characterAt(t, pos)}})};
        }
        if (!segment) return Error{segment.error()};
        segments.push_back(std::move(*segment));
    }
    return segments;
}

// Fills in the compiled form of each filter. A failure is stored in the segment and not returned,
// so parsing the path still succeeds and the Evaluator reports the message when the filter meets a
// first child. given is the whole path, quoted in that message.
void compileFilters(std::vector<JsonSegment>& segments, std::string_view given) {
    for (auto& segment : segments) {
        if (segment.kind == JsonSegment::Kind::Descendant && segment.inner->kind == JsonSegment::Kind::Filter) {
            // The inner segment is shared as const, so a copy is compiled and put in its place.
            std::vector<JsonSegment> inner{*segment.inner};
            compileFilters(inner, given);
            segment.inner = std::make_shared<const JsonSegment>(std::move(inner.front()));
        }
        if (segment.kind != JsonSegment::Kind::Filter) continue;
        auto compiled = compileFilter(segment.filter);
        if (compiled) segment.compiled = *compiled;
        else segment.filterError = frame(given, compiled.error());
    }
}

// ---- evaluation

struct Value {
    const Json* json = nullptr;  // null: absent
    // Owns a computed value such as a length, which is not part of the document. Empty for values
    // that are.
    std::shared_ptr<const Json> holder;
};

// Only absent, null and false count as false. Zero, an empty string and an empty array hold, so
// (@.count) accepts a count of 0.
bool truthy(const Value& value) {
    return value.json && !value.json->is_null() && !(value.json->is_boolean() && !value.json->get<bool>());
}

// Makes strings comparable by UTF-16 code units, as ECMAScript orders them. U+1F600 becomes D83D
// DE00 and so sorts before U+FF5E, although its code point is larger.
std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t cp = lead;
        std::size_t length = 1;
        // The lead byte gives the length of the sequence and its own payload bits; each byte that
        // follows adds six more.
        if (lead >= 0xF0) length = 4, cp = lead & 0x07;
        else if (lead >= 0xE0) length = 3, cp = lead & 0x0F;
        else if (lead >= 0xC0) length = 2, cp = lead & 0x1F;
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Beyond 16 bits a surrogate pair is needed: 1F600 less 10000 is F600, whose upper ten
        // bits are 3D and lower ten 200.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Follows ECMAScript's conversion to a number: an absent value is NaN, null is 0, and a string
// counts only if the whole of it is a number.
double toNumber(const Value& value) {
    if (!value.json) return std::numeric_limits<double>::quiet_NaN();
    const Json& j = *value.json;
    if (j.is_null()) return 0;
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const std::string_view s = trim(j.get_ref<const std::string&>());
        if (s.empty()) return 0;
        if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
        // from_chars does not accept a leading plus, so it is taken off first.
        std::string_view digits = s;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        double number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Text left over after the number makes it NaN, as in "12px".
        if (error != std::errc{} || end != digits.data() + digits.size())
            return std::numeric_limits<double>::quiet_NaN();
        return number;
    }
    // An array reads as its elements joined by commas: [] is 0, [5] is 5, two elements are NaN.
    if (j.is_array() && j.empty()) return 0;
    // Strings and nested arrays go round again, so [["7"]] is 7. A boolean or object element falls
    // through to NaN, because its text is no number.
    if (j.is_array() && j.size() == 1 && !j[0].is_boolean() && !j[0].is_object()) {
        if (j[0].is_string() || j[0].is_array()) return toNumber(Value{&j[0], {}});
        return j[0].is_null() ? 0 : j[0].get<double>();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Despite its name it converts nothing between strings, numbers and booleans: 1 and "1" differ.
// Objects, arrays and null are compared by their written form, so the order of members matters.
bool looselyEqual(const Value& a, const Value& b) {
    // An absent value equals only another absent one. "@.a == null" is therefore false when a is
    // missing, and "@.a != null" is true.
    if (!a.json || !b.json) return !a.json && !b.json;
    const Json& x = *a.json;
    const Json& y = *b.json;
    auto structured = [](const Json& j) { return j.is_object() || j.is_array() || j.is_null(); };
    if (structured(x) || structured(y)) return writeJson(x) == writeJson(y);
    if (x.is_number() && y.is_number()) return x.get<double>() == y.get<double>();
    if (x.is_string() && y.is_string()) return x.get_ref<const std::string&>() == y.get_ref<const std::string&>();
    if (x.is_boolean() && y.is_boolean()) return x.get<bool>() == y.get<bool>();
    return false;
}

// Two strings are compared as text, so "10" comes before "9". Any other pair is compared as
// numbers, so "10" is greater than 9.
bool compareOrder(const Value& a, const Value& b, const std::string& op) {
    int order = 0;
    if (a.json && b.json && a.json->is_string() && b.json->is_string()) {
        const auto x = toUtf16(a.json->get_ref<const std::string&>());
        const auto y = toUtf16(b.json->get_ref<const std::string&>());
        order = x < y ? -1 : (x == y ? 0 : 1);
    } else {
        const double x = toNumber(a);
        const double y = toNumber(b);
        // NaN has no order, so all four operators are false. A missing member satisfies neither "<
        // 5" nor ">= 5".
        if (std::isnan(x) || std::isnan(y)) return false;
        order = x < y ? -1 : (x == y ? 0 : 1);
    }
    if (op == "<") return order < 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    // Only ">=" is left, because test handles "==", "!=" and "=~" before it calls this.
    return order >= 0;
}

class Evaluator {
public:
    explicit Evaluator(const Json& root) : m_root(root) {}

    // Each round replaces the list with what the segment finds for its matches, in order. For
    // "$.a[*]" on {"a":[1,2]} the list goes from the root to the array and then to 1 and 2. A path
    // without segments returns start itself, which has no parent. Operand paths in filters come
    // through here too, with the candidate or the root as start.
    Result<std::vector<JsonMatch>> run(const JsonPathParsed& path, const Json& start) {
        std::vector<JsonMatch> current{JsonMatch{&start, nullptr, {}, 0, {}}};
        for (const auto& segment : path.segments) {
            std::vector<JsonMatch> next;
            for (const auto& match : current)
                if (auto error = apply(segment, match, next)) return Error{*error};
            current = std::move(next);
        }
        return current;
    }

private:
    // Visits the elements or members one level down, each with its parent and key so that it can
    // be written to later. Scalars have none.
    template <typename Visit>
    static void children(const JsonMatch& match, Visit visit) {
        const Json& value = *match.value;
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                visit(JsonMatch{&value[i], &value, i, match.depth + 1, {}});
        } else if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it)
                visit(JsonMatch{&it.value(), &value, it.key(), match.depth + 1, {}});
        }
    }

    // A value comes before its children, which gives ".." its result order: for "$..a" on
    // {"a":{"a":1}} the outer a comes before the inner one.
    static void descendants(const JsonMatch& match, std::vector<JsonMatch>& out) {
        out.push_back(match);
        children(match, [&](const JsonMatch& child) { descendants(child, out); });
    }

    // Appends what one segment finds in one match. A wrong type, a missing name or an index out of
    // range adds nothing and is no error; a returned text means failure and ends the evaluation.
    std::optional<std::string> apply(const JsonSegment& segment, const JsonMatch& match, std::vector<JsonMatch>& out) {
        const Json& value = *match.value;
        switch (segment.kind) {
            case JsonSegment::Kind::Key:
                if (value.is_object())
                    for (const auto& name : segment.names)
                        if (auto it = value.find(name); it != value.end())
                            out.push_back(JsonMatch{&it.value(), &value, name, match.depth + 1, {}});
                return std::nullopt;
            case JsonSegment::Kind::Index:
                if (value.is_array()) {
                    const auto n = static_cast<std::int64_t>(value.size());
                    for (std::int64_t index : segment.indexes) {
                        // Negative indexes count from the end: with three elements -1 becomes 2,
                        // while -4 becomes -1 and is skipped.
                        if (index < 0 && index > std::numeric_limits<std::int64_t>::min()) index += n;
                        if (index < 0 || index >= n) continue;
                        const auto i = static_cast<std::size_t>(index);
                        out.push_back(JsonMatch{&value[i], &value, i, match.depth + 1, {}});
                    }
                }
                return std::nullopt;
            case JsonSegment::Kind::Wildcard:
                children(match, [&](const JsonMatch& child) { out.push_back(child); });
                return std::nullopt;
            case JsonSegment::Kind::Slice:
                if (value.is_array()) {
                    const auto n = static_cast<std::int64_t>(value.size());
                    // Brings a bound into the range 0 to n: with four elements -1 is 3, -9 is 0
                    // and 9 is 4. An absent bound takes the fallback.
                    auto bound = [n](std::optional<std::int64_t> b, std::int64_t fallback) {
                        if (!b) return fallback;
                        if (*b < 0) return *b < -n ? 0 : n + *b;
                        return std::min(*b, n);
                    };
                    const std::int64_t end = bound(segment.end, n);
                    for (std::int64_t i = bound(segment.start, 0); i < end; i += segment.step) {
                        const auto k = static_cast<std::size_t>(i);
                        out.push_back(JsonMatch{&value[k], &value, k, match.depth + 1, {}});
                        // Leaves before the addition in the loop header could overflow with a very
                        // large step.
                        if (segment.step > end - i) break;
                    }
                }
                return std::nullopt;
            case JsonSegment::Kind::Filter: {
                // children cannot be stopped early, so after an error the remaining children are
                // passed over.
                std::optional<std::string> error;
                children(match, [&](const JsonMatch& child) {
                    if (error) return;
                    // A filter that did not compile fails only once there is a child to test; on
                    // an empty array or a scalar it goes unnoticed. Past this point compiled is
                    // set, as compileFilters stores one or the other.
                    if (segment.filterError) {
                        error = segment.filterError;
                        return;
                    }
                    auto holds = test(*segment.compiled, *child.value, segment);
                    if (!holds) error = holds.error();
                    else if (*holds) out.push_back(child);
                });
                return error;
            }
            case JsonSegment::Kind::Descendant: {
                // The match itself is in the list, so "$..a" also finds a directly below the root.
                std::vector<JsonMatch> all;
                descendants(match, all);
                for (const auto& each : all)
                    if (auto error = apply(*segment.inner, each, out)) return error;
                return std::nullopt;
            }
            case JsonSegment::Kind::Length: {
                std::optional<std::size_t> length;
                // Elements for an array, members for an object, UTF-16 units for a string.
                // Numbers, booleans and null give no match.
                if (value.is_array() || value.is_object()) length = value.size();
                else if (value.is_string()) length = utf16Length(value.get_ref<const std::string&>());
                if (length) {
                    // The number exists nowhere in the document, so the match must own it. It has
                    // no parent, which is how writeJsonTarget knows that it cannot be written.
                    auto holder = std::make_shared<const Json>(*length);
                    out.push_back(JsonMatch{holder.get(), nullptr, {}, match.depth, holder});
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    Result<Value> operand(const Expr::Operand& operand, const Json& candidate) {
        // Points into the compiled expression, which the path keeps alive during evaluation.
        if (!operand.path) return Value{&operand.literal, {}};
        auto matches = run(*operand.path, operand.fromRoot ? m_root : candidate);
        if (!matches) return Error{matches.error()};
        // No match means absent, which comparisons treat differently from null. Of several matches
        // only the first counts.
        if (matches->empty()) return Value{};
        // The holder has to go along, or a computed length would die with the list of matches.
        return Value{matches->front().value, matches->front().holder};
    }

    // Evaluates the expression tree for one candidate. An error in any part that is reached ends
    // the test. segment serves only to quote the filter text in messages.
    Result<bool> test(const Expr& expr, const Json& candidate, const JsonSegment& segment) {
        switch (expr.kind) {
            case Expr::Kind::Any:
            case Expr::Kind::All:
                for (const auto& part : expr.parts) {
                    auto holds = test(*part, candidate, segment);
                    if (!holds) return holds;
                    // One line for both kinds: Any is decided by the first true part, All by the
                    // first false one. Later parts are then not evaluated.
                    if (*holds == (expr.kind == Expr::Kind::Any)) return *holds;
                }
                // No part decided, so All holds and Any does not.
                return expr.kind == Expr::Kind::All;
            case Expr::Kind::Not: {
                auto holds = test(*expr.parts.front(), candidate, segment);
                if (!holds) return holds;
                return !*holds;
            }
            case Expr::Kind::Operand: {
                auto value = operand(expr.left, candidate);
                if (!value) return Error{value.error()};
                return truthy(*value);
            }
            case Expr::Kind::Compare: {
                auto left = operand(expr.left, candidate);
                if (!left) return Error{left.error()};
                if (expr.regex) {
                    // A value that is absent or not a string does not match and is no error.
                    if (!left->json || !left->json->is_string()) return false;
                    auto found = expr.regex->search(left->json->get_ref<const std::string&>());
                    if (!found) return Error{frame(segment.filter, found.error())};
                    return *found;
                }
                auto right = operand(expr.right, candidate);
                if (!right) return Error{right.error()};
                if (expr.op == "==") return looselyEqual(*left, *right);
                if (expr.op == "!=") return !looselyEqual(*left, *right);
                return compareOrder(*left, *right, expr.op);
            }
        }
        return false;
    }

    // Only a reference: the root has to outlive the evaluator and the matches.
    const Json& m_root;
};

// Recognises the names that ECMAScript treats as array indexes, 0 to 4294967294 without leading
// zeros: "0" and "10" do, "01" and "-1" do not. The limit of ten characters also keeps stoull
// within range.
bool isArrayIndexName(const std::string& name) {
    if (name.empty() || name.size() > 10) return false;
    if (name.size() > 1 && name.front() == '0') return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoull(name) < 4294967295ULL;
}

// Writes one value recursively. An empty unit gives compact text on one line; otherwise each
// member or element gets its own line. level is the depth of the value itself, so its contents are
// indented one deeper and its closing bracket at level. Empty objects and arrays stay "{}" and
// "[]".
void writeValue(std::string& out, const Json& value, std::string_view unit, int level) {
    auto newline = [&](int depth) {
        out += '\n';
        for (int i = 0; i < depth; ++i) out += unit;
    };
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                if (!unit.empty()) newline(level + 1);
                model::appendJsonString(out, it.key());
                out += unit.empty() ? ":" : ": ";
                writeValue(out, it.value(), unit, level + 1);
            }
            if (!unit.empty()) newline(level);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) out += ',';
                if (!unit.empty()) newline(level + 1);
                writeValue(out, value[i], unit, level + 1);
            }
            if (!unit.empty()) newline(level);
            out += ']';
            return;
        }
        case Json::value_t::string: model::appendJsonString(out, value.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            // JSON has no NaN or infinity, so these are written as null.
            out += std::isfinite(number) ? numberText(number) : "null";
            return;
        }
        default: out += "null"; return;
    }
}

// Nesting deeper than this is refused before parsing: every walk over a value recurses.
constexpr int kMaxJsonDepth = 1000;

// Counts brackets outside strings without checking that they match, which is left to the parser.
// Depth 1000 passes and 1001 is refused.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

// ---- public functions

Result<std::shared_ptr<const JsonPathParsed>> parseJsonPath(std::string_view given) {
    const std::string_view t = trim(given);
    if (t.empty() || t.front() != '$') return Error{model::text("json.mustStart", {{"path", std::string(given)}})};
    auto segments = parseSegments(t);
    if (!segments) return Error{frame(given, segments.error())};
    auto parsed = std::make_shared<JsonPathParsed>();
    parsed->text = std::string(given);
    parsed->segments = std::move(*segments);
    // Runs last and cannot fail the parse; faulty filters are kept with their message.
    compileFilters(parsed->segments, given);
    return std::shared_ptr<const JsonPathParsed>(parsed);
}

// Returns the stored path for exactly this text, or parses and stores it. Errors are not stored,
// so a bad path is parsed again on each call. Entries are never removed and stay until the program
// ends.
Result<std::shared_ptr<const JsonPathParsed>> cachedJsonPath(std::string_view path) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const JsonPathParsed>> cache;
    {
        const std::lock_guard lock(mutex);
        if (auto it = cache.find(std::string(path)); it != cache.end()) return it->second;
    }
    // Parsed outside the lock: a filter's operand paths come back here.
    auto parsed = parseJsonPath(path);
    if (!parsed) return parsed;
    const std::lock_guard lock(mutex);
    // If another thread has stored the same path in the meantime, emplace keeps that entry and
    // both threads get the same object.
    return cache.emplace(std::string(path), *parsed).first->second;
}

// Brings a parsed value into the form ECMAScript would give it, from the inside out. Members with
// index names come first in numeric order and the others follow in their existing order: for
// {"b":1,"10":2,"2":3} the names are inserted as 2, 10, b. Numbers become integers where that
// loses nothing and doubles beyond 2^53.
void normaliseJson(Json& value) {
    if (value.is_array()) {
        for (auto& element : value) normaliseJson(element);
    } else if (value.is_object()) {
        bool hasIndexNames = false;
        for (auto it = value.begin(); it != value.end(); ++it) {
            normaliseJson(it.value());
            hasIndexNames = hasIndexNames || isArrayIndexName(it.key());
        }
        if (!hasIndexNames) return;
        std::vector<std::pair<unsigned long long, std::string>> indexNames;
        for (auto it = value.begin(); it != value.end(); ++it)
            if (isArrayIndexName(it.key())) indexNames.emplace_back(std::stoull(it.key()), it.key());
        // Sorts by the number, since as text "10" would come before "2".
        std::sort(indexNames.begin(), indexNames.end());
        Json ordered = Json::object();
        // Moves the values out but leaves the names in place, so the next loop must skip them by
        // the same test.
        for (const auto& [number, name] : indexNames) ordered[name] = std::move(value[name]);
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!isArrayIndexName(it.key())) ordered[it.key()] = std::move(it.value());
        value = std::move(ordered);
    } else if (value.is_number()) {
        constexpr double kSafe = 9007199254740992.0;  // 2^53: beyond it ECMAScript numbers lose integers
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // 1e3 is stored as the integer 1000. Negative zero stays a double because an integer
            // cannot carry its sign, and the limit keeps the cast in range.
            if (std::trunc(number) == number && std::fabs(number) < kSafe && !(number == 0 && std::signbit(number)))
                value = static_cast<std::int64_t>(number);
        } else if (value.is_number_unsigned()) {
            // 2^53 itself stays an integer; 9007199254740993 becomes a double and reads
            // 9007199254740992 from then on.
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kSafe)) value = value.get<double>();
        } else if (std::llabs(value.get<std::int64_t>()) > static_cast<std::int64_t>(kSafe)) {
            value = value.get<double>();
        }
    }
}

// label names the text in the error message, which is the same for excessive nesting and for
// invalid JSON.
Result<Json> parseJson(std::string_view text, std::string_view label) {
    const Error notJson{model::text("json.notJson", {{"what", std::string(label)}})};
    // Has to come before the parse, as the recursive walks that follow could exhaust the stack.
    if (nestsTooDeep(text)) return notJson;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return notJson;
    normaliseJson(value);
    return value;
}

// The matches point into root and not into the evaluator, so the temporary may go.
Result<std::vector<JsonMatch>> jsonPathQuery(const Json& root, const JsonPathParsed& path) {
    return Evaluator(root).run(path, root);
}

Result<std::vector<JsonMatch>> jsonPathQuery(const Json& root, std::string_view path) {
    auto parsed = cachedJsonPath(path);
    if (!parsed) return Error{parsed.error()};
    return jsonPathQuery(root, **parsed);
}

// True if each step can give at most one match. ['a','b'], wildcards, slices, filters and ".." are
// not definite, even when they happen to find one value. "$" alone is definite.
bool isDefinitePath(const JsonPathParsed& path) {
    return std::all_of(path.segments.begin(), path.segments.end(), [](const JsonSegment& segment) {
        return (segment.kind == JsonSegment::Kind::Key && segment.names.size() == 1) ||
               (segment.kind == JsonSegment::Kind::Index && segment.indexes.size() == 1) ||
               segment.kind == JsonSegment::Kind::Length;
    });
}

Result<bool> isDefinitePath(std::string_view path) {
    auto parsed = cachedJsonPath(path);
    if (!parsed) return Error{parsed.error()};
    return isDefinitePath(**parsed);
}

// The kind of path decides the shape of the result, not the number of matches: a definite path
// gives the bare value or fails without a match, while any other gives an array, possibly empty.
// On {"a":1}, "$.a" is 1 and "$..a" is [1].
Result<Json> jsonPathValue(const Json& root, std::string_view path) {
    auto parsed = cachedJsonPath(path);
    if (!parsed) return Error{parsed.error()};
    auto matches = jsonPathQuery(root, **parsed);
    if (!matches) return Error{matches.error()};
    if (isDefinitePath(**parsed)) {
        if (matches->empty()) return Error{model::text("json.noMatch", {{"path", std::string(path)}})};
        return *matches->front().value;
    }
    Json all = Json::array();
    for (const auto& match : *matches) all.push_back(*match.value);
    return all;
}

// Strings come out without quotes or escapes, so this is text for display or comparison and not
// necessarily JSON. A null pointer reads like a JSON null.
std::string jsonText(const Json* value) {
    if (!value || value->is_null()) return "null";
    if (value->is_string()) return value->get<std::string>();
    return writeJson(*value);
}

std::string jsonText(const Json& value) { return jsonText(&value); }

std::string writeJson(const Json& value, std::string_view indentUnit) {
    std::string out;
    writeValue(out, value, indentUnit, 0);
    return out;
}

// Writes a number as ECMAScript does. digits are the shortest that read back to the same value, k
// is their count and n is the position of the decimal point counted from the first digit.
std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Also catches negative zero, which is written without its sign.
    if (value == 0) return "0";
    if (value < 0) return "-" + numberText(-value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;
    // 1500 has the digits "15", k 2 and n 4, so two zeros are appended. 1e21 has n 22 and falls
    // through to the exponent form.
    if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
    // 12.5 has the digits "125" and n 2, so the point goes after the second.
    if (0 < n && n <= 21) return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    // 0.00012 has the digits "12" and n -3, so three zeros follow the point. 1.5e-7 has n -6 and
    // keeps its exponent.
    if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    std::string out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += n - 1 >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(n - 1));
    return out;
}

// Counts without converting: continuation bytes add nothing, and a four-byte sequence counts as
// two because it needs a surrogate pair.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Replaces the first match, or all of them, in a JSON text and returns the new text with the
// number of places written. The target must be valid JSON.
Result<WriteResult> writeJsonTarget(std::string_view targetText, std::string_view path, std::string_view value, bool all) {
    auto parsed = parseJson(targetText, model::text("json.target"));
    if (!parsed) return Error{parsed.error()};
    Json& document = *parsed;
    auto matches = jsonPathQuery(document, path);
    if (!matches) return Error{matches.error()};
    std::vector<JsonMatch> taken;
    for (const auto& match : *matches) {
        // The root and a computed length have no parent to assign through. They are passed over
        // and do not use up the single write.
        if (!match.parent) continue;
        taken.push_back(match);
        if (!all) break;
    }
    // The caller gets the text back exactly as it was, not parsed and written anew.
    if (taken.empty()) return WriteResult{std::string(targetText), 0};

    // The value is a plain string unless it reads as JSON: "12" is written as a number and "true"
    // as a boolean, but "12 Uhr" fails to parse and stays text, with its white space.
    Json written = std::string(value);
    const std::string_view start = trim(value);
    const bool looksLikeJson = !start.empty() && (start.front() == '-' || (start.front() >= '0' && start.front() <= '9') ||
                                                  start.front() == '{' || start.front() == '[' || start.front() == '"' ||
                                                  start.starts_with("true") || start.starts_with("false") ||
                                                  start.starts_with("null"));
    if (looksLikeJson) {
        if (auto asJson = parseJson(value, {})) written = std::move(*asJson);
    }
    // Deeper slots first, so a later write over an ancestor cannot leave an earlier one dangling.
    std::stable_sort(taken.begin(), taken.end(), [](const JsonMatch& a, const JsonMatch& b) { return a.depth > b.depth; });
    // For "$..a" on {"a":{"a":1}} the inner slot is written first, then the outer one replaces it,
    // and both are counted. The names and indexes exist already, so an assignment adds no member.
    for (const auto& match : taken) {
        Json& parent = const_cast<Json&>(*match.parent);  // the document is ours to change
        if (const auto* name = std::get_if<std::string>(&match.key)) parent[*name] = written;
        else if (const auto* index = std::get_if<std::size_t>(&match.key)) parent[*index] = written;
    }
    // "{" or "[", white space holding a line feed, then the indentation unit.
    std::string unit;
    // Takes the indentation of the first line after the opening bracket as the unit: four spaces
    // there give four per level. A target without a line feed there is written compactly.
    if (!targetText.empty() && (targetText.front() == '{' || targetText.front() == '[')) {
        std::size_t i = 1;
        while (i < targetText.size() && isSpace(targetText[i])) ++i;
        const std::string_view leading = targetText.substr(1, i - 1);
        if (const std::size_t feed = leading.rfind('\n'); feed != std::string_view::npos)
            unit = std::string(leading.substr(feed + 1));
    }
    return WriteResult{writeJson(document, unit), static_cast<int>(taken.size())};
}

}  // namespace quillmar::testing
