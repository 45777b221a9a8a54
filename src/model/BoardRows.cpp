/*
 * Turns the request ids stored on each open project's board into display rows, and row positions
 * into shortcut labels.
 */
#include "BoardRows.h"

#include "NodeDisplay.h"
#include "Workspace.h"

namespace quillmar::model {

std::vector<BoardRow> boardRows(const Workspace& workspace) {
    std::vector<BoardRow> rows;
    const auto entries = workspace.entries();
    for (const ProjectEntry* entry : entries) {
        for (const auto& id : entry->project.board) {
            const auto node = workspace.node(id);
            // Nodes other than SOAP and REST requests are skipped too, so a row's index can differ
            // from its index in the stored board.
            if (!node || (node->kind != NodeKind::Request && node->kind != NodeKind::RestRequest)) continue;
            const NodeDisplay display = displayOf(*node);
            BoardRow row{id, entry->project.id, display.label, display.icon, display.method, {}, {}};
            if (node->kind == NodeKind::Request) {
                row.context = node->operation->name;
            } else {
                // A method named "list" on "/users" gives "list · /users"; an unnamed one gives
                // just the path.
                row.context = node->restMethod->name.empty() ? node->restResource->path
                                                             : node->restMethod->name + " · " + node->restResource->path;
            }
            if (entries.size() > 1) row.projectName = entry->project.name;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::optional<std::string> boardKeyHint(std::size_t position, bool mac) {
    // Position 8 gives "Alt+9"; the next would need a two-digit key.
    if (position >= 9) return std::nullopt;
    return (mac ? std::string("⌃") : std::string("Alt+")) + std::to_string(position + 1);
}

}  // namespace quillmar::model
