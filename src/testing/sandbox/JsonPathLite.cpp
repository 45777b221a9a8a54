/*
 * Evaluates a small JSONPath dialect against a parsed JSON value. The path text is first turned
 * completely into a list of segments, so a syntax error is found before any data is touched. Each
 * segment then maps the current list of nodes to the next one, starting from the root value. The
 * lists hold pointers into the caller's value, and only the final result is copied.
 */
#include "JsonPathLite.h"

#include "model/Messages.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <vector>

namespace quillmar::testing {
namespace {

// One step of a path. name counts only for Name and index only for Index; recursive marks a step
// written with "..".
struct Segment {
    enum Kind { Name, Index, Wildcard } kind = Name;
    bool recursive = false;
    std::string name;
    long long index = 0;
};

// Characters that end an unquoted name. A key containing one of them needs the quoted form, as in
// $['a b'].
bool isNameChar(char c) {
    return c != '.' && c != '[' && c != ']' && c != ' ';
}

// Nothing when the path does not follow the grammar above.
std::optional<std::vector<Segment>> parsePath(std::string_view path) {
    std::vector<Segment> segments;
    std::size_t i = 0;
    while (i < path.size() && path[i] == ' ') ++i;
    // Leading blanks are skipped, then "$" is required. "$" alone gives an empty segment list,
    // which later selects the whole value.
    if (i >= path.size() || path[i] != '$') return std::nullopt;
    ++i;
    while (i < path.size()) {
        Segment segment;
        if (path[i] == '.') {
            ++i;
            if (i < path.size() && path[i] == '.') {
                segment.recursive = true;
                ++i;
            }
            if (i < path.size() && path[i] == '*') {
                segment.kind = Segment::Wildcard;
                ++i;
            } else if (i < path.size() && path[i] == '[' && segment.recursive) {
                // The bracket is not consumed here: the next turn of the loop reads it as a
                // segment of its own. For $..[0] on {"a":[5,6]}, the recursive wildcard selects
                // [5,6], 5 and 6, and [0] then keeps only 5.
                segments.push_back(Segment{Segment::Wildcard, true, {}, 0});
                continue;  // "..[...]": the bracket applies to every descendant
            } else {
                const std::size_t start = i;
                while (i < path.size() && isNameChar(path[i])) ++i;
                // Rejects a dot with no name after it, such as "$." or "$.[0]".
                if (i == start) return std::nullopt;
                segment.name = std::string(path.substr(start, i - start));
            }
        } else if (path[i] == '[') {
            ++i;
            if (i < path.size() && (path[i] == '\'' || path[i] == '"')) {
                const char quote = path[i++];
                while (i < path.size() && path[i] != quote) {
                    // A backslash takes the next character literally, so ['it\'s'] names the key
                    // it's. There are no further escapes: \n stands for the letter n.
                    if (path[i] == '\\' && i + 1 < path.size()) ++i;
                    segment.name += path[i++];
                }
                if (i >= path.size()) return std::nullopt;
                ++i;
            } else if (i < path.size() && path[i] == '*') {
                segment.kind = Segment::Wildcard;
                ++i;
            } else {
                const std::size_t start = i;
                while (i < path.size() && path[i] != ']') ++i;
                const std::string_view number = path.substr(start, i - start);
                const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), segment.index);
                // The whole text up to the bracket must be one number. [], [1x], [+1] and a number
                // too large for long long all fail here, while [-1] passes.
                if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
                segment.kind = Segment::Index;
            }
            if (i >= path.size() || path[i] != ']') return std::nullopt;
            ++i;
        } else {
            return std::nullopt;
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

// Appends the matches of one step on one node. A node of the wrong type adds nothing and is no
// error, for example a name applied to an array.
void select(const nlohmann::json& value, const Segment& segment, std::vector<const nlohmann::json*>& out) {
    switch (segment.kind) {
    case Segment::Name:
        if (value.is_object()) {
            if (const auto it = value.find(segment.name); it != value.end()) out.push_back(&*it);
        }
        break;
    case Segment::Index:
        if (value.is_array()) {
            const long long size = static_cast<long long>(value.size());
            // A negative index counts from the end: with 3 elements, -1 becomes 2, while -4
            // becomes -1 and is dropped by the range check below.
            const long long index = segment.index < 0 ? size + segment.index : segment.index;
            if (index >= 0 && index < size) out.push_back(&value[static_cast<std::size_t>(index)]);
        }
        break;
    case Segment::Wildcard:
        if (value.is_structured()) {
            for (const auto& item : value) out.push_back(&item);
        }
        break;
    }
}

// Lists matches on a node before those deeper down. ..a on {"a":{"a":1}} gives {"a":1} first, then
// 1.
void selectRecursive(const nlohmann::json& value, const Segment& segment, std::vector<const nlohmann::json*>& out) {
    select(value, segment, out);
    if (value.is_structured()) {
        for (const auto& item : value) selectRecursive(item, segment, out);
    }
}

}  // namespace

Result<nlohmann::json> jsonPathValue(const nlohmann::json& value, std::string_view path) {
    const auto segments = parsePath(path);
    // A malformed path and a path that finds nothing give the same message.
    if (!segments) return Error{model::text("json.noMatch", {{"path", std::string(path)}})};
    std::vector<const nlohmann::json*> current{&value};
    bool definite = true;
    for (const auto& segment : *segments) {
        // Once one step is a wildcard or recursive, the path stays indefinite, even if it happens
        // to select a single node.
        definite = definite && !segment.recursive && segment.kind != Segment::Wildcard;
        std::vector<const nlohmann::json*> next;
        for (const auto* item : current) {
            if (segment.recursive) {
                selectRecursive(*item, segment, next);
            } else {
                select(*item, segment, next);
            }
        }
        current = std::move(next);
    }
    if (definite) {
        // Name and index steps yield at most one node each, so the list has one entry or none
        // here.
        if (current.empty()) return Error{model::text("json.noMatch", {{"path", std::string(path)}})};
        return *current.front();
    }
    // An indefinite path without matches succeeds with an empty array. Duplicates are kept when
    // two recursive steps reach the same node.
    nlohmann::json list = nlohmann::json::array();
    for (const auto* item : current) list.push_back(*item);
    return list;
}

}  // namespace quillmar::testing
