#pragma once

#include "host/Result.h"

#include <string>
#include <string_view>

namespace quillmar::testing {

// Turns the inline-script dialect (Groovy-style declarations and casts, statements separated by
// semicolons or line feeds) into the body of a JavaScript function that returns the value of its
// last statement.
std::string rewriteInlineScript(std::string_view code);

// Formats a time (milliseconds since the epoch) with a date pattern in an IANA time zone, or the
// machine's zone when zone is empty. Month and weekday names are German. Fails on a pattern letter
// it does not know, an unknown zone or a time that is not a number.
Result<std::string> formatDate(double millisecondsSinceEpoch, std::string_view pattern,
                               std::string_view zone);

}  // namespace quillmar::testing
