#pragma once

#include "PropertyExpansion.h"

#include <string>
#include <vector>

namespace quillmar::model {

// One name a placeholder can use, as the completion list and the placeholder menu offer it.
struct PlaceholderEntry {
    std::string expression;  // "#Project#host", "#Env#HOME", or "=" for an inline script
    std::string scopeKey;    // the catalogue key of the scope's label ("scope.project"), empty for "="
    std::string value;       // the name's value, whole
    friend bool operator==(const PlaceholderEntry&, const PlaceholderEntry&) = default;
};

// The names of the test case, test suite, project, system and environment scopes in that group
// order, each group sorted by name (the snapshot's maps already are).
std::vector<PlaceholderEntry> placeholderEntries(const ExpansionSnapshot& snapshot);

// What completion after "${" offers: the entries above, then "=" for an inline script.
std::vector<PlaceholderEntry> completionEntries(const ExpansionSnapshot& snapshot);

// The entries whose whole expression contains the filter, ignoring letter case.
std::vector<PlaceholderEntry> filterPlaceholderEntries(const std::vector<PlaceholderEntry>& entries,
                                                       const std::string& filter);

// What completion inserts for an entry: the expression, and "}" unless the next character is one.
std::string completionText(const PlaceholderEntry& entry, char nextCharacter);

}  // namespace quillmar::model
