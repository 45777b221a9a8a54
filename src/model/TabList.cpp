/*
 * Keeps an ordered list of tabs whose pinned ones form an unbroken block at the front; inserting,
 * moving and pinning all respect that border. The closing methods change the list but leave
 * selecting to the caller: they return the id to select next, or nullopt when the selection can
 * stay or no tab is left to take it.
 */
#include "TabList.h"

#include <algorithm>

namespace quillmar::model {

TabList::TabList(std::vector<Tab> tabs) : m_tabs(std::move(tabs)) {
    // The given tabs may mix pinned and unpinned ones; this sets up the pinned block, and being
    // stable it keeps the order inside each group.
    std::stable_partition(m_tabs.begin(), m_tabs.end(), [](const Tab& tab) { return tab.pinned; });
}

std::optional<std::size_t> TabList::indexOf(const std::string& id) const {
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].id == id) return i;
    }
    return std::nullopt;
}

std::size_t TabList::pinnedCount() const {
    return static_cast<std::size_t>(std::count_if(m_tabs.begin(), m_tabs.end(), [](const Tab& tab) { return tab.pinned; }));
}

bool TabList::open(const std::string& id, const std::optional<std::string>& previous) {
    if (indexOf(id)) return false;
    std::size_t at = m_tabs.size();
    if (previous) {
        if (auto index = indexOf(*previous)) at = *index + 1;
    }
    // With two pinned tabs and the previous selection on the first, at is 1; raising it to 2 puts
    // the new unpinned tab behind the block.
    at = std::max(at, pinnedCount());
    m_tabs.insert(m_tabs.begin() + static_cast<std::ptrdiff_t>(at), Tab{id, false});
    return true;
}

bool TabList::prune(const Exists& exists) {
    const auto before = m_tabs.size();
    std::erase_if(m_tabs, [&exists](const Tab& tab) { return !exists(tab.id); });
    return m_tabs.size() != before;
}

std::optional<std::string> TabList::close(const std::string& id, const std::optional<std::string>& selected) {
    const auto index = indexOf(id);
    if (!index) return std::nullopt;
    m_tabs.erase(m_tabs.begin() + static_cast<std::ptrdiff_t>(*index));
    if (selected != id || m_tabs.empty()) return std::nullopt;
    // After the erase the same index names the right neighbour, or is one too far if the last tab
    // went. In A B C, closing B selects C and closing C selects B.
    return m_tabs[std::min(*index, m_tabs.size() - 1)].id;
}

std::optional<std::string> TabList::removeUnpinned(const std::function<bool(std::size_t)>& drop,
                                                   const std::optional<std::string>& selected,
                                                   const std::optional<std::string>& fallback) {
    // The old list must stay whole during the loop: drop receives its indexes, and closeOthers
    // looks up m_tabs from inside drop.
    std::vector<Tab> kept;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].pinned || !drop(i)) kept.push_back(m_tabs[i]);
    }
    m_tabs = std::move(kept);
    if (selected && indexOf(*selected)) return std::nullopt;
    if (fallback && indexOf(*fallback)) return fallback;
    return std::nullopt;
}

std::optional<std::string> TabList::closeOthers(const std::string& id, const std::optional<std::string>& selected) {
    if (!indexOf(id)) return std::nullopt;
    // The tab named by id is not dropped, so it can serve as the fallback when the selected tab
    // goes.
    return removeUnpinned([this, &id](std::size_t i) { return m_tabs[i].id != id; }, selected, id);
}

std::optional<std::string> TabList::closeLeft(const std::string& id, const std::optional<std::string>& selected) {
    const auto index = indexOf(id);
    if (!index) return std::nullopt;
    return removeUnpinned([&index](std::size_t i) { return i < *index; }, selected, id);
}

std::optional<std::string> TabList::closeRight(const std::string& id, const std::optional<std::string>& selected) {
    const auto index = indexOf(id);
    if (!index) return std::nullopt;
    return removeUnpinned([&index](std::size_t i) { return i > *index; }, selected, id);
}

std::optional<std::string> TabList::closeAll(const std::optional<std::string>& selected) {
    removeUnpinned([](std::size_t) { return true; }, selected, std::nullopt);
    // Only pinned tabs are left here; the first of them takes over if the selected one went.
    if ((selected && indexOf(*selected)) || m_tabs.empty()) return std::nullopt;
    return m_tabs.front().id;
}

void TabList::togglePin(const std::string& id) {
    const auto index = indexOf(id);
    if (!index) return;
    m_tabs[*index].pinned = !m_tabs[*index].pinned;
    std::stable_partition(m_tabs.begin(), m_tabs.end(), [](const Tab& tab) { return tab.pinned; });
}

bool TabList::move(std::size_t from, std::size_t to) {
    if (from >= m_tabs.size() || to >= m_tabs.size() || from == to) return false;
    if (m_tabs[from].pinned != m_tabs[to].pinned) return false;
    Tab tab = m_tabs[from];
    m_tabs.erase(m_tabs.begin() + static_cast<std::ptrdiff_t>(from));
    // The target counts in the list after the removal: moving 0 to 2 in A B C gives B C A.
    m_tabs.insert(m_tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(tab));
    return true;
}

std::optional<std::string> TabList::cycle(int direction, const std::optional<std::string>& selected) const {
    if (m_tabs.empty()) return std::nullopt;
    const auto count = static_cast<std::ptrdiff_t>(m_tabs.size());
    std::ptrdiff_t from = -1;
    if (selected) {
        if (auto index = indexOf(*selected)) from = static_cast<std::ptrdiff_t>(*index);
    }
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. With three tabs, a step back from 0 gives -1, then 2. Without a selected tab, a step
    // forward lands on 0.
    const std::ptrdiff_t next = ((from + (direction < 0 ? -1 : 1)) % count + count) % count;
    return m_tabs[static_cast<std::size_t>(next)].id;
}

}  // namespace quillmar::model
