#pragma once

#include "NodeIndex.h"

#include <set>
#include <string>
#include <vector>

namespace quillmar::model {

struct ProjectEntry;

// One visible row of the project tree.
struct TreeRow {
    std::string id;
    NodeKind kind = NodeKind::Project;
    int depth = 0;
    bool expandable = false;  // shows a disclosure triangle
    bool open = false;        // the triangle points down
    friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// The rows the tree shows for the open projects, the expanded ids and the filter text (trimmed,
// matched case-insensitively as a substring). A filter opens what it keeps; a kind's own name
// does not keep an interface.
std::vector<TreeRow> treeRows(const std::vector<const ProjectEntry*>& entries, const std::set<std::string>& expanded,
                              const std::string& filter);

// Whether text contains the lower-case needle, ignoring case (Unicode simple case folding).
bool containsFolded(const std::string& text, const std::string& foldedNeedle);
// The text in lower case (Unicode), for containsFolded.
std::string foldCase(const std::string& text);

}  // namespace quillmar::model
