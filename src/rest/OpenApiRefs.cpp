/*
 * Follows $ref values within one document. resolve walks a chain of references, target finds the
 * value a single pointer names by first finding its parent, and member takes the last step into a
 * map. Results and indexes of large maps are cached in the resolver, even from const methods, so
 * repeated references cost one lookup.
 */
#include "OpenApiRefs.h"

#include <algorithm>
#include <vector>

namespace quillmar::rest {
namespace {

// Maps with more members than this get an index on their first lookup by a pointer.
constexpr std::size_t kIndexedMembers = 32;

ApiValue emptyMap() {
    // Static, so the document behind the returned value outlives its users.
    static const ApiDocument empty = std::move(parseApiDocument("{}")).value();
    return empty.root();
}

}  // namespace

std::string unescapePointerSegment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '~' && i + 1 < segment.size() && segment[i + 1] == '1') {
            out += '/';
            ++i;
        } else {
            out += segment[i];
        }
    }
    // ~1 first, then ~0: "~01" stands for "~1".
    std::string result;
    result.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '~' && i + 1 < out.size() && out[i + 1] == '0') {
            result += '~';
            ++i;
        } else {
            result += out[i];
        }
    }
    return result;
}

// A $ref that is not a string, such as a schema property of that name, is no reference.
std::optional<std::string_view> RefResolver::referenceOf(const ApiValue& value) {
    const ApiValue reference = value["$ref"];
    if (!reference.isString()) return std::nullopt;
    return reference.string();
}

ApiValue RefResolver::member(std::string_view mapPointer, ApiValue map, std::string_view key) const {
    if (!map.isObject()) return {};
    if (map.size() <= kIndexedMembers) return map[key];
    // Indexes are filed by pointer, so mapPointer and map must belong together.
    auto [index, added] = m_indexes.try_emplace(mapPointer);
    if (added) {
        index->second.reserve(map.size());
        for (const auto& [name, value] : map.members()) index->second.emplace(name, value);
    }
    const auto found = index->second.find(key);
    return found == index->second.end() ? ApiValue() : found->second;
}

// The reference strings live in the document, so the views used as keys stay valid.
ApiValue RefResolver::target(std::string_view reference) const {
    if (const auto cached = m_targets.find(reference); cached != m_targets.end()) return cached->second;
    ApiValue at;
    if (reference == "#") {
        at = m_root;
    } else if (reference.rfind("#/", 0) == 0) {
        // "#/a/b" asks for "#/a", which asks for "#/a"'s parent "#", the root. Each stage is
        // cached, misses included, so siblings share the way to their parent.
        const std::size_t slash = reference.rfind('/');
        const std::string_view parentPointer =
            slash == 1 ? reference.substr(0, 1) : reference.substr(0, slash);
        const ApiValue parent = target(parentPointer);
        if (parent) at = member(parentPointer, parent, unescapePointerSegment(reference.substr(slash + 1)));
    }
    m_targets.emplace(reference, at);
    return at;
}

ApiValue RefResolver::resolve(ApiValue value) const {
    std::optional<std::string_view> reference = referenceOf(value);
    if (!reference) return value;
    std::vector<std::string_view> chain;
    ApiValue current = value;
    while (reference) {
        // Failures give an empty map, not an empty value, so callers can go on reading members and
        // just find none.
        if (reference->rfind("#/", 0) != 0) return emptyMap();  // another file's
        // A reference seen before means a circle: A to B to A stops here at the second A.
        if (std::find(chain.begin(), chain.end(), *reference) != chain.end()) return emptyMap();
        chain.push_back(*reference);
        current = target(*reference);
        if (!current) return emptyMap();
        reference = referenceOf(current);
    }
    return current;
}

}  // namespace quillmar::rest
