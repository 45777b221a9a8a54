/*
 * Keeps visited ids in a list with a position marking the current one. A visit cuts the list after
 * that position and appends, while stepping only moves the position, so the way forward survives
 * until the next visit.
 */
#include "NavigationHistory.h"

namespace quillmar::model {

void NavigationHistory::visit(const std::string& id) {
    // At position 1 of four entries, two remain. Revisiting the current id adds no duplicate but
    // still drops what lay ahead.
    m_entries.resize(static_cast<std::size_t>(m_position + 1));
    if (m_entries.empty() || m_entries.back() != id) m_entries.push_back(id);
    if (m_entries.size() > kLimit) m_entries.erase(m_entries.begin(), m_entries.end() - kLimit);
    m_position = static_cast<std::ptrdiff_t>(m_entries.size()) - 1;
}

std::optional<std::ptrdiff_t> NavigationHistory::target(int direction, const Exists& exists) const {
    const std::ptrdiff_t step = direction < 0 ? -1 : 1;
    // With an empty history the position is -1, so both directions end at once.
    for (std::ptrdiff_t i = m_position + step; i >= 0 && i < static_cast<std::ptrdiff_t>(m_entries.size());
         i += step) {
        if (exists(m_entries[static_cast<std::size_t>(i)])) return i;
    }
    return std::nullopt;
}

std::optional<std::string> NavigationHistory::go(int direction, const Exists& exists) {
    const auto landed = target(direction, exists);
    if (!landed) return std::nullopt;
    m_position = *landed;
    return m_entries[static_cast<std::size_t>(m_position)];
}

bool NavigationHistory::canGo(int direction, const Exists& exists) const {
    return target(direction, exists).has_value();
}

}  // namespace quillmar::model
