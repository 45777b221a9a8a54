#pragma once

#include "host/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

// The parsed form of an API description: maps keep the order of the document.
namespace quillmar::rest {

using ApiValue = nlohmann::ordered_json;

// Parses JSON or YAML 1.2 text (one document, core schema) into a value tree. Anchors and aliases
// are allowed, but the aliases may cost at most maxAliasExpansions in all, where one expansion
// costs 1 plus the cost of the aliases inside the anchored node: nested aliases are weighed, so an
// alias bomb stops early instead of filling the memory. Nesting deeper than 512 levels is refused.
Result<ApiValue> parseApiDocument(std::string_view text, std::size_t maxAliasExpansions = 100);

}  // namespace quillmar::rest
