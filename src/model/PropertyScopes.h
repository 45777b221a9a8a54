#pragma once

#include "PropertyExpansion.h"
#include "SettingsStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::model {

// The storage key of the active environment per project (a JSON object project id -> environment id).
inline constexpr const char* activeEnvironmentKey = "quillmar.activeEnvironment";

// A scope's values from a property list: entries with an empty name are skipped and a later entry
// wins over an earlier one of the same name. Properties is any range of records with text fields
// name and value.
template <typename Properties>
void overlayScopeValues(ValueMap& values, const Properties& properties) {
    for (const auto& property : properties) {
        if (property.name.empty()) continue;
        values.insert_or_assign(property.name, property.value);
    }
}

template <typename Properties>
ValueMap scopeValues(const Properties& properties) {
    ValueMap values;
    overlayScopeValues(values, properties);
    return values;
}

// The project scope: the project's properties overlaid with the active environment's, if any.
template <typename Properties>
ValueMap projectScopeValues(const Properties& projectProperties,
                            const Properties* activeEnvironmentProperties) {
    ValueMap values = scopeValues(projectProperties);
    if (activeEnvironmentProperties != nullptr) overlayScopeValues(values, *activeEnvironmentProperties);
    return values;
}

// The property list that holds a project-scope name: the active environment's when it has a
// property of that name, otherwise the project's.
template <typename Properties>
Properties& propertyOwner(Properties& projectProperties, Properties* activeEnvironmentProperties,
                          std::string_view name) {
    if (activeEnvironmentProperties != nullptr) {
        for (const auto& property : *activeEnvironmentProperties) {
            if (property.name == name) return *activeEnvironmentProperties;
        }
    }
    return projectProperties;
}

// The active environment of each project, as stored under quillmar.activeEnvironment. Storage
// failures are ignored: the choice then lasts only as long as this object.
class ActiveEnvironments {
public:
    explicit ActiveEnvironments(SettingsStore& store);

    // The stored environment id of a project, whether or not the project still has it.
    std::optional<std::string> storedId(const std::string& projectId) const;
    // The active environment id of a project: the stored one when it is among environmentIds.
    std::optional<std::string> activeId(const std::string& projectId,
                                        const std::vector<std::string>& environmentIds) const;
    // Sets or (with nothing) removes the project's entry and writes the whole map.
    void setActive(const std::string& projectId, const std::optional<std::string>& environmentId);
    // Takes over the stored map after another window changed it.
    void reload();

    const ValueMap& entries() const { return m_entries; }

private:
    SettingsStore& m_store;
    ValueMap m_entries;
};

// Whether a trimmed name may become a property: not empty, and without #, {, }, $ or white space.
bool isValidPropertyName(std::string_view name);

// A value for a hint: longer than limit characters, cut to limit - 1 characters and "…".
std::string cutText(std::string_view text, std::size_t limit);

// The name offered when extracting the selection into a property, from the text before the
// selection on its line: the key of a JSON member whose string value the selection starts, else the
// local name of the XML element whose start tag ends right before it, else empty.
std::string suggestedPropertyName(std::string_view lineBeforeSelection);

// The proposed name when no taken name equals it, else the name, a space and the first free 2, 3, ...
std::string uniqueName(const std::string& proposed, const std::vector<std::string>& taken);

}  // namespace quillmar::model
