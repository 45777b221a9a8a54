/*
 * Checks the list of insertable placeholders built from a snapshot of variable values: its order,
 * its filter and the text finally inserted. One fixture feeds placeholderEntries and
 * completionEntries, and filterPlaceholderEntries then narrows the result.
 */
#include "model/PlaceholderCompletion.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

ExpansionSnapshot snapshot() {
    ExpansionSnapshot values;
    // The entry with the empty name must not be offered, and host stands before apiKey so that the
    // expected order differs from the one given here.
    values.scopes.Project = {{"host", "localhost"}, {"apiKey", "k"}, {"", "ignored"}};
    values.scopes.TestSuite = {{"user", "alice"}};
    values.scopes.TestCase = {{"orderId", "42"}};
    values.system = {{"os.name", "Linux"}};
    values.env = {{"HOME", "/root"}};
    return values;
}

TEST(PlaceholderCompletionTest, offersTheScopesInTheirOrderEachSortedByName) {
    std::vector<std::string> expressions;
    for (const auto& entry : placeholderEntries(snapshot())) expressions.push_back(entry.expression);
    EXPECT_EQ(expressions, (std::vector<std::string>{"#TestCase#orderId", "#TestSuite#user", "#Project#apiKey",
                                                     "#Project#host", "#System#os.name", "#Env#HOME"}));
    EXPECT_EQ(placeholderEntries(snapshot())[3], (PlaceholderEntry{"#Project#host", "scope.project", "localhost"}));
    const auto completion = completionEntries(snapshot());
    ASSERT_EQ(completion.size(), expressions.size() + 1);
    EXPECT_EQ(completion.back().expression, "=");  // an inline script comes last
}

TEST(PlaceholderCompletionTest, filtersByTheWholeExpressionIgnoringCase) {
    const auto entries = placeholderEntries(snapshot());
    std::vector<std::string> kept;
    // The typed text spans scope and name, so it keeps host but drops apiKey, and it matches
    // although the leading # is not typed.
    for (const auto& entry : filterPlaceholderEntries(entries, "PROJECT#h")) kept.push_back(entry.expression);
    EXPECT_EQ(kept, std::vector<std::string>{"#Project#host"});
    EXPECT_EQ(filterPlaceholderEntries(entries, "").size(), entries.size());
    EXPECT_TRUE(filterPlaceholderEntries(entries, "nothing").empty());
}

TEST(PlaceholderCompletionTest, closesTheBraceUnlessOneFollows) {
    const PlaceholderEntry entry{"#Project#host", "scope.project", "localhost"};
    // The second argument is the character that follows; a } already there must not be doubled.
    EXPECT_EQ(completionText(entry, ' '), "#Project#host}");
    EXPECT_EQ(completionText(entry, '}'), "#Project#host");
}

}  // namespace
}  // namespace quillmar::model
