#pragma once

#include <string>
#include <string_view>

namespace quillmar::model {

// Appends text as a JSON string, escaped as nlohmann-json writes it: quote, backslash and the
// short escapes, other control characters as \u00xx, everything else (UTF-8 included) as it is.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace quillmar::model
