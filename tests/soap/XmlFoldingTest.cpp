/*
 * Runs xmlFoldingRanges over a table of short XML texts and compares the complete list of ranges,
 * so the order of the ranges counts as well as their content. Each row is traced under its name.
 */
#include "soap/XmlFolding.h"

#include <gtest/gtest.h>

namespace quillmar::soap {
namespace {

using Ranges = std::vector<FoldingRange>;

TEST(XmlFoldingTest, foldsElementsCommentsCdataAndLongTags) {
    struct Case {
        const char* name;
        const char* text;
        Ranges expected;
    } cases[] = {
        {"element keeps its end tag visible", "<a>\n  <b>x</b>\n</a>", {{1, 2, false}}},
        {"one-line element", "<a><b/></a>", {}},
        {"nested", "<a>\n<b>\n1\n</b>\n</a>", {{2, 3, false}, {1, 4, false}}},
        {"comment folds completely", "<!-- one\ntwo\nthree -->\n<a/>", {{1, 3, true}}},
        {"cdata", "<a><![CDATA[x\ny]]></a>", {{1, 2, false}}},
        {"self-closing tag with attributes over lines", "<a\n  x='1'\n  y='2'/>", {{1, 2, false}}},
        {"quoted > inside an attribute", "<a t='>'>\n</a>", {}},
        {"end tag closes the innermost of that name and the ones after it",
         "<a>\n<b>\n<c>\n</a>\n", {{1, 3, false}}},
        {"prefix written counts", "<s:a>\n</a>\n</s:a>", {{1, 2, false}}},
        {"unclosed start tags give nothing", "<a>\n<b>\n", {}},
        {"processing instruction and doctype", "<?xml version='1.0'?>\n<!DOCTYPE a>\n<a>\n</a>", {}},
        {"unterminated comment runs to the end", "<!--\n\n", {{1, 3, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlFoldingRanges(c.text), c.expected);
    }
}

}  // namespace
}  // namespace quillmar::soap
