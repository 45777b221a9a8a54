/*
 * Checks the XPath layer from the text of an expression to the text of its result, and back into
 * XML when a value is written. Expressions pass through readXPathPrologue, which splits off
 * namespace declarations, then evaluateXPath, whose value is turned into text by xpathValueText or
 * xpathFirstText; writeXmlTarget uses the same expressions to choose the nodes it replaces. Most
 * tests are tables of small documents. The last one compares the results with those of the xmllint
 * program over a folder of WSDL and schema files and is skipped where either is absent.
 */
#include "testing/XPath.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace quillmar::testing {
namespace {

class XPathTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }

    // Folds value and error into one string so that tables can compare both alike. The third
    // argument of evaluateXPath is the name the document gets in messages, as in "The response
    // isn't XML".
    static std::string text(std::string_view xml, std::string_view expression) {
        auto result = evaluateXPath(xml, expression, "The response");
        if (!result) return "error: " + result.error();
        return xpathValueText(result->value);
    }
};

TEST_F(XPathTest, readsNamespaceDeclarationsInFront) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> namespaces;
        const char* expression;
    };
    // A declaration may end with a semicolon or just with white space, take either kind of quote
    // and use dots, dashes and digits in its prefix. Where the front doesn't read as a
    // declaration, the whole text stays the expression and no namespace is taken from it.
    const Case cases[] = {
        {"//a", {}, "//a"},
        {" declare namespace a='urn:a'; //a:x", {{"a", "urn:a"}}, "//a:x"},
        {"declare namespace a = \"urn:a\"\ndeclare namespace b.c-d_1='urn:b' ;\n/a:x/b.c-d_1:y",
         {{"a", "urn:a"}, {"b.c-d_1", "urn:b"}},
         "/a:x/b.c-d_1:y"},
        {"declare namespace a='urn:a\"; //a", {}, "declare namespace a='urn:a\"; //a"},  // quotes must agree
        {"declarenamespace a='x'; //a", {}, "declarenamespace a='x'; //a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto prologue = readXPathPrologue(c.text);
        ASSERT_TRUE(prologue.ok()) << prologue.error();
        EXPECT_EQ(prologue->namespaces, c.namespaces);
        EXPECT_EQ(prologue->expression, c.expression);
    }
    // Declarations without an expression behind them count as empty, just like blanks.
    for (const char* empty : {"", "  ", "declare namespace a='x';", "declare namespace a='x' declare namespace b='y'"}) {
        auto prologue = readXPathPrologue(empty);
        ASSERT_FALSE(prologue.ok()) << empty;
        EXPECT_EQ(prologue.error(), "Leerer XPath-Ausdruck");
    }
}

TEST_F(XPathTest, bindsTheDocumentsPrefixesAndTheDeclaredOnes) {
    const std::string defaulted = R"(<r xmlns="urn:d"><name>x</name><name>y</name></r>)";
    // In XPath 1.0 a name without prefix means no namespace, so the default namespace of the
    // document hides its elements from //name. Declaring a prefix or testing local-name() reaches
    // them.
    EXPECT_EQ(text(defaulted, "//name"), "");
    EXPECT_EQ(text(defaulted, "declare namespace d='urn:d'; //d:name"), "x\ny");
    EXPECT_EQ(text(defaulted, "//*[local-name()='name'][2]"), "y");

    // Prefix a is bound to urn:a on the root and to urn:other further in; b is bound on the inner
    // element alone and still works in an expression that starts at the root.
    const std::string prefixed = R"(<a:r xmlns:a="urn:a"><b:x xmlns:b="urn:b" xmlns:a="urn:other">1</b:x><a:y>2</a:y></a:r>)";
    EXPECT_EQ(text(prefixed, "//a:y"), "2");  // the first declaration of a prefix wins
    EXPECT_EQ(text(prefixed, "//b:x"), "1");
    EXPECT_EQ(text(prefixed, "declare namespace a='urn:other'; count(//a:y)"), "0");  // declarations override
}

TEST_F(XPathTest, turnsResultsIntoText) {
    // The line breaks and the CDATA section matter: they show which results keep white space and
    // markup.
    const std::string xml = R"(<?xml version="1.0"?>
<r id="7"><items>
  <i>1</i>
  <i><![CDATA[<two>]]></i>
  <i>3</i>
</items><p>a <b>b</b></p><e/></r>)";
    struct Case {
        const char* expression;
        const char* text;
    };
    // Large numbers change to exponent form (1000 times 10^18 gives 1e+21). An element with child
    // elements comes out as markup, without the white space between the items but with the blank
    // in "a <b>"; one holding just text comes out as that text. Several nodes are joined by line
    // feeds. An empty element and no match both give "".
    const Case cases[] = {
        {"count(//i)", "3"},
        {"1 div 3", "0.3333333333333333"},
        {"1 div 0", "Infinity"},
        {"-1 div 0", "-Infinity"},
        {"0 div 0", "NaN"},
        {"1e3 * 1000000000000000000", "1e+21"},
        {"sum(//i[1] | //i[3])", "4"},
        {"//i = 3", "true"},
        {"concat('a', /r/@id)", "a7"},
        {"/r/@id", "7"},
        {"//i[2]", "<two>"},
        {"//i[2]/text()", "<two>"},
        {"//i", "1\n<two>\n3"},
        {"/r/items", "<items><i>1</i><i><![CDATA[<two>]]></i><i>3</i></items>"},
        {"//p", "<p>a <b>b</b></p>"},
        {"//e", ""},
        {"//missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(text(xml, c.expression), c.text);
    }
    auto first = evaluateXPath(xml, "//i", "x");
    ASSERT_TRUE(first.ok());
    // xpathFirstText takes the string value of the first node and keeps apart what xpathValueText
    // merges: no match is nullopt, not "". For items it returns the bare text with its line breaks
    // instead of markup.
    EXPECT_EQ(xpathFirstText(first->value), "1");
    auto none = evaluateXPath(xml, "//missing", "x");
    EXPECT_EQ(xpathFirstText(none->value), std::nullopt);
    auto items = evaluateXPath(xml, "/r/items", "x");
    EXPECT_EQ(xpathFirstText(items->value), "\n  1\n  <two>\n  3\n");
}

TEST_F(XPathTest, reportsBadInputWithMessages) {
    EXPECT_EQ(text("{\"a\":1}", "//a"), "error: The response isn't XML");
    EXPECT_EQ(text("<a><b></a>", "//a"), "error: The response isn't XML");
    EXPECT_EQ(text("<a/>", "declare namespace x='y';"), "error: Leerer XPath-Ausdruck");
    // Some of these don't parse; //x:y and foo() do, but name a prefix and a function that nothing
    // defines. Both kinds must come back as errors.
    for (const char* broken : {"//[", "count(", "//x:y", "foo()", "///", "1 +"}) {
        SCOPED_TRACE(broken);
        const std::string error = text("<a/>", broken);
        EXPECT_TRUE(error.starts_with("error: XPath „" + std::string(broken) + "“: ")) << error;
        // The reason behind the colon comes from elsewhere and isn't pinned down; the length shows
        // that there is one.
        EXPECT_GT(error.size(), std::string("error: XPath „“: ").size() + std::strlen(broken)) << error;
    }
}

TEST_F(XPathTest, stopsRunawayExpressions) {
    // The document has 1 + 300 * 4 = 1201 elements. Each predicate starts again at the root, so
    // the three nested levels would visit about 1201^3, or 1.7 billion, nodes. The expression is
    // valid, and the test demands that evaluation gives up with an error instead of finishing the
    // count.
    std::string xml = "<r>";
    for (int i = 0; i < 300; ++i) xml += "<a><b/><b/><b/></a>";
    xml += "</r>";
    const std::string result = text(xml, "count(//*[count(//*[count(//*) > 0]) > 0])");
    EXPECT_TRUE(result.starts_with("error: XPath")) << result;
}

TEST_F(XPathTest, writesIntoXmlTargets) {
    struct Case {
        const char* name;
        const char* xml;
        const char* xpath;
        const char* value;
        bool all;
        const char* text;
        int count;
    };
    // Writing replaces all content of an element, child elements included, and escapes the value
    // for its place: &lt; in text, &quot; in an attribute. Prefixes match by URI, so t finds what
    // the document calls s. A comment before the root is lost once something is written, but with
    // no match the input comes back unchanged, comment included.
    const Case cases[] = {
        {"element content replaced", "<r><id>1<x/></id><id>2</id></r>", "//id", "a&b<", false,
         "<r><id>a&amp;b&lt;</id><id>2</id></r>", 1},
        {"all matches", "<r><id>1</id><id>2</id></r>", "//id", "9", true, "<r><id>9</id><id>9</id></r>", 2},
        {"attribute", "<r id=\"1\"/>", "/r/@id", "\"q\"", false, "<r id=\"&quot;q&quot;\"/>", 1},
        {"text node", "<r>old</r>", "/r/text()", "new", false, "<r>new</r>", 1},
        {"declaration kept, comment dropped", "<?xml version=\"1.0\"?>\n<!-- c --><r><a/></r>", "//a", "v", false,
         "<?xml version=\"1.0\"?>\n<r><a>v</a></r>", 1},
        {"namespaced", "<s:r xmlns:s=\"urn:s\"><s:a/></s:r>", "declare namespace t='urn:s'; //t:a", "1", false,
         "<s:r xmlns:s=\"urn:s\"><s:a>1</s:a></s:r>", 1},
        {"no match keeps the text", "<!-- c --><r/>", "//a", "v", true, "<!-- c --><r/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeXmlTarget(c.xml, c.xpath, c.value, c.all);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written->text, c.text);
        // The count is the number of nodes written: 1 when just the first match is wanted, 2 when
        // both ids are. No match is a success with 0 here, and applyTransfer makes it an error.
        EXPECT_EQ(written->count, c.count);
    }
    // A number is no place in the document, so there is nothing to write into.
    auto number = writeXmlTarget("<r/>", "count(//r)", "1", false);
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.error(), "The target XPath must return nodes (e.g. //ns:id), not a value");
    auto notXml = writeXmlTarget("plain", "//r", "1", false);
    ASSERT_FALSE(notXml.ok());
    EXPECT_EQ(notXml.error(), "Target isn't XML");
}

// xmllint's answer to an expression over a file, trailing line feed removed.
std::optional<std::string> xmllint(const std::filesystem::path& file, const std::string& expression) {
    std::string quoted = "'";
    // Inside single quotes the shell has no escape for a quote, so it is closed, an escaped quote
    // is added and it is opened again: a'b becomes 'a'\''b'.
    for (const char c : expression) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command = "xmllint --nonet --xpath " + quoted + " '" + file.string() + "' 2>/dev/null";
    // The deleter closes the pipe and waits for the process on each way out. Its exit status isn't
    // looked at: nullopt means that the pipe couldn't be opened, while a failed xmllint shows up
    // as too few fields in the caller.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(XPathTest, agreesWithXmllintOnTheWsdlCorpus) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint (libxml2-utils) is missing";
    const std::filesystem::path corpus = std::filesystem::path(QUILLMAR_SHARED_DIR) / "corpus" / "wsdl";
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "the shared WSDL corpus is missing under " << corpus;
    const std::string wsdl = "http://schemas.xmlsoap.org/wsdl/";
    const std::string xsd = "http://www.w3.org/2001/XMLSchema";
    struct Row {
        std::string ours;    // with our namespace declarations
        std::string theirs;  // the same selection without prefixes
    };
    // The name test comes first and [@name][2] after it, so the position counts the same elements
    // on both sides. Each row must select nodes, because the comparison below takes a node vector
    // out of the result.
    const std::vector<Row> rows = {
        {"//*[local-name()='operation']", "//*[local-name()='operation']"},
        {"declare namespace w='" + wsdl + "'; //w:operation/@name",
         "//*[local-name()='operation' and namespace-uri()='" + wsdl + "']/@name"},
        {"declare namespace x='" + xsd + "'; //x:element[@name][2]/@name",
         "//*[local-name()='element' and namespace-uri()='" + xsd + "'][@name][2]/@name"},
        {"declare namespace x='" + xsd + "'; //x:complexType//x:element/@type",
         "//*[local-name()='complexType' and namespace-uri()='" + xsd + "']//*[local-name()='element' and "
         "namespace-uri()='" + xsd + "']/@type"},
        {"/*/@targetNamespace", "/*/@targetNamespace"},
        {"//*[local-name()='documentation']", "//*[local-name()='documentation']"},
        {"//comment()", "//comment()"},
        {"//*[local-name()='message'][last()]/*", "//*[local-name()='message'][last()]/*"},
        {"//@*[contains(., ':')]", "//@*[contains(., ':')]"},
    };
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        const auto extension = entry.path().extension();
        if (extension != ".wsdl" && extension != ".xsd") continue;
        std::ifstream in(entry.path());
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Files that don't parse count as well; the total guards against a folder with nothing to
        // compare.
        ++files;
        if (!soap::tryParseXml(content)) {
            // Not namespace-well-formed: xmllint must complain about it too (it recovers, exit 0).
            const std::string check = "test -n \"$(xmllint --noout --nonet '" + entry.path().string() + "' 2>&1)\"";
            // The exit code of xmllint says nothing here, so test -n asks whether it printed
            // anything, with stderr merged into stdout.
            EXPECT_EQ(std::system(check.c_str()), 0) << entry.path();
            continue;
        }
        // One xmllint run per file answers every row: count and text of each, joined by a mark
        // that no corpus file holds.
        const std::string mark = "\u27E6\u00A7\u27E7";
        // The empty first argument lets each row start with a comma.
        std::string joined = "concat(''";
        for (const auto& row : rows) {
            // string() of a node set is the text of its first node in document order, which is why
            // the counterpart below is xpathFirstText.
            joined += ", count(" + row.theirs + "), '" + mark + "', string(" + row.theirs + "), '" + mark + "'";
        }
        joined += ")";
        const std::optional<std::string> answer = xmllint(entry.path(), joined);
        ASSERT_TRUE(answer) << entry.path();
        std::vector<std::string> theirs;
        // Each field ends with a mark, the last one too, so nothing is left over behind the loop.
        // Nine rows give 18 fields; the third row (i = 2) has its count in field 4 and its text in
        // field 5.
        for (std::size_t from = 0, at; (at = answer->find(mark, from)) != std::string::npos; from = at + mark.size()) {
            theirs.push_back(answer->substr(from, at - from));
        }
        ASSERT_EQ(theirs.size(), 2 * rows.size()) << entry.path() << ": " << *answer;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(entry.path().string() + ": " + row.ours);
            auto result = evaluateXPath(content, row.ours, "doc");
            ASSERT_TRUE(result.ok()) << result.error();
            const auto& nodes = std::get<std::vector<xmlNodePtr>>(result->value);
            EXPECT_EQ(std::to_string(nodes.size()), theirs[2 * i]);
            // string() of an empty node set is "", so nullopt is mapped to the same.
            EXPECT_EQ(xpathFirstText(result->value).value_or(""), theirs[2 * i + 1]);
        }
    }
    // Without this an empty or moved folder would pass with no comparison made.
    EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace quillmar::testing
