#pragma once

#include "host/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace quillmar::testing {

// JSONPath for scripts: "$" followed by .name, ['name'], [index] (negative counts from the end),
// .*, [*] and ..name / ..*. A definite path (no wildcard, no "..") gives its single value or fails
// with json.noMatch; any other path gives the list of values it selects.
Result<nlohmann::json> jsonPathValue(const nlohmann::json& value, std::string_view path);

}  // namespace quillmar::testing
