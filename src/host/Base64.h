#pragma once

#include <string>
#include <string_view>

namespace quillmar::host {

// RFC 4648 standard alphabet with '=' padding, no line breaks.
std::string toBase64(std::string_view bytes);

}  // namespace quillmar::host
