#pragma once

#include "NodeIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

class Workspace;

// One request on the board as the board panel and the rail flyout show it.
struct BoardRow {
    std::string id;
    std::string projectId;
    std::string label;
    std::string icon;
    std::optional<std::string> method;  // REST requests
    std::string context;                // the operation (SOAP) or method and path (REST)
    std::optional<std::string> projectName;  // only when more than one project is open
    friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

// The board entries of all open projects in board order; ids whose node is gone are left out.
std::vector<BoardRow> boardRows(const Workspace& workspace);

// The key that opens a board row by position (0-based): "⌃1" on macOS, "Alt+1" elsewhere; nothing
// from the tenth row on.
std::optional<std::string> boardKeyHint(std::size_t position, bool mac);

}  // namespace quillmar::model
