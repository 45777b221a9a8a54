/*
 * Checks how placeholders in text are found, looked up and replaced, using one sample set of
 * scopes, system, environment and step values. The first group calls the expansion functions
 * directly, with lambdas as script runners where scripts matter. The second group goes through the
 * batch functions, which cut the environment down and pass batches with scripts to a client, here
 * a fake that records them. A result keeps text, unresolved names and errors apart, and the tests
 * compare them separately. The message language is shared by the whole process, so tests that
 * switch it to English set it back to German at their end.
 */
#include "model/PropertyExpansion.h"

#include "support/Await.h"
#include "support/FakeDynamicValueClient.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

using Strings = std::vector<std::string>;

// The same names sit in several scopes on purpose, so the value that comes back tells which scope
// answered: x is in three, y in two and z in the suite alone. The value of self contains its own
// placeholder, and var holds the name of an environment variable.
ExpansionSnapshot sampleSnapshot() {
    ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"host", "example"},       {"port", "8080"},   {"base", "${host}-${port}"},
                               {"self", "a${self}"},      {"x", "project-x"}, {"stage", "dev"},
                               {"url_dev", "http://dev"}, {"a#b", "hash"},    {"var", "HOME"},
                               {"y", "project-y"}};
    snapshot.scopes.TestSuite = {{"x", "suite-x"}, {"y", "suite-y"}, {"z", "suite-z"}};
    snapshot.scopes.TestCase = {{"x", "case-x"}};
    snapshot.system = {{"user.name", "anna"}};
    snapshot.env = {{"HOME", "/home/anna"}, {"PATH", "/usr/bin"}};
    snapshot.steps = {{"Request 1#Response", "<r/>"}, {"Request 1#Response#//a", "A"}};
    return snapshot;
}

// The unresolved names are written without the surrounding ${ and }, without repeats and in order
// of first occurrence.
struct ExpandCase {
    const char* name;
    std::string text;
    std::string expected;
    Strings unresolved;
};

TEST(PropertyExpansionTest, expandsByTheLookUpRules) {
    // Values and names are both expanded. ${base} first gives ${host}-${port} and then
    // example-8080; in ${#Project#url_${#Project#stage}} the inner part gives dev, so the name
    // looked up is url_dev. Quotes protect a closing brace only when the placeholder starts with
    // =, so ${a"}"} ends at its first brace and leaves "} as plain text.
    const ExpandCase cases[] = {
        {"no placeholder", "costs $5 {not} a placeholder", "costs $5 {not} a placeholder", {}},
        {"unclosed placeholder", "a ${x} b ${host c", "a case-x b ${host c", {}},
        {"plain name prefers the test case", "${x}", "case-x", {}},
        {"plain name falls through to the suite", "${y}/${z}", "suite-y/suite-z", {}},
        {"scoped names", "${#Project#x}|${#TestSuite#x}|${#TestCase#x}", "project-x|suite-x|case-x", {}},
        {"name after the second hash may hold hashes", "${#Project#a#b}", "hash", {}},
        {"system property", "${#System#user.name}", "anna", {}},
        {"environment variable", "${#Env#HOME}", "/home/anna", {}},
        {"step reference", "${Request 1#Response}${Request 1#Response#//a}", "<r/>A", {}},
        {"two levels of values", "${base}", "example-8080", {}},
        {"name built from a value", "${#Project#url_${#Project#stage}}", "http://dev", {}},
        {"missing name listed once", "${#Project#a}-${#Project#a}", "-", {"#Project#a"}},
        {"first occurrence order", "${b}${a}${b}", "", {"b", "a"}},
        {"scope without name", "${#Project}", "", {"#Project"}},
        {"scope words are case-sensitive", "${#project#x}", "", {"#project#x"}},
        {"unknown scope word", "${#Other#x}", "", {"#Other#x"}},
        {"global scope is never filled", "${#Global#g}${g}", "", {"#Global#g", "g"}},
        {"inline script without runner", "n=${=1+1}", "n=", {"=1+1"}},
        {"braces inside a name nest", "${a{b}c}!", "!", {"a{b}c"}},
        {"quoted braces inside a script", "${=\"}\" + '{'}!", "!", {"=\"}\" + '{'"}},
        {"escaped quote inside a script", "${=\"\\\"}\"}!", "!", {"=\"\\\"}\""}},
        {"quotes do not count outside scripts", "${a\"}\"}", "\"}", {"a\""}},
    };
    const auto snapshot = sampleSnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = expand(c.text, snapshot);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.unresolved, c.unresolved);
        // A name without a value is reported as unresolved and replaced by nothing; it does not
        // count as an error.
        EXPECT_TRUE(result.errors.empty());
    }
}

TEST(PropertyExpansionTest, emptyTestCaseValueHidesTheProjectValue) {
    auto snapshot = sampleSnapshot();
    // A name that is present with an empty value counts as found, so the search stops here and
    // neither suite-x nor project-x shows through.
    snapshot.scopes.TestCase["x"] = "";
    const auto result = expand("[${x}]", snapshot);
    EXPECT_EQ(result.text, "[]");
    EXPECT_TRUE(result.unresolved.empty());
}

TEST(PropertyExpansionTest, contextNamesComeFirst) {
    auto snapshot = sampleSnapshot();
    // The test case still holds case-x, which would win if the context were not asked first.
    snapshot.context = {{"x", "from-context"}};
    EXPECT_EQ(expand("${x}", snapshot).text, "from-context");
}

TEST(PropertyExpansionTest, selfReferenceStopsAfterEightLevelsWithOneError) {
    // The first call below passes no language, so its error text follows the catalogue's current
    // language.
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    const auto result = expand("${self}", sampleSnapshot());
    // Eight expanded levels each add their "a", then the ninth value is left raw.
    EXPECT_EQ(result.text, "aaaaaaaaa${self}");
    ASSERT_EQ(result.errors.size(), 1U);
    EXPECT_EQ(result.errors[0], "${self}: nested too deeply (circular reference?)");
    // Reaching the depth limit is an error, not a missing name, because self does have a value.
    EXPECT_TRUE(result.unresolved.empty());

    // The language argument wins over the catalogue, which is still set to English at this point.
    const auto german = expand("${self}", sampleSnapshot(), nullptr, Language::De);
    EXPECT_EQ(german.errors, Strings{"${self}: zu tief verschachtelt (Kreisbezug?)"});
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
}

// A placeholder runs from the index of its $ to one past its closing brace: in a${x}b that is 1 to
// 5. Only the outermost placeholder is listed, so ${n${m}} gives one entry whose name still
// contains ${m}, and the unclosed ${open gives none.
TEST(PropertyExpansionTest, findsPlaceholdersWithTheirBounds) {
    const std::string text = "a${x}b${=\"}\"}c${n${m}}d${open";
    const auto found = findPlaceholders(text);
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0], (Placeholder{1, 5, "x"}));
    EXPECT_EQ(found[1], (Placeholder{6, 13, "=\"}\""}));
    EXPECT_EQ(found[2], (Placeholder{14, 22, "n${m}"}));
    EXPECT_TRUE(findPlaceholders("no placeholders here } {").empty());
}

TEST(PropertyExpansionTest, runsInlineScriptsThroughTheRunner) {
    std::vector<std::string> codes;
    // The runner gets the code without its leading = and a function that expands further text
    // within the same run.
    const InlineScriptRunner runner = [&](const std::string& code, const ExpandFunction& expandDeeper) {
        codes.push_back(code);
        if (code == "fail") return Result<std::string>(Error{"broken"});
        // The prefix "expand:" has seven characters, so the rest of the code is what gets
        // expanded.
        if (code.starts_with("expand:")) return Result<std::string>(expandDeeper(code.substr(7)));
        return Result<std::string>("<" + code + ">");
    };
    const auto result =
        expand("${=1+1}|${=fail}|${=expand:${host}${missing}}|${=}", sampleSnapshot(), &runner);
    // The failed script leaves an empty piece between two bars, and the text around it is still
    // expanded. The empty script ${=} does reach the runner and gives <>.
    EXPECT_EQ(result.text, "<1+1>||example|<>");
    // The name was missing inside the nested expansion, yet it is reported in the outer result.
    EXPECT_EQ(result.unresolved, Strings{"missing"});
    EXPECT_EQ(result.errors, Strings{"${=fail}: broken"});
    // The code arrives with its placeholders unexpanded; replacing them is left to the runner.
    EXPECT_EQ(codes, (Strings{"1+1", "fail", "expand:${host}${missing}", ""}));
}

// Each run adds one x and asks for the same script again. The request past the limit adds an error
// and no text, unlike a value that nests too deeply, which leaves its raw placeholder behind.
TEST(PropertyExpansionTest, scriptsExpandingScriptsStopBelowTheDepthLimit) {
    int runs = 0;
    const InlineScriptRunner runner = [&](const std::string&, const ExpandFunction& expandDeeper) {
        ++runs;
        return Result<std::string>("x" + expandDeeper("${=again}"));
    };
    const auto result = expand("${=again}", sampleSnapshot(), &runner, Language::En);
    EXPECT_EQ(runs, maxExpansionDepth + 1);
    EXPECT_EQ(result.text, std::string(static_cast<std::size_t>(maxExpansionDepth + 1), 'x'));
    EXPECT_EQ(result.errors, Strings{"${=again}: nested too deeply (circular reference?)"});
}

TEST(PropertyExpansionTest, looksUpWithoutExpandingTheValue) {
    const auto snapshot = sampleSnapshot();
    // The value comes back with its own placeholders still in it; a scope word without a name, as
    // in #Env below, finds nothing.
    EXPECT_EQ(lookUp("base", snapshot), "${host}-${port}");
    EXPECT_EQ(lookUp("#Env#PATH", snapshot), "/usr/bin");
    EXPECT_EQ(lookUp("#Env", snapshot), std::nullopt);
    EXPECT_TRUE(isMissingPlaceholder("nothing", snapshot));
    EXPECT_FALSE(isMissingPlaceholder("host", snapshot));
    // Scripts and names that contain placeholders are not reported as missing, since a plain
    // look-up cannot decide them. This holds even though b has no value here.
    EXPECT_FALSE(isMissingPlaceholder("=1", snapshot));
    EXPECT_FALSE(isMissingPlaceholder("a${b}", snapshot));
}

// Errors take the place of both text and unresolved names; unresolved names are appended to the
// text; otherwise the text stands alone.
TEST(PropertyExpansionTest, summarisesAResultForDisplay) {
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    EXPECT_EQ(expansionSummary({"t", {"a", "b"}, {"e1", "e2"}}), "Error: e1; e2");
    EXPECT_EQ(expansionSummary({"t", {"a", "b"}, {}}), "t (unresolved: a, b)");
    EXPECT_EQ(expansionSummary({"t", {}, {}}), "t");
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
}

TEST(ExpandAllTest, reducesTheEnvironmentToTheNamesTheBatchReaches) {
    auto snapshot = sampleSnapshot();
    snapshot.env["USER"] = "anna";
    // No text below mentions home, yet USER is kept: names used inside scope values count as
    // reachable too. PATH is named nowhere and is dropped, and NOPE has no value to keep.
    snapshot.scopes.Project["home"] = "${#Env#USER}";
    const Strings texts = {"${#Env#HOME}", "${#Env#${#Project#var}}", "${#Env#NOPE}"};
    const auto reduced = reachableEnvironment(texts, snapshot);
    EXPECT_EQ(reduced, (ValueMap{{"HOME", "/home/anna"}, {"USER", "anna"}}));
}

TEST(ExpandAllTest, expandsInPlaceWhenNothingIsAScript) {
    quillmar::test::FakeDynamicValueClient client;
    const auto results =
        quillmar::test::await(expandAll({"${host}", "${#Env#${#Project#var}}"}, sampleSnapshot(), &client));
    // Without a script in the batch or in the scope values the client is not called.
    EXPECT_TRUE(client.batches.empty());
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].text, "example");
    // The environment is reduced by the names as written, and HOME appears here only as the value
    // of var. The unresolved name is the one built after the inner placeholder was replaced.
    EXPECT_EQ(results[1].unresolved, Strings{"#Env#HOME"}) << "the variable is filtered out before expansion";
}

TEST(ExpandAllTest, sendsBatchesWithScriptsToTheWorker) {
    struct Case {
        const char* name;
        Strings texts;
        std::string projectValue;
    };
    const Case cases[] = {
        {"script in a text", {"${=abc}", "${#Env#HOME}"}, ""},
        {"script in a scope value", {"${s}", "${#Env#HOME}"}, "${=abc}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quillmar::test::FakeDynamicValueClient client;
        auto snapshot = sampleSnapshot();
        snapshot.scopes.Project["s"] = c.projectValue;
        const auto results = quillmar::test::await(expandAll(c.texts, snapshot, &client));
        ASSERT_EQ(client.batches.size(), 1U);
        EXPECT_EQ(client.batches[0].first, c.texts);
        // The worker receives the texts unchanged but the reduced environment, so PATH does not
        // reach it.
        EXPECT_EQ(client.batches[0].second.env, (ValueMap{{"HOME", "/home/anna"}}));
        ASSERT_EQ(results.size(), 2U);
        EXPECT_EQ(results[1].text, "/home/anna");
        // This text can only come from the client, because expansion without a runner leaves a
        // script unresolved.
        EXPECT_EQ(results[0].text, "cba");
    }
}

// When the client fails, the batch is expanded in place without scripts, and each result carries
// the failure as its single error. An empty failure text still counts as a failure and is shown as
// the catalogue's general message. The text ${self} would otherwise report its own nesting error.
TEST(ExpandAllTest, fallsBackToInPlaceResultsWhenTheWorkerFails) {
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    struct Case {
        const char* name;
        std::string failure;
        std::string error;
    };
    const Case cases[] = {
        {"worker error text", "Inline script aborted after 1 s", "Inline script aborted after 1 s"},
        {"worker error without text", "", "Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quillmar::test::FakeDynamicValueClient client;
        client.failure = c.failure;
        const auto results = quillmar::test::await(expandAll({"${=1+1}", "${self}"}, sampleSnapshot(), &client));
        ASSERT_EQ(results.size(), 2U);
        EXPECT_EQ(results[0].text, "");
        EXPECT_EQ(results[0].unresolved, Strings{"=1+1"});
        EXPECT_EQ(results[0].errors, Strings{c.error});
        EXPECT_EQ(results[1].errors, Strings{c.error}) << "the worker's failure replaces every other error";
    }
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
}

TEST(ExpandAllTest, withoutAWorkerScriptsAreUnresolved) {
    const auto results = quillmar::test::await(expandAll({"${=1+1}"}, sampleSnapshot(), nullptr));
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].text, "");
    EXPECT_EQ(results[0].unresolved, Strings{"=1+1"});
    EXPECT_TRUE(results[0].errors.empty());

    // expandOne takes no client argument, so the shared one is cleared to keep this check
    // independent of earlier tests.
    setDynamicValueClient(nullptr);
    const auto one = quillmar::test::await(expandOne("${host}:${port}", sampleSnapshot()));
    EXPECT_EQ(one.text, "example:8080");
}

}  // namespace
}  // namespace quillmar::model
