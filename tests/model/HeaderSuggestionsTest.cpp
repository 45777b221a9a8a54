/*
 * Checks header name completion against one table, comparing the complete list for each typed
 * text, order included.
 */
#include "model/HeaderSuggestions.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

struct SuggestionCase {
    const char* name;
    std::string typed;
    std::vector<std::string> expected;
};

TEST(HeaderSuggestionsTest, startingNamesComeBeforeContainingOnesWithoutTheExactMatch) {
    // For "co" the six names that start with it lead, followed by three that contain it further
    // in. Accept-Encoding therefore stands after Cookie, where plain alphabetical order would put
    // it first. An exact match is dropped whatever its case, and empty input suggests nothing.
    const SuggestionCase cases[] = {
        {"nothing typed", "", {}},
        {"starting, then containing, each in list order",
         "co",
         {"Connection", "Content-Disposition", "Content-Encoding", "Content-Language", "Content-Type",
          "Cookie", "Accept-Encoding", "Cache-Control", "X-Correlation-ID"}},
        {"case-insensitive", "X-F", {"X-Forwarded-For", "X-Forwarded-Host", "X-Forwarded-Proto"}},
        {"exact match left out, longer names kept",
         "accept",
         {"Accept-Charset", "Accept-Encoding", "Accept-Language"}},
        {"exact match in another case left out", "content-type", {}},
        {"a short name equal to the text is left out while others contain it",
         "te",
         {"Content-Disposition", "Content-Encoding", "Content-Language", "Content-Type", "Date",
          "X-Requested-With"}},
        {"contained only", "agent", {"User-Agent"}},
        {"unknown text", "zzz", {}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerSuggestions(c.typed), c.expected);
    }
}

}  // namespace
}  // namespace quillmar::model
