#pragma once

#include "soap/XmlFolding.h"

#include <vector>

namespace quillmar::ui {

// Scintilla's fold levels for lineCount lines (index 0 = line 1) from folding ranges: a range's
// first line carries the header flag and the lines after it, down to its last line, lie one level
// deeper. Scintilla's folds nest strictly, so a range that starts inside another but ends after it
// is cut at the outer one's last line, and of several ranges starting on one line the widest wins.
std::vector<int> foldLevels(std::vector<soap::FoldingRange> ranges, int lineCount);

}  // namespace quillmar::ui
