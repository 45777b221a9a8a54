#pragma once

#include <optional>
#include <string>
#include <string_view>

// Byte-to-text decoding after the WHATWG Encoding Standard: a byte order mark wins, then the
// charset label, UTF-8 by default; malformed input becomes U+FFFD. Output is always valid UTF-8.
namespace quillmar::host {

bool isValidUtf8(std::string_view bytes);

// UTF-8 decode without BOM handling; each maximal invalid subpart becomes one U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// The canonical encoding name for a label ("latin1" -> "windows-1252"), or nothing for unknown labels.
std::optional<std::string_view> encodingForLabel(std::string_view label);

// The charset parameter of a Content-Type value, stripped of spaces and double quotes.
std::optional<std::string> charsetFromContentType(std::string_view contentType);

// Decode with BOM sniffing, then the given label (unknown or empty: UTF-8).
std::string decodeText(std::string_view bytes, std::string_view label);

// The same, taking the bytes: UTF-8 that needs no repair is moved, not copied (large bodies).
std::string decodeOwnedText(std::string&& bytes, std::string_view label);

}  // namespace quillmar::host
