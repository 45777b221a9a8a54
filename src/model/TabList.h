#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

struct Tab {
    std::string id;
    bool pinned = false;
    friend bool operator==(const Tab&, const Tab&) = default;
};

// The open tabs: pinned ones first. Operations that may move the selection return the id to
// select, or nothing when the selection stays.
class TabList {
public:
    using Exists = std::function<bool(const std::string& id)>;

    explicit TabList(std::vector<Tab> tabs = {});
    const std::vector<Tab>& tabs() const { return m_tabs; }
    std::optional<std::size_t> indexOf(const std::string& id) const;

    // A node was selected: it gets a tab right after the previously selected node's tab, or at the
    // end, never before a pinned tab. True when a tab was added.
    bool open(const std::string& id, const std::optional<std::string>& previous);
    // Drops tabs whose nodes are gone; true when any went.
    bool prune(const Exists& exists);

    std::optional<std::string> close(const std::string& id, const std::optional<std::string>& selected);
    std::optional<std::string> closeOthers(const std::string& id, const std::optional<std::string>& selected);
    std::optional<std::string> closeLeft(const std::string& id, const std::optional<std::string>& selected);
    std::optional<std::string> closeRight(const std::string& id, const std::optional<std::string>& selected);
    std::optional<std::string> closeAll(const std::optional<std::string>& selected);
    // Flips the pin; pinned tabs then move to the front, each group keeping its order.
    void togglePin(const std::string& id);
    // Only between two pinned or two unpinned positions; true when moved.
    bool move(std::size_t from, std::size_t to);
    // The next (+1) or previous (-1) tab, wrapping around; from position -1 when the selection has
    // no tab. Nothing without tabs.
    std::optional<std::string> cycle(int direction, const std::optional<std::string>& selected) const;

private:
    // Removes the unpinned tabs for which drop(index) holds; then, when the selection has no tab,
    // the id to select: fallback, if it still has a tab.
    std::optional<std::string> removeUnpinned(const std::function<bool(std::size_t)>& drop,
                                              const std::optional<std::string>& selected,
                                              const std::optional<std::string>& fallback);
    std::size_t pinnedCount() const;

    std::vector<Tab> m_tabs;
};

}  // namespace quillmar::model
