// Substitution groups, chameleon includes and wildcards: each case's errors are pinned, and its
// verdict (valid or not) is cross-checked with `xmllint --schema` on the same schema files and the
// body element as a standalone document, when xmllint is installed.

#include "soap/SchemaValidator.h"

#include "model/Messages.h"

#include "ValidationFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>
#include <map>

namespace quillmar::soap {
namespace {

using namespace validation;
using Errors = std::vector<std::string>;

// A standalone schema for urn:t (prefix tns) with qualified local elements.
std::string xsd(const std::string& declarations, const std::string& attributes = "") {
    // The literal breaks off inside the start tag, after a trailing space, so that attributes can
    // be put in before the closing ">". The declarations are pasted in as they are; they can use
    // the prefixes xs, tns and o, which are bound here.
    return R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:t" xmlns:o="urn:o"
    targetNamespace="urn:t" elementFormDefault="qualified" )" +
           attributes + ">" + declarations + "</xs:schema>";
}

// The response's body element tns:Root with this content, declaring every prefix it uses.
std::string rootElement(const std::string& content) {
    // The same text serves as the SOAP body for our validator and as the whole instance.xml for
    // xmllint, so the prefixes have to be declared on this element and not on the envelope. xs is
    // not among them: the case with xsi:type="xs:int" declares it on its own element.
    return R"(<tns:Root xmlns:tns="urn:t" xmlns:o="urn:o" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)" +
           content + "</tns:Root>";
}

// A schema for urn:o declaring o:Thing (an int), for imports.
const std::string kOther = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:o">
  <xs:element name="Thing" type="xs:int"/></xs:schema>)";

// One row of a test table. The cases are brace-initialised by position, so the order of the fields
// matters; files has a default and can be left out by cases with a single schema.
struct Case {
    std::string name;
    std::string schema;   // the main schema, embedded in the WSDL and main.xsd for xmllint
    std::string content;  // inside tns:Root
    // The full message texts in the order they are reported, compared as a whole vector. An empty
    // list means the content is valid.
    Errors errors;
    std::map<std::string, std::string> files = {};  // further schema documents by relative location
};

// Takes the case through the whole chain: WSDL text, loading, model, validation of the enveloped
// response. A failure to load or to build the model comes back as a single bracketed error, so it
// can't pass for a valid result and the reason shows up in the failed comparison.
Errors ours(const Case& c) {
    Service service;
    service.schemas = c.schema;
    const std::string url = "http://h/svc.wsdl";
    std::vector<CachedPart> parts{{url, wsdlText(service)}};
    for (const auto& [location, text] : c.files) parts.push_back({"http://h/" + location, text});
    auto loaded = test::await(loadWsdlDocuments(url, cacheFetcher(std::move(parts))));
    if (!loaded) return {"(not loaded) " + loaded.error()};
    auto built = buildWsdlModel(std::move(loaded).value());
    if (!built) return {"(no model) " + built.error()};
    // Only a reference into what built holds, so built has to outlive the validation below. The
    // at(0) calls throw instead of reading past the end if the model came out without an interface
    // or operation.
    const WsdlModel& model = **built;
    return validateSoapResponse(envelope(rootElement(c.content)), model,
                                model.interfaces.at(0).operations.at(0), "1.1");
}

// Comparing the count with the size makes a partial write count as a failure, as does the -1 that
// write returns on an error. The file is closed when it goes out of scope, so its buffer is
// flushed before xmllint is started.
bool writeText(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// Whether xmllint finds the case's instance valid; nothing when xmllint is missing or did not run.
std::optional<bool> xmllintValid(const Case& c) {
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) return std::nullopt;
    // Declared before the process, and so destroyed after it: on a timeout the QProcess destructor
    // kills xmllint first, and only then is the folder removed with its files.
    QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    bool written = writeText(folder.filePath(QStringLiteral("main.xsd")), c.schema) &&
                   writeText(folder.filePath(QStringLiteral("instance.xml")), rootElement(c.content));
    // Once a write has failed, the && keeps the remaining files from being written, and the case
    // ends without a verdict instead of running xmllint on half a set of schemas.
    for (const auto& [location, text] : c.files)
        written = written && writeText(folder.filePath(QString::fromStdString(location)), text);
    if (!written) return std::nullopt;
    QProcess xmllint;
    // xmllint resolves a relative schemaLocation against the location of main.xsd, which is why
    // the further files were written to the same folder. The arguments go over as a list, so no
    // shell quoting is involved.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                              folder.filePath(QStringLiteral("main.xsd")),
                                              folder.filePath(QStringLiteral("instance.xml"))});
    // waitForFinished also returns false when the process couldn't be started, so a failed start,
    // more than 60 seconds (the value is in milliseconds) and a crash all end as "no verdict" and
    // not as "invalid".
    if (!xmllint.waitForFinished(60'000) || xmllint.exitStatus() != QProcess::NormalExit) return std::nullopt;
    // 3 is "instance invalid"; anything else but 0 means the schema itself did not compile.
    EXPECT_TRUE(xmllint.exitCode() == 0 || xmllint.exitCode() == 3)
        << "xmllint rejects the schema:\n"
        << xmllint.readAllStandardError().toStdString();
    // With any exit code other than 0 or 3 the test has already been marked as failed above;
    // EXPECT doesn't leave the function, so false is still returned for it.
    return xmllint.exitCode() == 0;
}

// Holds the language setting and the table loop that the cases share. The message catalogue is a
// single instance for the whole process, so a language set for one test would otherwise carry over
// into the next.
class SchemaValidatorXmllintTest : public ::testing::Test {
protected:
    // The pinned texts are those that come out with English set, and they are mixed: “one” isn't
    // an integer (int) is English, while "Pflicht-Element fehlt" is German. Another language here
    // could change what the cases compare with.
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    // Sets German outright and doesn't restore a remembered value. It runs after a failed
    // assertion too.
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Checks each case twice: our errors against the pinned ones, then our verdict against
    // xmllint's. Both are EXPECTs, so one failing case doesn't hide those after it; the trace puts
    // the case's name into each failure.
    static void expectCases(const std::vector<Case>& cases) {
        bool compared = false;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Errors errors = ours(c);
            EXPECT_EQ(errors, c.errors);
            // The condition asks whether there is a verdict at all, not whether it is "valid"; the
            // verdict itself is *valid. Without one, the case rests on its pinned errors alone.
            if (const auto valid = xmllintValid(c)) {
                compared = true;
                // Compares what our validator really returned, not the pinned list, so a wrong pin
                // and a wrong verdict show up as separate failures.
                EXPECT_EQ(errors.empty(), *valid) << "xmllint says " << (*valid ? "valid" : "invalid");
            }
        }
        if (!compared) std::cout << "xmllint is not installed: verdicts not cross-checked\n";
    }
};

// Shape is abstract; Circle takes its type, Square has its own, RoundedSquare is a member of Square.
// Note blocks substitution, so Remark may never stand for it.
const std::string kShapes = xsd(R"(
  <xs:complexType name="ShapeType"><xs:sequence><xs:element name="id" type="xs:int"/></xs:sequence></xs:complexType>
  <xs:complexType name="SquareType"><xs:complexContent><xs:extension base="tns:ShapeType">
    <xs:sequence><xs:element name="side" type="xs:int"/></xs:sequence></xs:extension></xs:complexContent>
  </xs:complexType>
  <xs:element name="Shape" abstract="true" type="tns:ShapeType"/>
  <xs:element name="Circle" substitutionGroup="tns:Shape"/>
  <xs:element name="Square" substitutionGroup="tns:Shape" type="tns:SquareType"/>
  <xs:element name="RoundedSquare" substitutionGroup="tns:Square" type="tns:SquareType"/>
  <xs:element name="Note" type="xs:string" block="substitution"/>
  <xs:element name="Remark" substitutionGroup="tns:Note" type="xs:string"/>
  <xs:element name="Comment" type="xs:string"/>
  <xs:element name="Aside" substitutionGroup="tns:Comment" type="xs:string"/>
  <xs:element name="Root"><xs:complexType><xs:sequence>
    <xs:element ref="tns:Shape" maxOccurs="unbounded"/>
    <xs:element name="pair" minOccurs="0"><xs:complexType><xs:all>
      <xs:element ref="tns:Shape"/><xs:element ref="tns:Comment" minOccurs="0"/></xs:all></xs:complexType>
    </xs:element>
    <xs:element ref="tns:Note" minOccurs="0"/>
    <xs:element ref="tns:Comment" minOccurs="0"/>
  </xs:sequence></xs:complexType></xs:element>)");

// The names in the order the messages list them. Shape is left out because it is abstract, while
// RoundedSquare is in, since membership carries on through Square.
const std::string kMembers = "{urn:t}Circle oder {urn:t}Square oder {urn:t}RoundedSquare";

// Root needs at least one member of Shape, so the cases about Comment start with a valid Circle.
// Circle declares no type and is held to ShapeType, so "one" as its id fails; Square's own type
// also demands side. The paths name the element that was sent, as in /Root/Circle/id, and not the
// head. Inside xs:all, Aside fills the place of Comment and Square that of Shape, in either order.
TEST_F(SchemaValidatorXmllintTest, acceptsSubstitutionGroupMembersInPlaceOfTheirHead) {
    expectCases({
        {"member with the head's type", kShapes, "<tns:Circle><tns:id>1</tns:id></tns:Circle>", {}},
        {"member with its own type",
         kShapes,
         "<tns:Square><tns:id>1</tns:id><tns:side>2</tns:side></tns:Square>",
         {}},
        {"member of a member",
         kShapes,
         "<tns:RoundedSquare><tns:id>1</tns:id><tns:side>2</tns:side></tns:RoundedSquare>",
         {}},
        {"members repeated and mixed",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:Square><tns:id>2</tns:id><tns:side>3</tns:side>"
         "</tns:Square><tns:Circle><tns:id>4</tns:id></tns:Circle>",
         {}},
        {"member checked against the head's type",
         kShapes,
         "<tns:Circle><tns:id>one</tns:id></tns:Circle>",
         {"/Root/Circle/id: “one” isn't an integer (int)"}},
        {"member checked against its own type",
         kShapes,
         "<tns:Square><tns:id>1</tns:id></tns:Square>",
         {"/Root/Square: Pflicht-Element fehlt: {urn:t}side"}},
        {"non-abstract head and its member",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:Comment>c</tns:Comment>",
         {}},
        {"member of a non-abstract head",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:Aside>c</tns:Aside>",
         {}},
        {"members inside all, in any order",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle>"
         "<tns:pair><tns:Aside>a</tns:Aside><tns:Square><tns:id>2</tns:id><tns:side>3</tns:side></tns:Square>"
         "</tns:pair>",
         {}},
    });
}

// After one Circle the unbounded Shape can still repeat, so the list of expected names starts with
// its members again and goes on through the optional pair, Note and Comment with Aside; Remark is
// missing from it because of the block. In xs:all each head counts once for all its members: in
// pair the Circle uses up Shape, so a Square after it is unexpected and only Comment or Aside
// remain.
TEST_F(SchemaValidatorXmllintTest, rejectsAbstractHeadsBlockedSubstitutionAndDoubleMembers) {
    expectCases({
        {"abstract head itself",
         kShapes,
         "<tns:Shape><tns:id>1</tns:id></tns:Shape>",
         {"/Root: unerwartetes Element {urn:t}Shape, erwartet " + kMembers}},
        {"no member at all", kShapes, "", {"/Root: Pflicht-Element fehlt: " + kMembers}},
        {"blocked substitution",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:Remark>r</tns:Remark>",
         {"/Root: unerwartetes Element {urn:t}Remark, erwartet " + kMembers +
          " oder {urn:t}pair oder {urn:t}Note oder {urn:t}Comment oder {urn:t}Aside"}},
        {"the head a member is not of",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:pair><tns:Circle><tns:id>2</tns:id></tns:Circle>"
         "<tns:Remark>r</tns:Remark></tns:pair>",
         {"/Root/pair: unerwartetes Element {urn:t}Remark, erwartet {urn:t}Comment oder {urn:t}Aside"}},
        {"two members for one head inside all",
         kShapes,
         "<tns:Circle><tns:id>1</tns:id></tns:Circle><tns:pair><tns:Circle><tns:id>2</tns:id></tns:Circle>"
         "<tns:Square><tns:id>3</tns:id><tns:side>4</tns:side></tns:Square></tns:pair>",
         {"/Root/pair: unerwartetes Element {urn:t}Square, erwartet {urn:t}Comment oder {urn:t}Aside"}},
    });
}

// inc.xsd has no target namespace and is included into urn:t: its global attribute lang, its
// attribute group and its types all become urn:t's.
const std::string kChameleon = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:attribute name="lang" type="xs:string"/>
  <xs:attribute name="level" type="xs:int"/>
  <xs:attributeGroup name="Common"><xs:attribute ref="level"/><xs:attribute name="code" type="xs:int"/>
  </xs:attributeGroup>
  <xs:complexType name="Text"><xs:simpleContent><xs:extension base="xs:string">
    <xs:attribute ref="lang" use="required"/></xs:extension></xs:simpleContent></xs:complexType>
  <xs:complexType name="Coded"><xs:attributeGroup ref="Common"/></xs:complexType>
</xs:schema>)";

// Refers to the included types as tns:Text and tns:Coded although inc.xsd names no namespace, so
// it resolves only if the include has moved them into urn:t.
const std::string kIncluding = xsd(R"(<xs:include schemaLocation="inc.xsd"/>
  <xs:element name="Root"><xs:complexType><xs:sequence>
    <xs:element name="title" type="tns:Text"/><xs:element name="coded" type="tns:Coded" minOccurs="0"/>
  </xs:sequence></xs:complexType></xs:element>)");

// What matters is how an attribute was declared. lang and level are global and used by ref, so
// they need the prefix in the instance; code is declared locally in the group and stays without
// one. A plain lang therefore yields two errors, the required attribute missing and an unknown one
// present, in that order. level is optional, so the last case reports only tns:code.
TEST_F(SchemaValidatorXmllintTest, resolvesAttributeReferencesOfChameleonIncludesInTheIncludersNamespace) {
    const std::map<std::string, std::string> files{{"inc.xsd", kChameleon}};
    expectCases({
        {"referenced attribute in the includer's namespace",
         kIncluding,
         R"(<tns:title tns:lang="de">x</tns:title>)",
         {},
         files},
        {"referenced attribute without namespace",
         kIncluding,
         R"(<tns:title lang="de">x</tns:title>)",
         {"/Root/title: Pflicht-Attribut {urn:t}lang fehlt", "/Root/title: unbekanntes Attribut lang"},
         files},
        {"attribute group with a reference and a local attribute",
         kIncluding,
         R"(<tns:title tns:lang="de">x</tns:title><tns:coded tns:level="2" code="7"/>)",
         {},
         files},
        {"referenced attribute of a group checked against its type",
         kIncluding,
         R"(<tns:title tns:lang="de">x</tns:title><tns:coded tns:level="high"/>)",
         {"/Root/coded/@level: “high” isn't an integer (int)"},
         files},
        {"local attribute of a group stays unqualified",
         kIncluding,
         R"(<tns:title tns:lang="de">x</tns:title><tns:coded tns:code="7"/>)",
         {"/Root/coded: unbekanntes Attribut {urn:t}code"},
         files},
    });
}

// tns:a, then one wildcard; urn:o is imported (o:Thing is an int), tns:Known is an int too.
std::string wildcardSchema(const std::string& namespaces, const std::string& process) {
    // Both arguments go unchanged into the xs:any. It has no minOccurs or maxOccurs, so exactly
    // one element has to follow tns:a. The import is there whatever the constraint, so each case
    // has to supply other.xsd.
    return xsd(R"(<xs:import namespace="urn:o" schemaLocation="other.xsd"/>
  <xs:element name="Known" type="xs:int"/>
  <xs:element name="Root"><xs:complexType><xs:sequence><xs:element name="a" type="xs:string"/>
    <xs:any namespace=")" +
               namespaces + R"(" processContents=")" + process +
               R"("/></xs:sequence></xs:complexType></xs:element>)");
}

// The namespace constraint comes first: an element it refuses is unexpected even under skip, and
// the error is reported at /Root. Only an element let through reaches processContents, with errors
// at its own path. For o:Thing with "one", strict and lax both find the int declaration and fail,
// while skip passes. For an element without a declaration, lax passes and strict fails, unless
// xsi:type gives a type, which its content is then checked against.
TEST_F(SchemaValidatorXmllintTest, honoursTheNamespaceConstraintAndProcessContentsOfWildcards) {
    const std::map<std::string, std::string> files{{"other.xsd", kOther}};
    const std::string a = "<tns:a>x</tns:a>";
    expectCases({
        {"##other takes another namespace",
         wildcardSchema("##other", "strict"),
         a + "<o:Thing>1</o:Thing>",
         {},
         files},
        {"##other refuses the target namespace",
         wildcardSchema("##other", "skip"),
         a + "<tns:Known>1</tns:Known>",
         {"/Root: unerwartetes Element {urn:t}Known"},
         files},
        {"##other refuses no namespace",
         wildcardSchema("##other", "skip"),
         a + "<free/>",
         {"/Root: unerwartetes Element free"},
         files},
        {"##targetNamespace",
         wildcardSchema("##targetNamespace", "strict"),
         a + "<tns:Known>1</tns:Known>",
         {},
         files},
        {"##targetNamespace refuses another",
         wildcardSchema("##targetNamespace", "lax"),
         a + "<o:Thing>1</o:Thing>",
         {"/Root: unerwartetes Element {urn:o}Thing"},
         files},
        {"##local", wildcardSchema("##local", "lax"), a + "<free/>", {}, files},
        {"a list with ##local", wildcardSchema("urn:o ##local", "skip"), a + "<free><x/></free>", {}, files},
        {"a list refuses what it does not name",
         wildcardSchema("urn:o ##local", "skip"),
         a + "<tns:Known>1</tns:Known>",
         {"/Root: unerwartetes Element {urn:t}Known"},
         files},
        {"strict checks the declaration",
         wildcardSchema("##any", "strict"),
         a + "<o:Thing>one</o:Thing>",
         {"/Root/Thing: “one” isn't an integer (int)"},
         files},
        {"strict needs a declaration",
         wildcardSchema("##any", "strict"),
         a + "<o:Unknown/>",
         {"/Root/Unknown: Element {urn:o}Unknown isn't defined in the schema"},
         files},
        {"strict takes xsi:type without a declaration",
         wildcardSchema("##any", "strict"),
         a + R"(<o:Unknown xsi:type="xs:int" xmlns:xs="http://www.w3.org/2001/XMLSchema">one</o:Unknown>)",
         {"/Root/Unknown: “one” isn't an integer (int)"},
         files},
        {"lax checks what is declared",
         wildcardSchema("##any", "lax"),
         a + "<o:Thing>one</o:Thing>",
         {"/Root/Thing: “one” isn't an integer (int)"},
         files},
        {"lax lets the undeclared pass",
         wildcardSchema("##any", "lax"),
         a + "<o:Unknown><x/></o:Unknown>",
         {},
         files},
        {"skip checks nothing", wildcardSchema("##any", "skip"), a + "<o:Thing>one</o:Thing>", {}, files},
    });
}

// Every namespace constraint against every processContents and kind of element: only the verdicts,
// against xmllint's.
TEST_F(SchemaValidatorXmllintTest, agreesWithXmllintOnEveryWildcardCombination) {
    // Nothing is pinned in this test, so without xmllint there would be nothing to compare with;
    // it is reported as skipped and not as passed.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    const std::map<std::string, std::string> files{{"other.xsd", kOther}};
    // 6 constraints, 3 modes and 6 elements make 108 combinations, each with its own temporary
    // folder and xmllint run.
    for (const char* namespaces :
         {"##any", "##other", "##targetNamespace", "##local", "urn:o ##local", "##targetNamespace urn:x"}) {
        for (const char* process : {"strict", "lax", "skip"}) {
            // A valid and an invalid declared element and an undeclared one from urn:o, a declared
            // and an undeclared one from the target namespace, and one without a namespace.
            for (const char* element : {"<o:Thing>1</o:Thing>", "<o:Thing>one</o:Thing>", "<o:Unknown/>",
                                        "<tns:Known>1</tns:Known>", "<tns:Other/>", "<free/>"}) {
                // The empty errors field is only a filler here and says nothing about validity.
                // That is why the loop calls the two validators itself: expectCases would take the
                // empty list as "valid" and fail on each refused combination.
                const Case c{std::string(namespaces) + " " + process + " " + element,
                             wildcardSchema(namespaces, process),
                             "<tns:a>x</tns:a>" + std::string(element),
                             {},
                             files};
                SCOPED_TRACE(c.name);
                const Errors errors = ours(c);
                const auto valid = xmllintValid(c);
                // An ASSERT, because the next statement dereferences the optional. It ends the
                // whole test, so the combinations after it are not run.
                ASSERT_TRUE(valid) << "xmllint did not run";
                // On a mismatch our first error is added to the message; the check for an empty
                // list keeps front() from being called when there is none.
                EXPECT_EQ(errors.empty(), *valid) << "xmllint says " << (*valid ? "valid" : "invalid")
                                                  << (errors.empty() ? "" : "; we say " + errors.front());
            }
        }
    }
}

}  // namespace
}  // namespace quillmar::soap
