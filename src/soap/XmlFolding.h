#pragma once

#include <string_view>
#include <vector>

namespace quillmar::soap {

// A foldable stretch of lines (1-based, first < last).
struct FoldingRange {
    int first = 0;
    int last = 0;
    bool comment = false;
    friend bool operator==(const FoldingRange&, const FoldingRange&) = default;
};

// The folding ranges of XML text, which need not be well-formed: an element folds down to its
// first line with its end tag visible, comments and CDATA fold completely, a self-closing tag
// whose attributes span lines folds them. In the order their ends are found.
std::vector<FoldingRange> xmlFoldingRanges(std::string_view text);

}  // namespace quillmar::soap
