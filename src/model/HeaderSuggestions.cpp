/*
 * Filters the fixed header list by the typed text, ignoring case, and ranks prefix matches above
 * inner ones.
 */
#include "HeaderSuggestions.h"

#include <algorithm>
#include <cctype>

namespace quillmar::model {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::vector<std::string> headerSuggestions(std::string_view typed) {
    std::vector<std::string> starting, containing;
    if (typed.empty()) return starting;
    const std::string needle = lower(typed);
    for (const std::string_view name : headerNames) {
        const std::string candidate = lower(name);
        if (candidate == needle) continue;
        const auto at = candidate.find(needle);
        if (at == 0) {
            starting.emplace_back(name);
        } else if (at != std::string::npos) {
            containing.emplace_back(name);
        }
    }
    starting.insert(starting.end(), containing.begin(), containing.end());
    return starting;
}

}  // namespace quillmar::model
