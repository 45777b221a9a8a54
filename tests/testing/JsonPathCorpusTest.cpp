// Runs the shared JSONPath corpora (the consensus of many implementations, and the RFC 9535
// compliance tests) through our JSONPath. Our grammar is its own, so some answers differ by its
// written rules; those are listed below with the kind of difference. Every other difference fails.
#include "testing/JsonPath.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(QUILLMAR_SHARED_DIR) / "corpus" / "jsonpath";

struct Outcome {
    bool error = false;
    std::vector<std::string> values;  // compact JSON texts in match order
};

Outcome run(const Json& document, const std::string& selector) {
    auto root = parseJson(document.dump(), "doc");
    if (!root) return {true, {}};
    auto matches = jsonPathQuery(*root, selector);
    if (!matches) return {true, {}};
    Outcome outcome;
    for (const auto& match : *matches) outcome.values.push_back(writeJson(*match.value));
    return outcome;
}

std::vector<std::string> texts(const Json& values) {
    std::vector<std::string> out;
    for (Json value : values) {
        normaliseJson(value);
        out.push_back(writeJson(value));
    }
    return out;
}

std::optional<Json> load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Json::parse(buffer.str());
}

void compareWithList(const std::map<std::string, std::string>& differences,
                     const std::map<std::string, const char*>& expected) {
    for (const auto& [id, detail] : differences)
        EXPECT_TRUE(expected.contains(id)) << "unexpected difference in " << id << ": " << detail;
    for (const auto& [id, kind] : expected)
        EXPECT_TRUE(differences.contains(id)) << id << " is listed as different (" << kind << ") but agrees now";
}

// Queries of the consensus suite whose answer differs by our grammar's rules.
const std::map<std::string, const char*> kConsensusDifferences = {
};

// Compliance tests whose answer differs by our grammar's rules.
const std::map<std::string, const char*> kComplianceDifferences = {
};

std::string describe(const Outcome& outcome) {
    if (outcome.error) return "error";
    std::string out = "[";
    for (const auto& value : outcome.values) out += (out.size() > 1 ? "," : "") + value;
    return out + "]";
}

TEST(JsonPathCorpusTest, agreesWithTheConsensusOfImplementations) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const auto suite = load(kCorpus / "json-path-comparison" / "consensus-subset.json");
    if (!suite) GTEST_SKIP() << "the shared JSONPath corpus is missing under " << kCorpus;
    std::map<std::string, std::string> differences;
    int compared = 0;
    for (const auto& query : (*suite)["queries"]) {
        if (!query.contains("consensus")) continue;
        const std::string id = query["id"];
        const Outcome ours = run(query["document"], query["selector"]);
        const Json& consensus = query["consensus"];
        ++compared;
        if (consensus.is_string()) {  // NOT_SUPPORTED: implementations agree the query is invalid
            if (!ours.error) differences[id] = "accepted, gives " + describe(ours);
            continue;
        }
        std::vector<std::string> expected = texts(consensus);
        std::vector<std::string> actual = ours.values;
        if (query.value("ordered", true) == false) {
            std::sort(expected.begin(), expected.end());
            std::sort(actual.begin(), actual.end());
        }
        if (ours.error || actual != expected)
            differences[id] = query["selector"].get<std::string>() + " gives " + describe(ours) + ", consensus " +
                              consensus.dump();
    }
    EXPECT_GT(compared, 50);
    compareWithList(differences, kConsensusDifferences);
}

TEST(JsonPathCorpusTest, answersTheComplianceTestsOrDiffersByOurGrammar) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const auto suite = load(kCorpus / "rfc9535-cts" / "cts-subset.json");
    if (!suite) GTEST_SKIP() << "the shared JSONPath corpus is missing under " << kCorpus;
    std::map<std::string, std::string> differences;
    for (const auto& test : (*suite)["tests"]) {
        const std::string name = test["name"];
        const std::string selector = test["selector"];
        const Outcome ours = run(test.value("document", Json()), selector);
        if (test.value("invalid_selector", false)) {
            if (!ours.error) differences[name] = selector + " accepted, gives " + describe(ours);
            continue;
        }
        std::vector<Json> alternatives;
        if (test.contains("result")) alternatives.push_back(test["result"]);
        for (const auto& alternative : test.value("results", Json::array())) alternatives.push_back(alternative);
        const bool agrees = !ours.error && std::any_of(alternatives.begin(), alternatives.end(),
                                                      [&](const Json& result) { return texts(result) == ours.values; });
        if (!agrees) differences[name] = selector + " gives " + describe(ours) + ", expected " + alternatives.front().dump();
    }
    compareWithList(differences, kComplianceDifferences);
}

}  // namespace
}  // namespace quillmar::testing
