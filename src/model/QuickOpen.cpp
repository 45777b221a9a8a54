/*
 * Flattens the node trees of the open projects into a list of candidates and ranks that list
 * against a typed query. Each project is walked depth first, with the path of labels growing on
 * the way down, so a parent comes before its descendants. Ranking scores every candidate twice, on
 * its own text and on its path, and keeps the better outcome. The results point into the candidate
 * vector passed in, so that vector must outlive them and stay unchanged meanwhile.
 */
#include "QuickOpen.h"

#include "NodeDisplay.h"
#include "Workspace.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace quillmar::model {
namespace {

constexpr std::size_t kShown = 60;

// 0x203A is the › that collect puts between path labels.
bool isBoundaryBefore(QChar c) {
    return c == u' ' || c == u'/' || c == u'.' || c == u'_' || c == u'-' || c == QChar(0x203A);
}

void collect(const NodeIndex& index, const std::string& id, const std::string& path,
             std::vector<QuickOpenCandidate>& out) {
    auto found = index.find(id);
    // An id missing from the index is skipped together with everything below it.
    if (found == index.end()) return;
    const Node node(found->second);
    const NodeDisplay display = displayOf(node);
    out.push_back(QuickOpenCandidate{display.id, display.kind, display.label, display.method.value_or(""),
                                     display.detail.value_or(""), path});
    const std::string childPath = path.empty() ? display.label : path + " › " + display.label;
    if (node.kind == NodeKind::RestResource) {
        // Methods are candidates too; their requests sit below them in the path.
        for (const auto& method : node.restResource->methods) collect(index, method.id, childPath, out);
        return;
    }
    for (const auto& child : navigationChildren(node)) collect(index, child, childPath, out);
}

}  // namespace

// Greedy: each character takes its first occurrence after the previous match, so the score is not
// necessarily that of the best alignment. Query "gu" on "getUser": g at 0 earns 8, U at 3 earns 8
// and loses 1 for two skipped characters, and the length costs 0.35, which gives 14.65.
std::optional<double> quickOpenScore(const std::string& query, const std::string& text) {
    QString wanted = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()));
    wanted.remove(QRegularExpression(QStringLiteral("\\s")));
    wanted = wanted.toLower();
    if (wanted.isEmpty()) return 0.0;
    const QString original = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString lower = original.toLower();
    double score = 0;
    qsizetype previous = -1;
    for (const QChar c : wanted) {
        const qsizetype at = lower.indexOf(c, previous + 1);
        if (at < 0) return std::nullopt;
        if (previous >= 0 && at == previous + 1) score += 5;
        // Within a run of capitals only the first counts as a word start, so in "myURL" the U
        // earns the bonus but R and L do not.
        const bool upperStart = original[at].isUpper() && !(at > 0 && original[at - 1].isUpper());
        if (at == 0 || isBoundaryBefore(original[at - 1]) || upperStart) score += 8;
        // The skip cost stops growing at ten characters, so one gap takes at most 5 points. As
        // previous starts at -1, characters before the first match cost too.
        score -= 0.5 * static_cast<double>(std::min<qsizetype>(at - previous - 1, 10));
        previous = at;
    }
    return score - 0.05 * static_cast<double>(original.size());
}

std::vector<QuickOpenCandidate> quickOpenCandidates(const std::vector<const ProjectEntry*>& entries,
                                                    const NodeIndex& index) {
    std::vector<QuickOpenCandidate> candidates;
    for (const ProjectEntry* entry : entries) collect(index, entry->project.id, "", candidates);
    return candidates;
}

std::vector<const QuickOpenCandidate*> quickOpenResults(const std::string& query,
                                                        const std::vector<QuickOpenCandidate>& candidates) {
    std::vector<const QuickOpenCandidate*> shown;
    // The cast is needed because bytes of non-ASCII characters can be negative as char, which
    // isspace does not accept.
    const bool blank = std::all_of(query.begin(), query.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (blank) {
        for (const auto& candidate : candidates) {
            if (shown.size() == kShown) break;
            const NodeKind kind = candidate.kind;
            if (kind == NodeKind::Request || kind == NodeKind::RestRequest || kind == NodeKind::TestCase) {
                shown.push_back(&candidate);
            }
        }
        return shown;
    }
    std::vector<std::pair<double, const QuickOpenCandidate*>> scored;
    for (const auto& candidate : candidates) {
        const auto onA = quickOpenScore(query, candidate.method + " " + candidate.label + " " + candidate.detail);
        const std::string pathText = candidate.path.empty() ? candidate.label : candidate.path + " › " + candidate.label;
        const auto onB = quickOpenScore(query, pathText);
        if (!onA && !onB) continue;
        // A match on the candidate's own text gets 10 extra points, so the path wins only when it
        // scores over 10 more: 14 and 20 give 24, while 14 and 30 give 30.
        double score = onA ? *onA + 10 : *onB;
        if (onB) score = std::max(score, *onB);
        scored.emplace_back(score, &candidate);
    }
    // Stable, so candidates with equal scores stay in index order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < scored.size() && i < kShown; ++i) shown.push_back(scored[i].second);
    return shown;
}

}  // namespace quillmar::model
