#pragma once

#include "NodeIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

struct ProjectEntry;

// One node as quick open sees it.
struct QuickOpenCandidate {
    std::string id;
    NodeKind kind = NodeKind::Project;
    std::string label;
    std::string method;
    std::string detail;
    std::string path;  // the labels of the ancestors joined by " › "
};

// How well the query's characters (white space removed) match the text in order; nothing when
// some character is missing. Starts of words and runs of matches score; skipped characters and
// long texts cost.
std::optional<double> quickOpenScore(const std::string& query, const std::string& text);

// Every node of the open projects, in index order, looked up in the workspace's index.
std::vector<QuickOpenCandidate> quickOpenCandidates(const std::vector<const ProjectEntry*>& entries,
                                                    const NodeIndex& index);

// At most 60 candidates: for an empty query the first requests, REST requests and test cases;
// otherwise the matching ones by score, best first.
std::vector<const QuickOpenCandidate*> quickOpenResults(const std::string& query,
                                                        const std::vector<QuickOpenCandidate>& candidates);

}  // namespace quillmar::model
