#pragma once

#include "ApiDocument.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmar::rest {

// Follows local references ("#/components/schemas/Pet") inside one description. A reference that
// is not local, leads nowhere or comes back to one already followed on the same chain gives an
// empty map. Targets are remembered, so a description with thousands of references that share a
// few targets walks each pointer once, and a map of many members (a description's schemas) is
// looked up through an index instead of member by member.
class RefResolver {
public:
    explicit RefResolver(ApiValue root) : m_root(root) {}

    // The value with its references followed; values without a string $ref come back as they are.
    ApiValue resolve(ApiValue value) const;

    // The $ref text of a map that has one, else nothing.
    static std::optional<std::string_view> referenceOf(const ApiValue& value);

private:
    using Index = std::unordered_map<std::string_view, ApiValue>;

    // The value at a pointer ("#/a/b"); none when it leads nowhere.
    ApiValue target(std::string_view reference) const;
    ApiValue member(std::string_view mapPointer, ApiValue map, std::string_view key) const;

    ApiValue m_root;
    mutable std::unordered_map<std::string_view, ApiValue> m_targets;
    mutable std::unordered_map<std::string_view, Index> m_indexes;  // by the pointer of their map
};

// A JSON pointer segment with ~1 and ~0 unescaped.
std::string unescapePointerSegment(std::string_view segment);

}  // namespace quillmar::rest
