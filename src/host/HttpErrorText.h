#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmar::host {

enum class HttpFailureKind { Certificate, Timeout, Connect, InvalidRequest, Other };

// "Heading: description" followed by one "\n  → cause" line per underlying cause, outermost first.
std::string httpErrorText(HttpFailureKind kind, std::string_view description,
                          const std::vector<std::string>& causes);

// An invalid request: heading "Ungültiger Request".
std::string invalidRequestText(std::string_view description);

}  // namespace quillmar::host
