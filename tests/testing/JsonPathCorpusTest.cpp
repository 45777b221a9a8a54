// Runs the shared JSONPath corpora (the consensus of many implementations, and the RFC 9535
// compliance tests) through our JSONPath. Our grammar is its own, so some answers differ by its
// written rules; those are listed below with the kind of difference. Every other difference fails.
#include "testing/JsonPath.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

// QUILLMAR_SHARED_DIR has to be defined by the build as a string literal. Both corpora lie in
// subdirectories of this path, and the skip messages print it.
const fs::path kCorpus = fs::path(QUILLMAR_SHARED_DIR) / "corpus" / "jsonpath";

// The answer of our JSONPath to one query, reduced to what the comparisons need. It holds only a
// flag and strings, so it stays usable after the parsed document and the matches are gone.
struct Outcome {
    // When this is set, values is empty. An empty values without it means a valid query that
    // matched nothing, so callers have to check the flag before they compare lists.
    bool error = false;
    std::vector<std::string> values;  // compact JSON texts in match order
};

// Sends the document through our own parser by dumping it and reading it back, then runs the
// selector on the result. A document that does not parse and a selector that is refused give the
// same outcome, an error without values; the message itself is dropped.
Outcome run(const Json& document, const std::string& selector) {
    auto root = parseJson(document.dump(), "doc");
    if (!root) return {true, {}};
    auto matches = jsonPathQuery(*root, selector);
    if (!matches) return {true, {}};
    // Each match is written with writeJson and then read again by nlohmann::json, whose objects
    // keep their keys sorted. {"b":1,"a":2} and {"a":2,"b":1} therefore both end as {"a":2,"b":1}
    // and compare equal as strings. The order of the matches themselves is kept.
    Outcome outcome;
    // Member order plays no part in the comparison: the corpus answers were converted from YAML.
    for (const auto& match : *matches) outcome.values.push_back(nlohmann::json::parse(writeJson(*match.value)).dump());
    return outcome;
}

// Brings the expected answers of a corpus into the same form that run() gives ours, so that plain
// string comparison is enough. Both sides have to end with the same writeJson, parse and dump
// steps; a change to one of them alone would show up as false differences. An empty array gives an
// empty list, which equals a query without matches.
std::vector<std::string> texts(const Json& values) {
    std::vector<std::string> out;
    // Taken by value, because normaliseJson changes its argument in place and the corpus is only
    // read here. The copy leaves the original intact for the difference messages, which dump it
    // later.
    for (Json value : values) {
        normaliseJson(value);
        out.push_back(nlohmann::json::parse(writeJson(value)).dump());
    }
    return out;
}

// Reads a whole corpus file into memory and parses it. An empty optional means only that the file
// could not be opened, which the tests turn into a skip.
std::optional<Json> load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Malformed text makes parse throw, so a damaged corpus fails the test instead of being
    // skipped like an absent one.
    return Json::parse(buffer.str());
}

// Compares in both directions: a difference has to be listed, and a listed id has to differ still.
// Only the ids decide; the detail and the kind just go into the messages. Call it once per suite,
// after all queries have run, since an id that has not been collected yet would look like one that
// agrees.
void compareWithList(const std::map<std::string, std::string>& differences,
                     const std::map<std::string, const char*>& expected) {
    for (const auto& [id, detail] : differences) {
        // EXPECT rather than ASSERT lets the loop go on, so one run reports all unexpected
        // differences, in the sorted order of the map.
        EXPECT_TRUE(expected.contains(id)) << "unexpected difference in " << id << ": " << detail;
        // Setting the variable is enough, its value is not looked at. Each unlisted difference
        // then also goes to stderr as one line with three tab-separated fields: the word DIFF, the
        // id and the detail. Listed ones are left out, so the output holds just the candidates for
        // new entries.
        if (!expected.contains(id) && std::getenv("QUILLMAR_LIST_DIFFERENCES"))
            std::fprintf(stderr, "DIFF\t%s\t%s\n", id.c_str(), detail.c_str());
    }
    // Keeps the lists from going stale. When the grammar learns something, say a filter without
    // parentheses, the entries that now agree fail here until they are removed. An id that is
    // misspelt or no longer in the corpus fails in the same way, because nothing was ever recorded
    // under it.
    for (const auto& [id, kind] : expected)
        EXPECT_TRUE(differences.contains(id)) << id << " is listed as different (" << kind << ") but agrees now";
}

// Queries of the consensus suite whose answer differs by our grammar's rules.
const std::map<std::string, const char*> kConsensusDifferences = {
    // a slice step needs digits
    {"array_slice_with_step_empty", "a slice step needs digits"},
    // no reverse slices: a step below 1 counts as 1
    {"array_slice_with_negative_step_and_start_greater_than_end", "no reverse slices: a step below 1 counts as 1"},
    // quoted names: only a backslash before a quote is removed
    {"bracket_notation_with_quoted_escaped_backslash", "quoted names: only a backslash before a quote is removed"},
};

// Compliance tests whose answer differs by our grammar's rules.
const std::map<std::string, const char*> kComplianceDifferences = {
    // a filter is one parenthesised expression
    {"filter, group terms, left", "a filter is one parenthesised expression"},
    // a filter needs parentheses
    {"filter, absolute existence, without segments", "a filter needs parentheses"},
    {"filter, absolute, equals self", "a filter needs parentheses"},
    {"filter, deep equality, objects", "a filter needs parentheses"},
    {"filter, equals number", "a filter needs parentheses"},
    {"filter, equals number, decimal fraction", "a filter needs parentheses"},
    {"filter, equals number, decimal fraction, positive exponent", "a filter needs parentheses"},
    {"filter, equals number, exponent", "a filter needs parentheses"},
    {"filter, equals number, exponent +0", "a filter needs parentheses"},
    {"filter, equals number, negative exponent", "a filter needs parentheses"},
    {"filter, equals number, zero and negative zero", "a filter needs parentheses"},
    {"filter, equals numeric string, single quotes", "a filter needs parentheses"},
    {"filter, equals true", "a filter needs parentheses"},
    {"filter, existence, without segments", "a filter needs parentheses"},
    {"filter, exists or exists, data false", "a filter needs parentheses"},
    {"filter, followed by name selector", "a filter needs parentheses"},
    {"filter, greater than false", "a filter needs parentheses"},
    {"filter, greater than number", "a filter needs parentheses"},
    {"filter, greater than or equal to false", "a filter needs parentheses"},
    {"filter, greater than or equal to number", "a filter needs parentheses"},
    {"filter, less than false", "a filter needs parentheses"},
    {"filter, less than number", "a filter needs parentheses"},
    {"filter, less than or equal to false", "a filter needs parentheses"},
    {"filter, less than or equal to number", "a filter needs parentheses"},
    {"filter, multiple consecutive ors and ands", "a filter needs parentheses"},
    {"filter, multiple selectors, comparison", "a filter needs parentheses"},
    {"filter, multiple selectors, filter and wildcard", "a filter needs parentheses"},
    {"filter, name segment on primitive, selects nothing", "a filter needs parentheses"},
    {"filter, non-singular existence, negated", "a filter needs parentheses"},
    {"filter, non-singular existence, wildcard", "a filter needs parentheses"},
    {"filter, not expression", "a filter needs parentheses"},
    {"filter, not-equals false", "a filter needs parentheses"},
    {"filter, not-equals null", "a filter needs parentheses"},
    {"filter, not-equals string, double quotes, different types", "a filter needs parentheses"},
    {"filter, not-equals string, single quotes, different type", "a filter needs parentheses"},
    {"filter, string literal, double quote in single quotes", "a filter needs parentheses"},
    {"filter, two consecutive ors", "a filter needs parentheses"},
    {"whitespace, filter, space between bracket and question mark", "a filter needs parentheses"},
    {"whitespace, filter, space between question mark and expression", "a filter needs parentheses"},
    {"whitespace, filter, tab between bracket and question mark", "a filter needs parentheses"},
    {"whitespace, filter, tab between question mark and expression", "a filter needs parentheses"},
    {"whitespace, operators, space after !=", "a filter needs parentheses"},
    {"whitespace, operators, space after &&", "a filter needs parentheses"},
    {"whitespace, operators, space after <", "a filter needs parentheses"},
    {"whitespace, operators, space after <=", "a filter needs parentheses"},
    {"whitespace, operators, space after ==", "a filter needs parentheses"},
    {"whitespace, operators, space after >", "a filter needs parentheses"},
    {"whitespace, operators, space after >=", "a filter needs parentheses"},
    {"whitespace, operators, space after ||", "a filter needs parentheses"},
    {"whitespace, operators, space before !=", "a filter needs parentheses"},
    {"whitespace, operators, space before &&", "a filter needs parentheses"},
    {"whitespace, operators, space before <", "a filter needs parentheses"},
    {"whitespace, operators, space before <=", "a filter needs parentheses"},
    {"whitespace, operators, space before ==", "a filter needs parentheses"},
    {"whitespace, operators, space before >", "a filter needs parentheses"},
    {"whitespace, operators, space before >=", "a filter needs parentheses"},
    {"whitespace, operators, space before ||", "a filter needs parentheses"},
    {"whitespace, operators, space between logical not and parenthesized expression", "a filter needs parentheses"},
    {"whitespace, operators, space between logical not and test expression", "a filter needs parentheses"},
    {"whitespace, operators, tab after !=", "a filter needs parentheses"},
    {"whitespace, operators, tab after &&", "a filter needs parentheses"},
    {"whitespace, operators, tab after <", "a filter needs parentheses"},
    {"whitespace, operators, tab after <=", "a filter needs parentheses"},
    {"whitespace, operators, tab after ==", "a filter needs parentheses"},
    {"whitespace, operators, tab after >", "a filter needs parentheses"},
    {"whitespace, operators, tab after >=", "a filter needs parentheses"},
    {"whitespace, operators, tab after ||", "a filter needs parentheses"},
    {"whitespace, operators, tab before !=", "a filter needs parentheses"},
    {"whitespace, operators, tab before &&", "a filter needs parentheses"},
    {"whitespace, operators, tab before <", "a filter needs parentheses"},
    {"whitespace, operators, tab before <=", "a filter needs parentheses"},
    {"whitespace, operators, tab before ==", "a filter needs parentheses"},
    {"whitespace, operators, tab before >", "a filter needs parentheses"},
    {"whitespace, operators, tab before >=", "a filter needs parentheses"},
    {"whitespace, operators, tab before ||", "a filter needs parentheses"},
    {"whitespace, operators, tab between logical not and parenthesized expression", "a filter needs parentheses"},
    {"whitespace, operators, tab between logical not and test expression", "a filter needs parentheses"},
    // a slice step needs digits
    {"slice selector, end, min exact", "a slice step needs digits"},
    {"slice selector, in serial, on flat array", "a slice step needs digits"},
    {"slice selector, start, min exact", "a slice step needs digits"},
    // accepted: the grammar is more lenient than RFC 9535
    {"basic, name shorthand, symbol", "accepted: the grammar is more lenient than RFC 9535"},
    {"basic, no trailing whitespace", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, absolute non-singular query, combined, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, absolute non-singular query, index, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, absolute non-singular query, name, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, absolute non-singular query, slice, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, absolute non-singular query, wildcard, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, relative non-singular query, combined, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, relative non-singular query, index, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, relative non-singular query, name, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, relative non-singular query, slice, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"filter, relative non-singular query, wildcard, not equal", "accepted: the grammar is more lenient than RFC 9535"},
    {"index selector, leading -0", "accepted: the grammar is more lenient than RFC 9535"},
    {"index selector, max exact index + 1", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0001", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0003", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0005", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0007", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0009", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+000B", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+000D", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+000F", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0011", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0013", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0015", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0017", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+0019", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+001B", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+001D", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, embedded U+001F", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, invalid escaped single quote", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, low low surrogate", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, non-surrogate surrogate", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, question mark escape", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, single low surrogate", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, supplementary surrogate", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, unicode escape brackets long", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, unicode escape no hex", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, unicode escape plus", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, unicode escape upper u", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, vertical tab escape", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, double quotes, x escape", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0001", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0003", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0005", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0007", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0009", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+000B", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+000D", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+000F", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0011", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0013", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0015", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0017", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+0019", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+001B", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+001D", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, embedded U+001F", "accepted: the grammar is more lenient than RFC 9535"},
    {"name selector, single quotes, invalid escaped double quote", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, overflowing from value with negative step", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, overflowing step", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, overflowing to value", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, step, -0", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, step, leading 0", "accepted: the grammar is more lenient than RFC 9535"},
    {"slice selector, step, min exact - 1", "accepted: the grammar is more lenient than RFC 9535"},
    // filter functions are not in the grammar
    {"filter, equals, empty node list and special nothing", "filter functions are not in the grammar"},
    {"functions, count, count function", "filter functions are not in the grammar"},
    {"functions, length, arg is special nothing", "filter functions are not in the grammar"},
    {"functions, length, null arg", "filter functions are not in the grammar"},
    {"functions, length, number arg", "filter functions are not in the grammar"},
    {"functions, length, string data, unicode", "filter functions are not in the grammar"},
    {"functions, match, don't select match", "filter functions are not in the grammar"},
    {"functions, match, dot matcher on \\u2029", "filter functions are not in the grammar"},
    {"functions, match, escaped dot", "filter functions are not in the grammar"},
    {"functions, match, escaped right square bracket", "filter functions are not in the grammar"},
    {"functions, match, filter, match function, unicode char class negated, uppercase", "filter functions are not in the grammar"},
    {"functions, match, found match", "filter functions are not in the grammar"},
    {"functions, match, non-string first arg", "filter functions are not in the grammar"},
    {"functions, search, arg is a function expression", "filter functions are not in the grammar"},
    {"functions, search, at the end", "filter functions are not in the grammar"},
    {"functions, search, escaped backslash before dot", "filter functions are not in the grammar"},
    {"functions, search, filter, search function, unicode, surrogate pair", "filter functions are not in the grammar"},
    {"functions, search, in the middle", "filter functions are not in the grammar"},
    {"functions, search, non-string second arg", "filter functions are not in the grammar"},
    {"functions, search, not a match", "filter functions are not in the grammar"},
    {"functions, value, single-value nodelist", "filter functions are not in the grammar"},
    {"whitespace, functions, space between arg and comma", "filter functions are not in the grammar"},
    {"whitespace, functions, space between arg and parenthesis", "filter functions are not in the grammar"},
    {"whitespace, functions, space between comma and arg", "filter functions are not in the grammar"},
    {"whitespace, functions, space between parenthesis and arg", "filter functions are not in the grammar"},
    {"whitespace, functions, spaces in a relative singular selector", "filter functions are not in the grammar"},
    {"whitespace, functions, spaces in an absolute singular selector", "filter functions are not in the grammar"},
    {"whitespace, functions, tab between arg and comma", "filter functions are not in the grammar"},
    {"whitespace, functions, tab between arg and parenthesis", "filter functions are not in the grammar"},
    {"whitespace, functions, tab between comma and arg", "filter functions are not in the grammar"},
    {"whitespace, functions, tab between parenthesis and arg", "filter functions are not in the grammar"},
    {"whitespace, functions, tabs in a relative singular selector", "filter functions are not in the grammar"},
    {"whitespace, functions, tabs in an absolute singular selector", "filter functions are not in the grammar"},
    // no reverse slices: a step below 1 counts as 1
    {"slice selector, excessively large from value with negative step", "no reverse slices: a step below 1 counts as 1"},
    {"slice selector, negative range with larger negative step", "no reverse slices: a step below 1 counts as 1"},
    {"slice selector, negative step with default end", "no reverse slices: a step below 1 counts as 1"},
    {"slice selector, negative step with default start and end", "no reverse slices: a step below 1 counts as 1"},
    {"slice selector, positive from, negative to, negative step", "no reverse slices: a step below 1 counts as 1"},
    {"slice selector, zero step", "no reverse slices: a step below 1 counts as 1"},
    // quoted names: only a backslash before a quote is removed
    {"name selector, double quotes, before high surrogates", "quoted names: only a backslash before a quote is removed"},
    {"name selector, double quotes, escaped carriage return", "quoted names: only a backslash before a quote is removed"},
    {"name selector, double quotes, escaped form feed", "quoted names: only a backslash before a quote is removed"},
    {"name selector, double quotes, escaped solidus", "quoted names: only a backslash before a quote is removed"},
    {"name selector, double quotes, escaped \u263a, upper case hex", "quoted names: only a backslash before a quote is removed"},
    {"name selector, double quotes, surrogate pair 𝄞", "quoted names: only a backslash before a quote is removed"},
    {"name selector, single quotes, escaped carriage return", "quoted names: only a backslash before a quote is removed"},
    {"name selector, single quotes, escaped form feed", "quoted names: only a backslash before a quote is removed"},
    {"name selector, single quotes, escaped solidus", "quoted names: only a backslash before a quote is removed"},
    {"name selector, single quotes, escaped \u263a, upper case hex", "quoted names: only a backslash before a quote is removed"},
    {"name selector, single quotes, surrogate pair 𝄞", "quoted names: only a backslash before a quote is removed"},
    // selector lists hold only indexes or only names
    {"basic, multiple selectors, index and slice, overlapping", "selector lists hold only indexes or only names"},
    {"basic, multiple selectors, name and index, object data", "selector lists hold only indexes or only names"},
    {"basic, multiple selectors, wildcard and index", "selector lists hold only indexes or only names"},
    {"basic, multiple selectors, wildcard and slice", "selector lists hold only indexes or only names"},
};

// Writes an outcome for the failure messages: error for a refused query, otherwise the matches as
// one JSON-like array. Two matches 1 and "a" give [1,"a"], and no match gives [], so the two kinds
// of empty answer can be told apart.
std::string describe(const Outcome& outcome) {
    if (outcome.error) return "error";
    std::string out = "[";
    // The text starts as a single bracket, so a size above 1 means that a value has already been
    // added and a comma is due. The first value finds size 1 and gets none.
    for (const auto& value : outcome.values) out += (out.size() > 1 ? "," : "") + value;
    return out + "]";
}

// Runs every query that has a consensus, collects the differences by id and leaves the verdict to
// compareWithList. The loop itself asserts nothing, since a difference may be one of the listed
// ones.
TEST(JsonPathCorpusTest, agreesWithTheConsensusOfImplementations) {
    // Goes through a shared instance, so the language stays set after this test. The comparison
    // does not depend on it: run() keeps the fact of an error but not its wording.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const auto suite = load(kCorpus / "json-path-comparison" / "consensus-subset.json");
    // GTEST_SKIP returns from the test, so suite can be dereferenced without a check from here on.
    // A checkout without the shared corpus thus reports a skipped test, not a failed one.
    if (!suite) GTEST_SKIP() << "the shared JSONPath corpus is missing under " << kCorpus;
    // From query id to a text saying how our answer differs. Ids have to be unique within the
    // suite, because a second difference under the same id would replace the first.
    std::map<std::string, std::string> differences;
    int compared = 0;
    // The suite is const, and operator[] on a const JSON object cannot add a missing key. The key
    // queries, and id, document and selector in each compared entry, therefore have to be present
    // in the file.
    for (const auto& query : (*suite)["queries"]) {
        // Without a consensus there is no answer to compare with. Such queries are left out before
        // the count, so compared tells how many really were checked.
        if (!query.contains("consensus")) continue;
        const std::string id = query["id"];
        const Outcome ours = run(query["document"], query["selector"]);
        const Json& consensus = query["consensus"];
        ++compared;
        // The consensus has two shapes: a string when the query should be refused, otherwise an
        // array of the expected matches. For the string, any error of ours counts as agreement,
        // whatever its cause, and the list comparison below is skipped.
        if (consensus.is_string()) {  // NOT_SUPPORTED: implementations agree the query is invalid
            if (!ours.error) differences[id] = "accepted, gives " + describe(ours);
            continue;
        }
        std::vector<std::string> expected = texts(consensus);
        // A copy, because the sort below may reorder it while describe() should still show our
        // matches in the order in which they were found.
        std::vector<std::string> actual = ours.values;
        // An entry without the field counts as ordered. Where order is open, both sides are sorted
        // as strings, so 10 comes before 2; that does no harm, as both follow the same rule.
        // Repeated matches still count: [1,1] and [1] stay different after sorting.
        if (query.value("ordered", true) == false) {
            std::sort(expected.begin(), expected.end());
            std::sort(actual.begin(), actual.end());
        }
        // The error flag needs its own test. A refused query has no values, so with an empty
        // consensus the two lists would be equal and the refusal would pass as agreement.
        if (ours.error || actual != expected)
            differences[id] = query["selector"].get<std::string>() + " gives " + describe(ours) + ", consensus " +
                              consensus.dump();
    }
    // At least 51 queries must have been compared. Without this floor, a corpus file that had lost
    // most of its entries could pass while checking almost nothing. EXPECT lets the list
    // comparison below still run.
    EXPECT_GT(compared, 50);
    compareWithList(differences, kConsensusDifferences);
}

// Works like the consensus test, but the entries are keyed by test name, a test may allow several
// answers, and the order of matches counts throughout.
TEST(JsonPathCorpusTest, answersTheComplianceTestsOrDiffersByOurGrammar) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const auto suite = load(kCorpus / "rfc9535-cts" / "cts-subset.json");
    if (!suite) GTEST_SKIP() << "the shared JSONPath corpus is missing under " << kCorpus;
    std::map<std::string, std::string> differences;
    for (const auto& test : (*suite)["tests"]) {
        // This name is the key into kComplianceDifferences, so an entry there has to repeat it
        // exactly, with its commas and spaces. A test renamed in the corpus fails twice if it
        // still differs: once as unexpected and once as listed but agreeing.
        const std::string name = test["name"];
        const std::string selector = test["selector"];
        // A test without a document gets JSON null, which run() dumps as the text null. This suits
        // tests of invalid selectors, where only the refusal matters and no data is needed.
        const Outcome ours = run(test.value("document", Json()), selector);
        // A missing flag means the selector is valid. For an invalid one every error agrees, and
        // an accepted selector is recorded together with what it matched; the entries listed as
        // more lenient than RFC 9535 are of this kind.
        if (test.value("invalid_selector", false)) {
            if (!ours.error) differences[name] = selector + " accepted, gives " + describe(ours);
            continue;
        }
        // All answers the test permits. RFC 9535 leaves the order of object members open, so a
        // query over an object can have more than one right result; such tests give results, a
        // list of lists, in place of a single result.
        std::vector<Json> alternatives;
        if (test.contains("result")) alternatives.push_back(test["result"]);
        // The empty default makes the loop do nothing for tests that have just one result.
        for (const auto& alternative : test.value("results", Json::array())) alternatives.push_back(alternative);
        // One matching alternative is enough, but it has to match in full and in order. With the
        // alternatives [1,2] and [2,1], our answer 2, 1 agrees through the second, while 2 alone
        // agrees with neither. The flag is tested first, since a refused query has no values and
        // would equal an empty result.
        const bool agrees = !ours.error && std::any_of(alternatives.begin(), alternatives.end(),
                                                      [&](const Json& result) { return texts(result) == ours.values; });
        // Shows the first alternative only, even if there were several. front() needs one to
        // exist, so a test with a valid selector has to carry result or a non-empty results.
        if (!agrees) differences[name] = selector + " gives " + describe(ours) + ", expected " + alternatives.front().dump();
    }
    // Has to come after the loop: each of the listed names must have had its chance to be recorded
    // before its absence can count as agreement.
    compareWithList(differences, kComplianceDifferences);
}

}  // namespace
}  // namespace quillmar::testing
