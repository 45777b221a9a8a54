#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::testing {

// The JSONPath of the value at cursor (a byte offset) in a JSON text, built from the text before
// it; also works on text that does not parse yet.
std::string captureJsonPath(std::string_view text, std::size_t cursor);

// The XPath of the element (or attribute) at cursor in an XML text, preceded by one
// "declare namespace p='uri';" line per namespace it uses; nothing when the cursor is in no element.
std::optional<std::string> captureXPath(std::string_view text, std::size_t cursor);

}  // namespace quillmar::testing
