#pragma once

#include "ApiDocument.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmar::rest {

// Follows local references ("#/components/schemas/Pet") inside one description. A reference that
// is not local, leads nowhere or comes back to one already followed on the same chain gives an
// empty map. Targets are remembered, so a description with thousands of references that share a
// few targets walks each pointer once.
class RefResolver {
public:
    explicit RefResolver(const ApiValue& root) : m_root(root) {}

    // The value with its references followed; values without a string $ref come back as they are.
    const ApiValue& resolve(const ApiValue& value) const;

    // The $ref text of a map that has one, else nothing.
    static const std::string* referenceOf(const ApiValue& value);

private:
    const ApiValue* target(const std::string& reference) const;

    const ApiValue& m_root;
    mutable std::unordered_map<std::string, const ApiValue*> m_targets;
};

// A JSON pointer segment with ~1 and ~0 unescaped.
std::string unescapePointerSegment(std::string_view segment);

}  // namespace quillmar::rest
