#pragma once

#include "Result.h"

#include <string>
#include <string_view>

namespace quillmar::host {

// RFC 4648 standard alphabet with '=' padding, no line breaks.
std::string toBase64(std::string_view bytes);

// Strict decoding of the same form: the standard alphabet only, '=' padding required (the length a
// multiple of four), no spaces or line breaks, unused bits of the last symbol zero. The failure
// text is an English description of the first fault.
Result<std::string> fromBase64(std::string_view text);

}  // namespace quillmar::host
