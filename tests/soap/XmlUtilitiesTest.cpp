/*
 * Pins down the XML helpers by their results: Clark names, parsing with localized errors, pretty
 * printing, escaping, and namespace lookups on a parsed tree. Most tests use short literal texts,
 * while the last one parses the files listed in a corpus manifest and is skipped without it. The
 * parse error test sets the language of the shared message catalogue before each call whose
 * wording it checks.
 */
#include "soap/XmlUtilities.h"

#include "model/Messages.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

namespace quillmar::soap {
namespace {

TEST(QualifiedNameTest, joinsAndSplitsClarkNotation) {
    EXPECT_EQ(makeQualifiedName("urn:a", "Order"), "{urn:a}Order");
    EXPECT_EQ(makeQualifiedName(std::nullopt, "Order"), "{}Order");
    EXPECT_EQ(splitQualifiedName("{urn:a}Order"), (std::pair<std::string, std::string>{"urn:a", "Order"}));
    EXPECT_EQ(splitQualifiedName("{}Order"), (std::pair<std::string, std::string>{"", "Order"}));
    // The split falls at the first closing brace, so a namespace containing one is cut there and
    // the rest, including the second brace, goes to the local name.
    EXPECT_EQ(splitQualifiedName("{http://x/{y}}z"),
              (std::pair<std::string, std::string>{"http://x/{y", "}z"}));
}

TEST(ParseXmlTest, reportsTheFirstDiagnosticLineWithTheLabel) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    auto broken = parseXml("<a>\n<b></a>", "http://host/service.wsdl");
    ASSERT_FALSE(broken);
    // rfind with position 0 matches only at the start of the string, which makes it a prefix test;
    // the parser's own wording after the line number is left open.
    EXPECT_EQ(broken.error().rfind("http://host/service.wsdl isn't valid XML: line 2: ", 0), 0u)
        << broken.error();
    EXPECT_EQ(broken.error().find('\n'), std::string::npos);
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    auto empty = parseXml("", "XML");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().rfind("XML ist kein gültiges XML: ", 0), 0u) << empty.error();
}

TEST(ParseXmlTest, doesNotFetchOrExpandExternalEntities) {
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>";
    auto parsed = parseXml(text);
    ASSERT_TRUE(parsed) << parsed.error();
    // Parsing must succeed although the entity is declared, but its content must not appear:
    // "root:" is how a passwd file typically begins.
    EXPECT_EQ(textOf(parsed->root()).find("root:"), std::string::npos);
}

TEST(ParseXmlTest, probesOnlyTextThatLooksLikeXml) {
    EXPECT_TRUE(tryParseXml("  \n<a/>"));
    EXPECT_FALSE(tryParseXml("{\"a\": 1}"));
    // This text passes for XML at first sight, so it is the failed parse that gives the empty
    // result.
    EXPECT_FALSE(tryParseXml("<a>"));
    EXPECT_FALSE(tryParseXml(""));
}

TEST(PrettyPrintXmlTest, reindentsByTokens) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    // Text that is an element's sole content stays on the line of its tags, whereas text beside a
    // child element, and CDATA even when alone, gets its own line. After the stray end tag the
    // depth stays 0, so the next tag starts at the margin.
    const Case cases[] = {
        {"nested", "<a><b>1</b><c/></a>", "<a>\n  <b>1</b>\n  <c/>\n</a>"},
        {"textTrimmedBetweenTags", "<a> 42 </a>", "<a>42</a>"},
        {"blankTextVanishes", "<a>  </a>", "<a></a>"},
        {"declarationAndComment", "<?xml version=\"1.0\"?><!--c--><a><![CDATA[x<y]]></a>",
         "<?xml version=\"1.0\"?>\n<!--c-->\n<a>\n  <![CDATA[x<y]]>\n</a>"},
        {"strayClosingTagNeverGoesBelowZero", "</x><a/>", "</x>\n<a/>"},
        {"mixedContent", "<a>t<b/>u</a>", "<a>\n  t\n  <b/>\n  u\n</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prettyPrintXml(c.input), c.expected);
    }
    // The second argument is the indent for one level and replaces the default of two spaces.
    EXPECT_EQ(prettyPrintXml("<a><b/></a>", "   "), "<a>\n   <b/>\n</a>");
    EXPECT_EQ(prettyPrintXml(""), "");
}

TEST(EscapeXmlTest, escapesAmpersandFirstAndKeepsApostrophes) {
    EXPECT_EQ(escapeXml("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
    // Text that is already escaped is escaped again. Replacing the ampersand last would also
    // damage the entities just written, turning < into &amp;lt;.
    EXPECT_EQ(escapeXml("&lt;"), "&amp;lt;");
}

TEST(XmlLookupTest, resolvesPrefixesInScopeAndFindsChildren) {
    auto parsed = parseXml(
        "<d xmlns='urn:default' xmlns:t='urn:t'><t:x/><y xmlns:t='urn:inner' ref='t:Order' plain='Order' "
        "bad='q:Order'/><z xmlns=''/></d>");
    ASSERT_TRUE(parsed) << parsed.error();
    xmlNodePtr root = parsed->root();
    xmlNodePtr y = firstChild(root, "urn:default", "y");
    ASSERT_NE(y, nullptr);
    // The prefix t is declared on both d and y; the declaration nearest to the node wins.
    EXPECT_EQ(resolvePrefixedName(y, *attribute(y, "ref")), "{urn:inner}Order");
    // A name without a prefix takes the default namespace, here inherited from d. An undeclared
    // prefix, as in the next check, gives the empty namespace and drops the prefix.
    EXPECT_EQ(resolvePrefixedName(y, *attribute(y, "plain")), "{urn:default}Order");
    EXPECT_EQ(resolvePrefixedName(y, *attribute(y, "bad")), "{}Order");
    // xmlns='' on z cancels the inherited default, so both z itself and names resolved from it
    // have no namespace.
    EXPECT_EQ(resolvePrefixedName(firstChild(root, "", "z"), "Order"), "{}Order");

    EXPECT_EQ(childElements(root).size(), 3u);
    EXPECT_EQ(childElements(root, "urn:t").size(), 1u);
    EXPECT_EQ(childElements(root, "").size(), 1u) << "the empty namespace is not 'any'";
    EXPECT_EQ(childElements(reinterpret_cast<xmlNodePtr>(parsed->get())).size(), 3u)
        << "a document stands for its root element";
    EXPECT_EQ(childElementsByLocalName(root, "x").size(), 1u);
    EXPECT_EQ(firstChild(root, "urn:nothing"), nullptr);
}

// Real WSDL and schema files written by others: every one parses, except those published malformed.
TEST(ParseXmlTest, parsesTheWsdlCorpus) {
    const QString folder = QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl");
    QFile manifest(folder + QStringLiteral("/MANIFEST.tsv"));
    if (!manifest.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no corpus at " << folder.toStdString();
    int checked = 0;
    const QStringList rows =
        QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 so that the manifest's first row is not taken for a file.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList columns = rows[i].split(QLatin1Char('\t'));
        // Column 5 is read below, so shorter rows are passed over.
        if (columns.size() < 6) continue;
        QFile file(folder + QLatin1Char('/') + columns[0]);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.readAll();
        SCOPED_TRACE(columns[0].toStdString());
        // Published malformed; the second one uses the prefix soap without declaring it.
        const bool malformed =
            columns[5].contains(QStringLiteral("MALFORMED")) ||
            columns[0] == QStringLiteral("nodesoap-default-namespace-soap12/default_namespace_soap12.wsdl");
        EXPECT_EQ(static_cast<bool>(parseXml(text.toStdString(), columns[0].toStdString())), !malformed);
        ++checked;
    }
    // Unreadable files are skipped silently above; this keeps a run that opened hardly any of them
    // from passing.
    EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace quillmar::soap
