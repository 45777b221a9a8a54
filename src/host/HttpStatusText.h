#pragma once

#include <string_view>

namespace quillmar::host {

// The standard reason phrase of a status code ("OK", "Not Found"); empty for codes without one.
std::string_view statusText(unsigned status);

}  // namespace quillmar::host
