#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The header names a header table suggests while a name is typed (SOAP and REST requests, mock
// responses).
namespace quillmar::model {

// clang-format off
inline constexpr std::array<std::string_view, 36> headerNames = {
    "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization", "Cache-Control",
    "Connection", "Content-Disposition", "Content-Encoding", "Content-Language", "Content-Type", "Cookie",
    "Date", "ETag", "Expect", "Forwarded", "From", "If-Match", "If-Modified-Since", "If-None-Match",
    "If-Unmodified-Since", "Origin", "Pragma", "Prefer", "Range", "Referer", "SOAPAction", "TE",
    "User-Agent", "X-Api-Key", "X-Correlation-ID", "X-Forwarded-For", "X-Forwarded-Host",
    "X-Forwarded-Proto", "X-Request-ID", "X-Requested-With"};
// clang-format on

// The names for the typed text, compared without regard to ASCII case: those that start with it
// (in list order), then those that only contain it; a name equal to the text is left out. Nothing
// for an empty text.
std::vector<std::string> headerSuggestions(std::string_view typed);

}  // namespace quillmar::model
