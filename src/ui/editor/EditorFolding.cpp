#include "ui/editor/EditorFolding.h"

#include "ui/editor/Scintilla.h"

#include <algorithm>

namespace quillmar::ui {

std::vector<int> foldLevels(std::vector<soap::FoldingRange> ranges, int lineCount) {
    if (lineCount <= 0) return {};
    std::sort(ranges.begin(), ranges.end(), [](const soap::FoldingRange& a, const soap::FoldingRange& b) {
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    });
    // depthChange[i]: how the depth changes from line i to line i + 1 (0-based).
    std::vector<int> depthChange(static_cast<std::size_t>(lineCount) + 1, 0);
    std::vector<bool> header(static_cast<std::size_t>(lineCount), false);
    std::vector<int> openLasts;  // last lines of the ranges enclosing the current one, innermost last
    int previousFirst = 0;
    for (soap::FoldingRange range : ranges) {
        if (range.first < 1 || range.first == previousFirst) continue;
        range.last = std::min(range.last, lineCount);
        while (!openLasts.empty() && openLasts.back() < range.first) openLasts.pop_back();
        if (!openLasts.empty()) range.last = std::min(range.last, openLasts.back());
        if (range.last <= range.first) continue;
        previousFirst = range.first;
        openLasts.push_back(range.last);
        header[static_cast<std::size_t>(range.first - 1)] = true;
        // Lines first + 1 … last (1-based) are the body: indexes first … last - 1.
        depthChange[static_cast<std::size_t>(range.first)] += 1;
        depthChange[static_cast<std::size_t>(range.last)] -= 1;
    }
    std::vector<int> levels(static_cast<std::size_t>(lineCount));
    // Deeper nesting than Scintilla's level numbers hold stays at the deepest level.
    constexpr int maxDepth = QsciScintillaBase::SC_FOLDLEVELNUMBERMASK - QsciScintillaBase::SC_FOLDLEVELBASE;
    int depth = 0;
    for (std::size_t line = 0; line < levels.size(); ++line) {
        depth += depthChange[line];
        levels[line] = (QsciScintillaBase::SC_FOLDLEVELBASE + std::min(depth, maxDepth)) |
                       (header[line] ? QsciScintillaBase::SC_FOLDLEVELHEADERFLAG : 0);
    }
    return levels;
}

}  // namespace quillmar::ui
