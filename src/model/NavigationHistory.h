#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

// The back/forward history of selected nodes: at most 100 ids and a position. Not stored.
class NavigationHistory {
public:
    using Exists = std::function<bool(const std::string& id)>;
    static constexpr std::size_t kLimit = 100;

    // The selection changed by any means but the history itself: what lay ahead is dropped.
    void visit(const std::string& id);
    // Steps in the direction (-1 back, +1 forward) past ids whose nodes are gone; the id landed on,
    // or nothing (and no move) when no existing node lies that way.
    std::optional<std::string> go(int direction, const Exists& exists);
    bool canGo(int direction, const Exists& exists) const;

    const std::vector<std::string>& entries() const { return m_entries; }
    std::ptrdiff_t position() const { return m_position; }

private:
    std::optional<std::ptrdiff_t> target(int direction, const Exists& exists) const;

    std::vector<std::string> m_entries;
    std::ptrdiff_t m_position = -1;
};

}  // namespace quillmar::model
