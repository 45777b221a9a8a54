#pragma once

#include "host/Result.h"

#include <string>
#include <string_view>
#include <vector>

// Reading a pasted cURL command line the way a POSIX shell splits it.
namespace quillmar::rest {

// True when the text starts, after leading whitespace, with "curl" or "curl.exe" (any case)
// followed by whitespace.
bool isCurlCommand(std::string_view text);

// The words of a command line: single quotes, $'…' with ANSI-C escapes, double quotes, backslash
// escapes and line continuations as a shell reads them; a # that starts a word comments out the
// rest of its line. No expansion of any kind. An unclosed quote fails with curl.unclosed. Words are
// valid UTF-8 (bytes that are not become U+FFFD). Linear in the length of the text.
Result<std::vector<std::string>> splitCurlWords(std::string_view text);

}  // namespace quillmar::rest
