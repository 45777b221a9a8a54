/*
 * Keeps an in-memory map of each project's chosen environment in step with one stored JSON object,
 * and holds the text rules for naming and showing properties. The constructor and reload fill the
 * map; look-ups read only the map, so a change made in another window shows up only after reload.
 * setActive changes the map first and then writes all of it back. The free functions share no
 * state.
 */
#include "PropertyScopes.h"

#include <algorithm>
#include <regex>
#include <set>

namespace quillmar::model {

ActiveEnvironments::ActiveEnvironments(SettingsStore& store) : m_store(store) {
    reload();
}

std::optional<std::string> ActiveEnvironments::storedId(const std::string& projectId) const {
    const auto it = m_entries.find(projectId);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

// An id that is no longer among environmentIds counts as no choice, but its entry stays in the map
// and applies again once the id is listed.
std::optional<std::string> ActiveEnvironments::activeId(
    const std::string& projectId, const std::vector<std::string>& environmentIds) const {
    auto stored = storedId(projectId);
    if (!stored || std::find(environmentIds.begin(), environmentIds.end(), *stored) == environmentIds.end()) {
        return std::nullopt;
    }
    return stored;
}

void ActiveEnvironments::setActive(const std::string& projectId,
                                   const std::optional<std::string>& environmentId) {
    if (environmentId) {
        m_entries.insert_or_assign(projectId, *environmentId);
    } else {
        m_entries.erase(projectId);
    }
    // Starts as an explicit object because a default json is null: after the last entry is
    // removed, reload would take a stored null for unreadable and keep old entries.
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [project, environment] : m_entries) map[project] = environment;
    m_store.setValue(activeEnvironmentKey, map);
}

void ActiveEnvironments::reload() {
    const auto stored = m_store.value(activeEnvironmentKey);
    if (!stored || !stored->is_object()) {
        if (stored) return;  // unreadable: keep what this window knows
        m_entries.clear();
        return;
    }
    // Built aside and then swapped in, so entries gone from storage vanish here too. A value that
    // is not a string is dropped without losing the others.
    ValueMap entries;
    for (const auto& [project, environment] : stored->items()) {
        if (environment.is_string()) entries.emplace(project, environment.get<std::string>());
    }
    m_entries = std::move(entries);
}

bool isValidPropertyName(std::string_view name) {
    if (name.empty()) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '#' || c == '{' || c == '}' || c == '$' || c == ' ' || c == '\t' || c == '\n' ||
               c == '\r' || c == '\f' || c == '\v';
    });
}

std::string cutText(std::string_view text, std::size_t limit) {
    // Counts characters, not bytes: continuation bytes of UTF-8 start with the bits 10.
    const auto isStart = [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; };
    const auto length = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isStart));
    // Limit 0 means no cutting, which also keeps limit - 1 below from wrapping around.
    if (length <= limit || limit == 0) return std::string(text);
    std::size_t kept = 0;
    std::size_t i = 0;
    // Stops only at the start byte of a character, so a multi-byte character is never split. With
    // limit 3, "abcd" keeps "ab", stops at "c" and becomes "ab…".
    for (; i < text.size(); ++i) {
        if (isStart(text[i])) {
            if (kept == limit - 1) break;
            ++kept;
        }
    }
    return std::string(text.substr(0, i)) + "…";
}

std::string suggestedPropertyName(std::string_view lineBeforeSelection) {
    const std::string line(lineBeforeSelection);
    // Both patterns are anchored at the end of the line. Here it must end with the value's opening
    // quote: "id": " gives id. Escapes in the key are returned as written.
    static const std::regex jsonMember(R"rx("((?:[^"\\]|\\.)+)"\s*:\s*"$)rx");
    // The prefix is matched but not captured, so <a:Name x="1"> gives Name. Requiring a character
    // other than / before > keeps self-closing tags out.
    static const std::regex xmlStartTag(
        R"rx(<(?:[A-Za-z_][\w.-]*:)?([A-Za-z_][\w.-]*)(?:\s[^<>]*[^/<>])?\s*>$)rx");
    std::smatch match;
    if (std::regex_search(line, match, jsonMember)) return match[1].str();
    if (std::regex_search(line, match, xmlStartTag)) return match[1].str();
    return {};
}

std::string uniqueName(const std::string& proposed, const std::vector<std::string>& taken) {
    const std::set<std::string> names(taken.begin(), taken.end());
    if (!names.contains(proposed)) return proposed;
    // With "A" and "A 2" taken the result is "A 3". The loop ends because the taken names are
    // finite.
    for (int n = 2;; ++n) {
        std::string candidate = proposed + " " + std::to_string(n);
        if (!names.contains(candidate)) return candidate;
    }
}

}  // namespace quillmar::model
