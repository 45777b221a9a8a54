#pragma once

#include <string_view>

// What real curl's command line knows: which options take a value. Taken from `curl --help all`
// (7.88) plus the options later releases added, so that a value is never mistaken for the address.
namespace quillmar::rest {

enum class CurlOptionKind { Unknown, Flag, Value };

// A long option given without its leading dashes ("data-raw"); "no-" forms of flags are flags.
CurlOptionKind longOptionKind(std::string_view name);

// The long name of a one-letter option ('X' -> "request"), or empty for a letter curl does not know.
std::string_view longNameOf(char letter);

}  // namespace quillmar::rest
