/*
 * Pins down the exact error lists that validating SOAP responses against a WSDL's schemas
 * produces. Most tests are tables: a schema and a body go through validateBody, or a configured
 * Service and a whole envelope go through validate, and the returned vector is compared as a
 * whole, so wording, path, number and order of the messages all count. Other tests call
 * facetErrors, builtinValueError, XsdPattern and SchemaValidator directly. The message catalogue's
 * current language is state shared between the tests, so it must be set before messages are
 * compared. Some messages are German in either language, which is why the tables mix both.
 */
#include "soap/SchemaValidator.h"

#include "model/Messages.h"
#include "soap/XmlUtilities.h"
#include "soap/XsdPattern.h"

#include "ValidationFixture.h"

#include <gtest/gtest.h>

namespace quillmar::soap {
namespace {

using namespace validation;
using Errors = std::vector<std::string>;

// The catalogue is one object for the whole process. Each test starts in English whatever ran
// before it, and German is put back afterwards so that the setting doesn't leak into other suites.
// A test that needs German switches inside its own body.
class SchemaValidatorTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

// An empty errors list means the body must be accepted. The name appears in the failure output
// through SCOPED_TRACE, so it should tell one row from the next.
struct BodyCase {
    const char* name;
    std::string schemas;
    std::string body;
    Errors errors;
};

// Uses EXPECT and not ASSERT, so one failing row doesn't hide the rows after it.
void expectCases(const std::vector<BodyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validateBody(c.schemas, c.body), c.errors);
    }
}

// Local elements are unqualified unless a case says otherwise: children are written without prefix.
const std::string kSequenceAB = schema(root(R"(<xs:sequence>
      <xs:element name="a" type="xs:string"/><xs:element name="b" type="xs:int"/></xs:sequence>)"));
// The choice sits inside a sequence and may occur once, so a body with both a and b has one
// element too many.
const std::string kChoiceAB = schema(root(R"(<xs:sequence><xs:choice>
      <xs:element name="a"/><xs:element name="b"/></xs:choice></xs:sequence>)"));
// Only c is optional; a and b are required in whatever order they come.
const std::string kAllABc = schema(root(R"(<xs:all>
      <xs:element name="a"/><xs:element name="b"/><xs:element name="c" minOccurs="0"/></xs:all>)"));
// The second argument supplies attributes of the schema element. The prefix tns has to be bound
// there, because ref="tns:G" is a qualified name that is resolved inside the schema.
const std::string kGroup = schema(R"(<xs:group name="G"><xs:sequence>
      <xs:element name="a"/><xs:element name="b"/></xs:sequence></xs:group>)" +
                                      root(R"(<xs:sequence><xs:group ref="tns:G"/>
      <xs:element name="c"/></xs:sequence>)"),
                                  R"(xmlns:tns="urn:t")");
// Base has a and the required attribute id. Extended adds b after a, while Restricted lists just
// b, an element Base doesn't have, so the accepted children show at once whose particles were
// used. All three elements of Root are optional, so a case can write the one it needs.
const std::string kDerived = schema(R"(
    <xs:complexType name="Base"><xs:sequence><xs:element name="a"/></xs:sequence>
      <xs:attribute name="id" type="xs:int" use="required"/></xs:complexType>
    <xs:complexType name="Extended"><xs:complexContent><xs:extension base="tns:Base">
      <xs:sequence><xs:element name="b"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
    <xs:complexType name="Restricted"><xs:complexContent><xs:restriction base="tns:Base">
      <xs:sequence><xs:element name="b"/></xs:sequence></xs:restriction></xs:complexContent></xs:complexType>
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="ext" type="tns:Extended" minOccurs="0"/>
      <xs:element name="res" type="tns:Restricted" minOccurs="0"/>
      <xs:element name="item" type="tns:Base" minOccurs="0"/>
    </xs:sequence></xs:complexType></xs:element>)",
                                    R"(xmlns:tns="urn:t")");

// The expected names in a message are the elements that could have stood at the place where
// matching stopped, in the order they were tried and joined with "oder".
TEST_F(SchemaValidatorTest, matchesSequencesAndOccurrenceBounds) {
    // With three elements a, the first two use up maxOccurs. The third meets the optional b, so
    // the message expects b and no longer mentions a.
    const std::string bounded = schema(root(R"(<xs:sequence>
      <xs:element name="a" maxOccurs="2"/><xs:element name="b" minOccurs="0"/></xs:sequence>)"));
    // A single a is one short of the minimum, and because the children have run out the message
    // speaks of a missing element, not of an unexpected one.
    const std::string atLeastTwo = schema(root(R"(<xs:sequence>
      <xs:element name="a" minOccurs="2" maxOccurs="unbounded"/></xs:sequence>)"));
    // Skipping the optional a must leave nothing behind in the result: a lone b is fully valid.
    const std::string optionalFirst = schema(root(R"(<xs:sequence>
      <xs:element name="a" minOccurs="0"/><xs:element name="b"/></xs:sequence>)"));
    // Two to three rounds of "a, then perhaps b". The children a a b a make three rounds: a, then
    // a b, then a. A fourth a finds the rounds used up, with just the last round's b still open. A
    // single a ends the children after round one, when either its b or the a of round two could
    // follow, hence "b oder a".
    const std::string repeated = schema(root(R"(<xs:sequence minOccurs="2" maxOccurs="3">
      <xs:element name="a"/><xs:element name="b" minOccurs="0"/></xs:sequence>)"));
    // A surplus child at the end has no expected names, as with c after a and b. The last row
    // shows that children which fit the structure also have their values checked, with the child's
    // own path in front of the message.
    expectCases({
        {"in order", kSequenceAB, "<tns:Root><a>x</a><b>1</b></tns:Root>", {}},
        {"first missing",
         kSequenceAB,
         "<tns:Root><b>1</b></tns:Root>",
         {"/Root: unerwartetes Element b, erwartet a"}},
        {"last missing", kSequenceAB, "<tns:Root><a>x</a></tns:Root>", {"/Root: Pflicht-Element fehlt: b"}},
        {"nothing at all", kSequenceAB, "<tns:Root/>", {"/Root: Pflicht-Element fehlt: a"}},
        {"one too many",
         kSequenceAB,
         "<tns:Root><a>x</a><b>1</b><c/></tns:Root>",
         {"/Root: unerwartetes Element c"}},
        {"within maxOccurs", bounded, "<tns:Root><a/><a/><b/></tns:Root>", {}},
        {"beyond maxOccurs",
         bounded,
         "<tns:Root><a/><a/><a/></tns:Root>",
         {"/Root: unerwartetes Element a, erwartet b"}},
        {"below minOccurs", atLeastTwo, "<tns:Root><a/></tns:Root>", {"/Root: Pflicht-Element fehlt: a"}},
        {"unbounded", atLeastTwo, "<tns:Root><a/><a/><a/><a/><a/></tns:Root>", {}},
        {"optional skipped", optionalFirst, "<tns:Root><b/></tns:Root>", {}},
        {"optional present", optionalFirst, "<tns:Root><a/><b/></tns:Root>", {}},
        {"repeated sequence", repeated, "<tns:Root><a/><a/><b/><a/></tns:Root>", {}},
        {"repeated sequence too often",
         repeated,
         "<tns:Root><a/><a/><a/><a/></tns:Root>",
         {"/Root: unerwartetes Element a, erwartet b"}},
        {"repeated sequence too rarely",
         repeated,
         "<tns:Root><a/></tns:Root>",
         {"/Root: Pflicht-Element fehlt: b oder a"}},
        {"values of matched children",
         kSequenceAB,
         "<tns:Root><a>x</a><b>one</b></tns:Root>",
         {"/Root/b: “one” isn't an integer (int)"}},
    });
}

// Choices are decided once, in schema order, and not revisited. The rows fix this simplification,
// so a matcher that backtracks would change expected results here.
TEST_F(SchemaValidatorTest, matchesChoicesGreedilyWithoutBacktracking) {
    // The first alternative can match without taking any child. It must not win over the second
    // while there is a b to take, yet it must still make an empty Root valid.
    const std::string emptyFirst = schema(root(R"(<xs:choice>
      <xs:sequence><xs:element name="x" minOccurs="0"/></xs:sequence><xs:element name="b"/></xs:choice>)"));
    // Each round chooses afresh, so a b b a is four rounds with a different alternative where
    // needed.
    const std::string repeated = schema(root(R"(<xs:choice maxOccurs="unbounded">
      <xs:element name="a"/><xs:element name="b"/></xs:choice>)"));
    // The first alternative takes "a"; the choice does not come back to try the second one.
    const std::string greedy = schema(root(R"(<xs:sequence><xs:choice>
      <xs:element name="a"/><xs:sequence><xs:element name="a"/><xs:element name="b"/></xs:sequence>
      </xs:choice><xs:element name="b"/></xs:sequence>)"));
    // For a b b the choice takes a, the following element takes the first b, and the second b is
    // left over. The second alternative plus the final b would have covered all three children,
    // but it is not tried again. When no alternative fits, the message lists the first elements of
    // both.
    expectCases({
        {"first alternative", kChoiceAB, "<tns:Root><a/></tns:Root>", {}},
        {"second alternative", kChoiceAB, "<tns:Root><b/></tns:Root>", {}},
        {"no alternative",
         kChoiceAB,
         "<tns:Root><c/></tns:Root>",
         {"/Root: unerwartetes Element c, erwartet a oder b"}},
        {"one alternative only",
         kChoiceAB,
         "<tns:Root><a/><b/></tns:Root>",
         {"/Root: unerwartetes Element b"}},
        {"empty choice", kChoiceAB, "<tns:Root/>", {"/Root: Pflicht-Element fehlt: a oder b"}},
        {"empty first alternative, element second", emptyFirst, "<tns:Root><b/></tns:Root>", {}},
        {"empty first alternative alone", emptyFirst, "<tns:Root/>", {}},
        {"repeated choice", repeated, "<tns:Root><a/><b/><b/><a/></tns:Root>", {}},
        {"greedy first alternative", greedy, "<tns:Root><a/><b/></tns:Root>", {}},
        {"no backtracking into the second alternative",
         greedy,
         "<tns:Root><a/><b/><b/></tns:Root>",
         {"/Root: unerwartetes Element b"}},
    });
}

// An all group keeps track of which members have been used, and the message lists those still
// open.
TEST_F(SchemaValidatorTest, matchesAllGroupsInAnyOrder) {
    // After a and d the unused members are b and c, so both are expected in place of d, the
    // optional one included. After a, b and a again just c is left. The second a is not accepted a
    // second time, as each member may occur once.
    expectCases({
        {"any order", kAllABc, "<tns:Root><b/><a/></tns:Root>", {}},
        {"with the optional member", kAllABc, "<tns:Root><c/><b/><a/></tns:Root>", {}},
        {"required member missing before a stranger",
         kAllABc,
         "<tns:Root><a/><d/></tns:Root>",
         {"/Root: unerwartetes Element d, erwartet b oder c"}},
        // Nothing was expected where matching stopped; the first child is named.
        {"required member missing at the end",
         kAllABc,
         "<tns:Root><a/></tns:Root>",
         {"/Root: unerwartetes Element a"}},
        {"member twice",
         kAllABc,
         "<tns:Root><a/><b/><a/></tns:Root>",
         {"/Root: unerwartetes Element a, erwartet c"}},
    });
}

// References are followed by qualified name, and a name with a namespace is shown in the messages
// as {urn:t}a, while one without is shown bare.
TEST_F(SchemaValidatorTest, followsGroupsAnyAndReferences) {
    // The reference leads nowhere. It takes no child and reports nothing, so the a behind it is
    // matched as if the group weren't there.
    const std::string unknownGroup = schema(root(R"(<xs:sequence><xs:group ref="tns:Nope"/>
      <xs:element name="a"/></xs:sequence>)"),
                                            R"(xmlns:tns="urn:t")");
    // The wildcard needs exactly one element after a. What that element contains is not looked at,
    // so an undeclared y inside it is fine.
    const std::string any = schema(root(R"(<xs:sequence><xs:element name="a"/>
      <xs:any processContents="lax" namespace="##any"/></xs:sequence>)"));
    // A reference stands for the global declaration, which belongs to the target namespace. The
    // child must therefore be written tns:Item, and its text is checked against the type given
    // there.
    const std::string reference =
        schema(R"(<xs:element name="Item" type="xs:int"/>)" +
                   root(R"(<xs:sequence><xs:element ref="tns:Item"/></xs:sequence>)"),
               R"(xmlns:tns="urn:t")");
    // elementFormDefault moves local elements into the target namespace, so the same child a is
    // wrong without the prefix.
    const std::string qualified = schema(root(R"(<xs:sequence><xs:element name="a"/></xs:sequence>)"),
                                         R"(elementFormDefault="qualified")");
    // The default is qualified, and b opts out with its own form attribute; a states the default
    // explicitly.
    const std::string formAttribute = schema(root(R"(<xs:sequence>
      <xs:element name="a" form="qualified"/><xs:element name="b" form="unqualified"/></xs:sequence>)"),
                                             R"(elementFormDefault="qualified")");
    // Elements of a group are reported under the element that uses the group: with a and c, the
    // open b of the group is expected at path /Root. In paths a qualified child appears by its
    // local name, so the value error of tns:Item is found at /Root/Item.
    expectCases({
        {"group", kGroup, "<tns:Root><a/><b/><c/></tns:Root>", {}},
        {"inside the group",
         kGroup,
         "<tns:Root><a/><c/></tns:Root>",
         {"/Root: unerwartetes Element c, erwartet b"}},
        {"unknown group matches nothing", unknownGroup, "<tns:Root><a/></tns:Root>", {}},
        {"any takes any element unchecked",
         any,
         "<tns:Root><a/><x:other xmlns:x='urn:x'><y/></x:other></tns:Root>",
         {}},
        // The failed sequence restarts the report at the first child; any names nothing.
        {"any needs an element", any, "<tns:Root><a/></tns:Root>", {"/Root: unerwartetes Element a"}},
        {"any in an empty element", any, "<tns:Root/>", {"/Root: Pflicht-Element fehlt: a"}},
        {"element reference", reference, "<tns:Root><tns:Item>5</tns:Item></tns:Root>", {}},
        {"element reference checks the global declaration",
         reference,
         "<tns:Root><tns:Item>five</tns:Item></tns:Root>",
         {"/Root/Item: “five” isn't an integer (int)"}},
        {"element reference in the wrong namespace",
         reference,
         "<tns:Root><Item>5</Item></tns:Root>",
         {"/Root: unerwartetes Element Item, erwartet {urn:t}Item"}},
        {"qualified local element", qualified, "<tns:Root><tns:a/></tns:Root>", {}},
        {"unqualified where qualified is needed",
         qualified,
         "<tns:Root><a/></tns:Root>",
         {"/Root: unerwartetes Element a, erwartet {urn:t}a"}},
        {"form overrides the default", formAttribute, "<tns:Root><tns:a/><b/></tns:Root>", {}},
    });
}

// The two kinds of derivation differ for particles but not for attributes: extension puts the
// base's particles before its own, restriction uses its own alone, and both take over the base's
// attributes.
TEST_F(SchemaValidatorTest, inheritsThroughExtensionButNotRestriction) {
    // Neither derived type declares id itself. The missing id on ext and the faulty id="x" on res
    // can therefore be reported only if Base's attributes are read. For res with a and b, the a is
    // unexpected because Base's a no longer counts.
    expectCases({
        {"extension: base particles first",
         kDerived,
         R"(<tns:Root><ext id="1"><a/><b/></ext></tns:Root>)",
         {}},
        {"extension: own particles required",
         kDerived,
         R"(<tns:Root><ext id="1"><a/></ext></tns:Root>)",
         {"/Root/ext: Pflicht-Element fehlt: b"}},
        {"extension: inherited attributes",
         kDerived,
         "<tns:Root><ext><a/><b/></ext></tns:Root>",
         {"/Root/ext: Pflicht-Attribut id fehlt"}},
        {"restriction: own particles only", kDerived, R"(<tns:Root><res id="2"><b/></res></tns:Root>)", {}},
        {"restriction: base particles gone",
         kDerived,
         R"(<tns:Root><res id="2"><a/><b/></res></tns:Root>)",
         {"/Root/res: unerwartetes Element a, erwartet b"}},
        {"restriction: inherited attribute values",
         kDerived,
         R"(<tns:Root><res id="x"><b/></res></tns:Root>)",
         {"/Root/res/@id: “x” isn't an integer (int)"}},
    });
}

// Text between child elements is an error unless the type is mixed, and child elements are an
// error where the type allows text alone.
TEST_F(SchemaValidatorTest, checksTextOfElementAndMixedContent) {
    // The second argument of root() supplies attributes of the complex type, here mixed="true".
    const std::string mixed =
        schema(root(R"(<xs:sequence><xs:element name="a"/></xs:sequence>)", R"(mixed="true")"));
    // Mixed content can be declared on complexContent as well as on the type, so both places need
    // a case.
    const std::string mixedContent = schema(root(R"(<xs:complexContent mixed="true"><xs:restriction
      base="xs:anyType"><xs:sequence><xs:element name="a"/></xs:sequence></xs:restriction></xs:complexContent>)"));
    // Longer than the 40 characters a message shows, so that the cut becomes visible.
    const std::string longText(60, 'w');
    // In the second row 30 letters stand before a and 30 in a CDATA section after it. The pieces
    // are joined without a separator, the leading blank is dropped, and the message shows 40
    // letters: all of the first piece and ten of the second. White space used for indentation
    // doesn't count as text.
    expectCases({
        {"text between elements",
         kSequenceAB,
         "<tns:Root>hello<a>x</a><b>1</b></tns:Root>",
         {"/Root: text isn't allowed here (“hello”)"}},
        {"texts joined and cut to 40",
         kSequenceAB,
         "<tns:Root> " + longText.substr(0, 30) + "<a>x</a><![CDATA[" + longText.substr(0, 30) +
             "]]><b>1</b></tns:Root>",
         {"/Root: text isn't allowed here (“" + longText.substr(0, 40) + "”)"}},
        {"white space is no text", kSequenceAB, "<tns:Root>\n  <a>x</a>\n  <b>1</b>\n</tns:Root>", {}},
        {"mixed type", mixed, "<tns:Root>hello<a/>world</tns:Root>", {}},
        {"mixed complex content", mixedContent, "<tns:Root>hello<a/></tns:Root>", {}},
        {"element in a text-only element",
         kSequenceAB,
         "<tns:Root><a><x:c xmlns:x='urn:x'/></a><b>1</b></tns:Root>",
         {"/Root/a: only text allowed, found element {urn:x}c"}},
    });
}

// Attributes are compared by namespace and name. Missing required ones are reported before unknown
// ones, and faulty values carry the path of the element followed by /@ and the local name.
TEST_F(SchemaValidatorTest, checksAttributes) {
    // The element open reaches the attribute inner and the wildcard through two steps, Outer and
    // then Inner, so nested attribute groups must be followed. The element plain collects the
    // different ways to declare an attribute: built-in type, inline type, prohibited, qualified
    // and by reference.
    const std::string declared = schema(R"(
    <xs:attribute name="code" type="xs:int"/>
    <xs:attributeGroup name="Inner"><xs:attribute name="inner" type="xs:boolean"/><xs:anyAttribute/>
    </xs:attributeGroup>
    <xs:attributeGroup name="Common"><xs:attribute name="id" type="xs:int" use="required"/>
    </xs:attributeGroup>
    <xs:attributeGroup name="Outer"><xs:attributeGroup ref="tns:Inner"/></xs:attributeGroup>
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="plain" minOccurs="0"><xs:complexType>
        <xs:attribute name="count" type="xs:int"/>
        <xs:attribute name="kind"><xs:simpleType><xs:restriction base="xs:string">
          <xs:enumeration value="a"/><xs:enumeration value="b"/></xs:restriction></xs:simpleType></xs:attribute>
        <xs:attribute name="gone" type="xs:string" use="prohibited"/>
        <xs:attribute name="q" type="xs:string" form="qualified"/>
        <xs:attribute ref="tns:code"/>
      </xs:complexType></xs:element>
      <xs:element name="grouped" minOccurs="0"><xs:complexType><xs:attributeGroup ref="tns:Common"/>
      </xs:complexType></xs:element>
      <xs:element name="open" minOccurs="0"><xs:complexType><xs:attributeGroup ref="tns:Outer"/>
      </xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>)",
                                        R"(xmlns:tns="urn:t")");
    // With attributeFormDefault the local attribute id lives in urn:t, although it is declared
    // without a prefix.
    const std::string qualifiedDefault =
        schema(root(R"(<xs:attribute name="id" type="xs:string" use="required"/>)"),
               R"(attributeFormDefault="qualified")");
    // A prohibited attribute is reported like one that was never declared. A wildcard lets
    // undeclared attributes pass but does not switch off the check of declared ones: inner="maybe"
    // still fails as a boolean. With the qualified default, a plain id causes two errors, since
    // {urn:t}id is missing and id is unknown. Attributes in the xsi and xml namespaces need no
    // declaration.
    expectCases({
        {"declared and valid",
         declared,
         R"(<tns:Root><plain count="3" kind="a" tns:q="x" tns:code="7"/><grouped id="1"/></tns:Root>)",
         {}},
        {"unknown attribute",
         declared,
         R"(<tns:Root><plain other="1"/></tns:Root>)",
         {"/Root/plain: unbekanntes Attribut other"}},
        {"typed value",
         declared,
         R"(<tns:Root><plain count="many"/></tns:Root>)",
         {"/Root/plain/@count: “many” isn't an integer (int)"}},
        {"inline simple type",
         declared,
         R"(<tns:Root><plain kind="c"/></tns:Root>)",
         {"/Root/plain/@kind: “c” isn't allowed (a, b)"}},
        {"prohibited attribute",
         declared,
         R"(<tns:Root><plain gone="x"/></tns:Root>)",
         {"/Root/plain: unbekanntes Attribut gone"}},
        {"qualified attribute without prefix",
         declared,
         R"(<tns:Root><plain q="x"/></tns:Root>)",
         {"/Root/plain: unbekanntes Attribut q"}},
        {"reference to a global attribute",
         declared,
         R"(<tns:Root><plain tns:code="x"/></tns:Root>)",
         {"/Root/plain/@code: “x” isn't an integer (int)"}},
        {"required attribute from a group",
         declared,
         "<tns:Root><grouped/></tns:Root>",
         {"/Root/grouped: Pflicht-Attribut id fehlt"}},
        {"nested groups with anyAttribute",
         declared,
         R"(<tns:Root><open inner="true" anything="1"/></tns:Root>)",
         {}},
        {"nested group values",
         declared,
         R"(<tns:Root><open inner="maybe"/></tns:Root>)",
         {"/Root/open/@inner: “maybe” is not a boolean (true/false)"}},
        {"schema instance and xml attributes are skipped",
         declared,
         R"(<tns:Root xsi:schemaLocation="urn:t t.xsd" xml:lang="de"><plain xml:space="preserve"/></tns:Root>)",
         {}},
        {"attributeFormDefault qualifies",
         qualifiedDefault,
         R"(<tns:Root id="1"/>)",
         {"/Root: Pflicht-Attribut {urn:t}id fehlt", "/Root: unbekanntes Attribut id"}},
        {"attributeFormDefault satisfied", qualifiedDefault, R"(<tns:Root tns:id="1"/>)", {}},
    });
}

// Both attributes change which rules apply to an element: nil replaces the content check, and type
// replaces the declared type.
TEST_F(SchemaValidatorTest, honoursXsiNilAndXsiType) {
    // The elements n and m differ just in nillable, so the pair shows that the permission comes
    // from the declaration and not from the type.
    const std::string schemas = schema(R"(
    <xs:complexType name="Base"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>
    <xs:complexType name="Derived"><xs:complexContent><xs:extension base="tns:Base">
      <xs:sequence><xs:element name="b"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="n" type="xs:int" nillable="true" minOccurs="0"/>
      <xs:element name="m" type="xs:int" minOccurs="0"/>
      <xs:element name="item" type="tns:Base" minOccurs="0"/>
    </xs:sequence></xs:complexType></xs:element>)",
                                       R"(xmlns:tns="urn:t")");
    // An empty n would fail as an int, so accepting it shows that nil skips the value check; with
    // nil="false" the value is checked as usual. The type named in xsi:type takes the place of the
    // declared one, here even a built-in in place of Base, and its prefix is resolved where the
    // attribute stands, as the xmlns:xs on item itself shows. An unknown type is an error even
    // though the element is empty.
    expectCases({
        {"nil on a nillable element", schemas, R"(<tns:Root><n xsi:nil="true"/></tns:Root>)", {}},
        {"nil with white space only", schemas, "<tns:Root><n xsi:nil=\"true\">  </n></tns:Root>", {}},
        {"nil with content",
         schemas,
         R"(<tns:Root><n xsi:nil="true">5</n></tns:Root>)",
         {"/Root/n: with xsi:nil the element must be empty"}},
        {"nil with an element",
         schemas,
         R"(<tns:Root><n xsi:nil="true"><x/></n></tns:Root>)",
         {"/Root/n: with xsi:nil the element must be empty"}},
        {"nil where not nillable",
         schemas,
         R"(<tns:Root><m xsi:nil="true"/></tns:Root>)",
         {"/Root/m: xsi:nil isn't allowed here"}},
        {"nil false is an ordinary value",
         schemas,
         R"(<tns:Root><n xsi:nil="false">x</n></tns:Root>)",
         {"/Root/n: “x” isn't an integer (int)"}},
        {"declared type", schemas, "<tns:Root><item><a/></item></tns:Root>", {}},
        {"declared type rejects the derived content",
         schemas,
         "<tns:Root><item><a/><b/></item></tns:Root>",
         {"/Root/item: unerwartetes Element b"}},
        {"xsi:type selects the derived type",
         schemas,
         R"(<tns:Root><item xsi:type="tns:Derived"><a/><b/></item></tns:Root>)",
         {}},
        {"xsi:type of the derived type needs its content",
         schemas,
         R"(<tns:Root><item xsi:type="tns:Derived"><a/></item></tns:Root>)",
         {"/Root/item: Pflicht-Element fehlt: b"}},
        {"xsi:type with a built-in",
         schemas,
         R"(<tns:Root><item xmlns:xs="http://www.w3.org/2001/XMLSchema" xsi:type="xs:int">x</item></tns:Root>)",
         {"/Root/item: “x” isn't an integer (int)"}},
        {"unknown xsi:type",
         schemas,
         R"(<tns:Root><item xsi:type="tns:Nope"/></tns:Root>)",
         {"/Root/item: type {urn:t}Nope isn't defined in the schema"}},
    });
}

// Lists and unions delegate to the types of their items and members, and a restriction checks its
// base type before its own facets.
TEST_F(SchemaValidatorTest, checksSimpleTypes) {
    // ABD narrows ABCD by leaving out c, which is how the test sees that the derived enumeration
    // applies and not just the base's. Euro adds nothing to Money, so its text type and its
    // required attribute can come only from there.
    const std::string schemas = schema(R"(
    <xs:simpleType name="Ints"><xs:list itemType="xs:int"/></xs:simpleType>
    <xs:simpleType name="Colours"><xs:list><xs:simpleType><xs:restriction base="xs:string">
      <xs:enumeration value="red"/><xs:enumeration value="blue"/></xs:restriction></xs:simpleType></xs:list>
    </xs:simpleType>
    <xs:simpleType name="IntOrDate"><xs:union memberTypes="xs:int xs:date"/></xs:simpleType>
    <xs:simpleType name="InlineUnion"><xs:union><xs:simpleType><xs:restriction base="xs:string">
      <xs:enumeration value="none"/></xs:restriction></xs:simpleType>
      <xs:simpleType><xs:restriction base="xs:decimal"/></xs:simpleType></xs:union></xs:simpleType>
    <xs:simpleType name="EmptyUnion"><xs:union/></xs:simpleType>
    <xs:simpleType name="ABCD"><xs:restriction base="xs:string"><xs:enumeration value="a"/>
      <xs:enumeration value="b"/><xs:enumeration value="c"/><xs:enumeration value="d"/></xs:restriction>
    </xs:simpleType>
    <xs:simpleType name="ABD"><xs:restriction base="tns:ABCD"><xs:enumeration value="a"/>
      <xs:enumeration value="b"/><xs:enumeration value="d"/></xs:restriction></xs:simpleType>
    <xs:simpleType name="Small"><xs:restriction base="xs:int"><xs:maxInclusive value="10"/></xs:restriction>
    </xs:simpleType>
    <xs:complexType name="Money"><xs:simpleContent><xs:extension base="xs:decimal">
      <xs:attribute name="currency" type="xs:string" use="required"/></xs:extension></xs:simpleContent>
    </xs:complexType>
    <xs:complexType name="Euro"><xs:simpleContent><xs:restriction base="tns:Money"/></xs:simpleContent>
    </xs:complexType>
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="ints" type="tns:Ints" minOccurs="0"/>
      <xs:element name="colours" type="tns:Colours" minOccurs="0"/>
      <xs:element name="either" type="tns:IntOrDate" minOccurs="0"/>
      <xs:element name="inline" type="tns:InlineUnion" minOccurs="0"/>
      <xs:element name="never" type="tns:EmptyUnion" minOccurs="0"/>
      <xs:element name="abd" type="tns:ABD" minOccurs="0"/>
      <xs:element name="small" type="tns:Small" minOccurs="0"/>
      <xs:element name="local" minOccurs="0"><xs:simpleType><xs:restriction base="xs:token">
        <xs:maxLength value="3"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="price" type="tns:Money" minOccurs="0"/>
      <xs:element name="euro" type="tns:Euro" minOccurs="0"/>
      <xs:element name="undefined" type="tns:Nope" minOccurs="0"/>
    </xs:sequence></xs:complexType></xs:element>)",
                                       R"(xmlns:tns="urn:t")");
    // A list is split at white space, so " 1 2\n 3 " has three items, and each bad item gets its
    // own message under the same path. A union gives one message however many members refuse the
    // value, and without members it refuses every value. For small, x fails as an int and no
    // complaint about the maximum follows, while 11 passes as an int and then exceeds 10. The
    // token in local is trimmed to abcd before its four characters are counted.
    expectCases({
        {"list", schemas, "<tns:Root><ints> 1 2\n 3 </ints></tns:Root>", {}},
        {"list item",
         schemas,
         "<tns:Root><ints>1 x 3 y</ints></tns:Root>",
         {"/Root/ints: “x” isn't an integer (int)", "/Root/ints: “y” isn't an integer (int)"}},
        {"inline list item type",
         schemas,
         "<tns:Root><colours>red green</colours></tns:Root>",
         {"/Root/colours: “green” isn't allowed (red, blue)"}},
        {"union member", schemas, "<tns:Root><either>2024-05-01</either></tns:Root>", {}},
        {"union without a fitting member",
         schemas,
         "<tns:Root><either>soon</either></tns:Root>",
         {"/Root/either: “soon” matches no type of the union"}},
        {"inline union members", schemas, "<tns:Root><inline>none</inline></tns:Root>", {}},
        {"inline union members rejecting",
         schemas,
         "<tns:Root><inline>some</inline></tns:Root>",
         {"/Root/inline: “some” matches no type of the union"}},
        {"union without members",
         schemas,
         "<tns:Root><never>x</never></tns:Root>",
         {"/Root/never: “x” matches no type of the union"}},
        {"restriction of a restriction",
         schemas,
         "<tns:Root><abd>c</abd></tns:Root>",
         {"/Root/abd: “c” isn't allowed (a, b, d)"}},
        {"base type first",
         schemas,
         "<tns:Root><small>x</small></tns:Root>",
         {"/Root/small: “x” isn't an integer (int)"}},
        {"then the facets",
         schemas,
         "<tns:Root><small>11</small></tns:Root>",
         {"/Root/small: 11 is greater than 10"}},
        {"inline simple type",
         schemas,
         "<tns:Root><local> abcd </local></tns:Root>",
         {"/Root/local: at most 3 characters allowed (“abcd…”)"}},
        {"simple content", schemas, R"(<tns:Root><price currency="EUR">12.50</price></tns:Root>)", {}},
        {"simple content value",
         schemas,
         R"(<tns:Root><price currency="EUR">12,50</price></tns:Root>)",
         {"/Root/price: “12,50” is not a valid value for decimal"}},
        {"simple content attributes",
         schemas,
         "<tns:Root><price>1</price></tns:Root>",
         {"/Root/price: Pflicht-Attribut currency fehlt"}},
        {"simple content has no elements",
         schemas,
         R"(<tns:Root><price currency="EUR"><x/></price></tns:Root>)",
         {"/Root/price: only text allowed, found element x"}},
        {"inherited simple content",
         schemas,
         R"(<tns:Root><euro currency="EUR">x</euro></tns:Root>)",
         {"/Root/euro: “x” is not a valid value for decimal"}},
        {"undefined type",
         schemas,
         "<tns:Root><undefined/></tns:Root>",
         {"/Root/undefined: type {urn:t}Nope isn't defined in the schema"}},
    });
}

// Each element of the schema carries one kind of facet, or two that belong together, so a message
// can be traced to a single rule.
TEST_F(SchemaValidatorTest, checksFacets) {
    // Ten values are two more than an error message lists, which brings out the shortened form.
    std::string tenValues;
    for (int i = 0; i < 10; ++i) tenValues += "<xs:enumeration value=\"v" + std::to_string(i) + "\"/>";
    // The range elements have the base xs:decimal and words has xs:string, to show how range
    // facets treat text that is not a number. The elements spaced and token have the same
    // enumeration and differ in their base type alone.
    const std::string schemas = schema(R"(
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="ten" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">)" +
                                       tenValues + R"(</xs:restriction></xs:simpleType></xs:element>
      <xs:element name="sku" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:pattern value="\d{3}-[A-Z]{2}"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="either" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:pattern value="[a-z]+"/><xs:pattern value="\d+"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="broken" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:pattern value="(unclosed"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="three" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:length value="3"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="min" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:minLength value="3"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="max" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:maxLength value="3"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="range" minOccurs="0"><xs:simpleType><xs:restriction base="xs:decimal">
        <xs:minInclusive value="5"/><xs:maxInclusive value="10.5"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="open" minOccurs="0"><xs:simpleType><xs:restriction base="xs:decimal">
        <xs:minExclusive value="5"/><xs:maxExclusive value="1e1"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="words" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:minInclusive value="5"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="spaced" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:enumeration value="a"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="token" minOccurs="0"><xs:simpleType><xs:restriction base="xs:token">
        <xs:enumeration value="a"/></xs:restriction></xs:simpleType></xs:element>
    </xs:sequence></xs:complexType></xs:element>)");
    // Ten more than the 30 characters a maxLength message shows.
    const std::string forty(40, 'x');
    // The value v9 is accepted although the message would stop at v7, since the limit of eight
    // concerns the text alone. Limits are compared as numbers but printed as written: 10 is
    // refused because 1e1 is also 10, and the message says 1e1. Several patterns are alternatives,
    // so 42 needs to fit one of them. The ellipsis after a maxLength value is fixed text and
    // follows abcdef too, which was not cut. The umlauts take two bytes each in UTF-8 but count as
    // three characters.
    expectCases({
        {"enumeration lists eight",
         schemas,
         "<tns:Root><ten>z</ten></tns:Root>",
         {"/Root/ten: “z” isn't allowed (v0, v1, v2, v3, v4, v5, v6, v7, …)"}},
        {"enumeration member", schemas, "<tns:Root><ten>v9</ten></tns:Root>", {}},
        {"pattern", schemas, "<tns:Root><sku>872-AA</sku></tns:Root>", {}},
        {"pattern mismatch",
         schemas,
         "<tns:Root><sku>87-AA</sku></tns:Root>",
         {"/Root/sku: “87-AA” doesn't match the pattern \\d{3}-[A-Z]{2}"}},
        {"pattern is anchored",
         schemas,
         "<tns:Root><sku>x872-AAx</sku></tns:Root>",
         {"/Root/sku: “x872-AAx” doesn't match the pattern \\d{3}-[A-Z]{2}"}},
        {"any of several patterns", schemas, "<tns:Root><either>42</either></tns:Root>", {}},
        {"none of several patterns",
         schemas,
         "<tns:Root><either>4a</either></tns:Root>",
         {"/Root/either: “4a” doesn't match the pattern [a-z]+ | \\d+"}},
        {"a broken pattern matches", schemas, "<tns:Root><broken>anything</broken></tns:Root>", {}},
        {"length in code points", schemas, "<tns:Root><three>äöü</three></tns:Root>", {}},
        {"length",
         schemas,
         "<tns:Root><three>ab</three></tns:Root>",
         {"/Root/three: length must be exactly 3"}},
        {"minLength",
         schemas,
         "<tns:Root><min>ab</min></tns:Root>",
         {"/Root/min: mindestens 3 Zeichen erforderlich"}},
        {"maxLength shows the whole short text",
         schemas,
         "<tns:Root><max>abcdef</max></tns:Root>",
         {"/Root/max: at most 3 characters allowed (“abcdef…”)"}},
        {"maxLength cuts after 30",
         schemas,
         "<tns:Root><max>" + forty + "</max></tns:Root>",
         {"/Root/max: at most 3 characters allowed (“" + forty.substr(0, 30) + "…”)"}},
        {"minInclusive",
         schemas,
         "<tns:Root><range>4.99</range></tns:Root>",
         {"/Root/range: 4.99 is less than 5"}},
        {"maxInclusive",
         schemas,
         "<tns:Root><range>10.6</range></tns:Root>",
         {"/Root/range: 10.6 is greater than 10.5"}},
        {"inclusive bounds", schemas, "<tns:Root><range>5</range></tns:Root>", {}},
        {"minExclusive",
         schemas,
         "<tns:Root><open>5</open></tns:Root>",
         {"/Root/open: 5 must be greater than 5"}},
        {"maxExclusive",
         schemas,
         "<tns:Root><open>10</open></tns:Root>",
         {"/Root/open: 10 must be less than 1e1"}},
        {"range facets need numbers", schemas, "<tns:Root><words>abc</words></tns:Root>", {}},
        {"string values are not trimmed",
         schemas,
         "<tns:Root><spaced> a </spaced></tns:Root>",
         {"/Root/spaced: “ a ” isn't allowed (a)"}},
        {"other values are", schemas, "<tns:Root><token> a </token></tns:Root>", {}},
    });
}

// Calls facetErrors without a schema or an element: it gets the text, the restriction node, the
// name of the built-in type and the path to put in front.
TEST_F(SchemaValidatorTest, facetErrorsReadsTheRestrictionDirectly) {
    // The enumeration admits 200, while the pattern allows one digit and the bound excludes it, so
    // a single value can break two facets at once.
    const auto document =
        parseXml(R"(<xs:restriction xmlns:xs="http://www.w3.org/2001/XMLSchema" base="xs:int">
        <xs:maxExclusive value="100"/><xs:enumeration value="1"/><xs:enumeration value="200"/>
        <xs:pattern value="\d"/></xs:restriction>)");
    ASSERT_TRUE(document);
    // The blanks are removed because int is not a string type. The value 200 is in the
    // enumeration, has three digits where one is allowed, and is not below 100. The pattern error
    // comes before the range error although maxExclusive is written first, so the order is not
    // that of the schema.
    EXPECT_EQ(facetErrors(" 200 ", document->root(), "int", "/a/b"),
              (Errors{"/a/b: “200” doesn't match the pattern \\d", "/a/b: 200 must be less than 100"}));
    // The value 1 is listed, has one digit and is below 100, so it passes all the facets.
    EXPECT_EQ(facetErrors("1", document->root(), "int", "/a/b"), Errors{});
    // The value 3 satisfies the pattern and the bound and fails at the enumeration alone.
    EXPECT_EQ(facetErrors("3", document->root(), "int", "/a"), Errors{"/a: “3” isn't allowed (1, 200)"});
}

// A long list with the same mistake in every entry would flood the result, so collecting stops at
// a fixed number of messages and a last line says so.
TEST_F(SchemaValidatorTest, stopsAfterFiftyErrors) {
    const std::string schemas = schema(
        root(R"(<xs:sequence><xs:element name="a" type="xs:int" maxOccurs="unbounded"/></xs:sequence>)"));
    std::string body = "<tns:Root>";
    // Sixty faulty values, ten beyond the limit.
    for (int i = 0; i < 60; ++i) body += "<a>x</a>";
    body += "</tns:Root>";
    const Errors errors = validateBody(schemas, body);
    // Fifty messages plus the closing line. ASSERT is needed because the indexes below would run
    // past the end of a shorter vector.
    ASSERT_EQ(errors.size(), 51u);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(errors[i], "/Root/a: “x” isn't an integer (int)");
    EXPECT_EQ(errors[50], "… further errors omitted");

    // The limit belongs to the validator's error() itself, so it can be tested without schemas or
    // a document.
    const SchemaSet noSchemas;
    SchemaValidator validator(noSchemas);
    // Calls 0 to 49 are kept, call 50 adds the closing line, and calls 51 to 54 leave no trace.
    for (int i = 0; i < 55; ++i) validator.error("e" + std::to_string(i));
    EXPECT_EQ(validator.errors().size(), 51u);
    EXPECT_EQ(validator.errors()[49], "e49");
    EXPECT_EQ(validator.errors()[50], "… further errors omitted");
    // After the closing line the validator reports itself full.
    EXPECT_TRUE(validator.full());
}

// Definitions that refer to themselves must neither recurse without end nor multiply the work with
// each level. The test has no time limit of its own: a lost guard shows up as a hang or a stack
// overflow.
TEST_F(SchemaValidatorTest, endsOnCircularDefinitions) {
    std::string many;
    // Enough children that recursing once for each of them, or trying every split between nested
    // groups, would not end well.
    for (int i = 0; i < 100000; ++i) many += "<a/>";
    // Loop may contain itself up to three times, so unguarded attempts could triple at each level.
    // Chain adds one level per element, and Twice demands itself twice without holding an element
    // of its own. A and B extend each other, G1 and G2 include each other, and Self restricts
    // itself.
    const std::string schemas = schema(R"(
    <xs:group name="Loop"><xs:sequence><xs:element name="a" minOccurs="0"/>
      <xs:group ref="tns:Loop" minOccurs="0" maxOccurs="3"/></xs:sequence></xs:group>
    <xs:group name="Chain"><xs:sequence><xs:element name="a"/>
      <xs:group ref="tns:Chain" minOccurs="0"/></xs:sequence></xs:group>
    <xs:group name="Twice"><xs:sequence><xs:group ref="tns:Twice" minOccurs="2"/></xs:sequence></xs:group>
    <xs:complexType name="A"><xs:complexContent><xs:extension base="tns:B">
      <xs:sequence><xs:element name="a"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
    <xs:complexType name="B"><xs:complexContent><xs:extension base="tns:A">
      <xs:sequence><xs:element name="b"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
    <xs:attributeGroup name="G1"><xs:attribute name="one"/><xs:attributeGroup ref="tns:G2"/></xs:attributeGroup>
    <xs:attributeGroup name="G2"><xs:attribute name="two"/><xs:attributeGroup ref="tns:G1"/></xs:attributeGroup>
    <xs:simpleType name="Self"><xs:restriction base="tns:Self"><xs:maxLength value="2"/></xs:restriction>
    </xs:simpleType>
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="loop" minOccurs="0"><xs:complexType><xs:group ref="tns:Loop"/></xs:complexType></xs:element>
      <xs:element name="chain" minOccurs="0"><xs:complexType><xs:group ref="tns:Chain"/></xs:complexType>
      </xs:element>
      <xs:element name="twice" minOccurs="0"><xs:complexType><xs:group ref="tns:Twice"/></xs:complexType>
      </xs:element>
      <xs:element name="derived" type="tns:A" minOccurs="0"/>
      <xs:element name="attributes" minOccurs="0"><xs:complexType><xs:attributeGroup ref="tns:G1"/>
      </xs:complexType></xs:element>
      <xs:element name="self" type="tns:Self" minOccurs="0"/>
    </xs:sequence></xs:complexType></xs:element>)",
                                       R"(xmlns:tns="urn:t")");
    // Twice can't be satisfied by finite content, and as it never reaches an element, the message
    // has no name to give. Twelve levels of Loop have room for (3^12 - 1) / 2 = 265720 elements,
    // so 100000 fit within the nesting limit, whereas Chain holds just one a per level. Self still
    // applies its own maxLength once: abc has three characters and two are allowed.
    expectCases({
        {"group inside itself", schemas, "<tns:Root><loop><a/></loop></tns:Root>", {}},
        {"group inside itself, twice",
         schemas,
         "<tns:Root><twice/></tns:Root>",
         {"/Root/twice: Pflicht-Element fehlt"}},
        {"group inside itself over many children",
         schemas,
         "<tns:Root><loop>" + many + "</loop></tns:Root>",
         {}},
        // Each round nests one group deeper; the nesting stops at 256 open groups.
        {"group chain over many children",
         schemas,
         "<tns:Root><chain>" + many + "</chain></tns:Root>",
         {"/Root/chain: unerwartetes Element a"}},
        // A's base B comes back to A, which contributes nothing there: B's particles, then A's.
        {"types deriving from each other", schemas, "<tns:Root><derived><b/><a/></derived></tns:Root>", {}},
        {"attribute groups inside each other",
         schemas,
         R"(<tns:Root><attributes one="1" two="2"/></tns:Root>)",
         {}},
        {"simple type restricting itself",
         schemas,
         "<tns:Root><self>abc</self></tns:Root>",
         {"/Root/self: at most 2 characters allowed (“abc…”)"}},
    });
}

// ---- envelope, version and parts ----------------------------------------------------------------

const std::string kRootSchema =
    schema(root(R"(<xs:sequence><xs:element name="a" type="xs:int" minOccurs="0"/></xs:sequence>)") +
           R"(<xs:element name="Other" type="xs:string"/>)");

// The checks run from the outside in, and a failure of form, envelope, version or body presence
// ends the run with that single message.
TEST_F(SchemaValidatorTest, checksTheEnvelopeFirst) {
    // No parts are set, and the expected errors show what Service then stands for: an operation
    // whose body holds one element tns:Root.
    Service service;
    service.schemas = kRootSchema;
    const std::string valid = "<tns:Root><a>1</a></tns:Root>";
    const std::string invalid = "<tns:Root><a>x</a></tns:Root>";
    // The version is that of the interface under test. The version of the response itself is
    // settled by the envelope's namespace.
    struct Case {
        const char* name;
        std::string response;
        std::string version;
        Errors errors;
    };
    // The invalid body in a 1.2 envelope yields the version message alone, so the body isn't
    // examined after a mismatch. An Envelope element without the SOAP namespace is no envelope. A
    // body that starts with a Fault is accepted without comparing it to the parts, even with
    // tns:Other behind it. One part takes up one element, so the second Root is surplus, and the
    // undeclared header entry causes no message.
    const Case cases[] = {
        {"valid", envelope(valid), "1.1", {}},
        {"invalid", envelope(invalid), "1.1", {"/Root/a: “x” isn't an integer (int)"}},
        {"not XML", "<soapenv:Envelope>", "1.1", {"The response isn't well-formed XML"}},
        {"not XML at all", "HTTP 500", "1.1", {"The response isn't well-formed XML"}},
        {"no envelope", R"(<x:Order xmlns:x="urn:x"/>)", "1.1", {"No SOAP envelope but <x:Order>"}},
        {"no envelope, no prefix", "<Envelope/>", "1.1", {"No SOAP envelope but <Envelope>"}},
        {"SOAP 1.2 for a SOAP 1.1 interface",
         envelope(invalid, "1.2"),
         "1.1",
         {"SOAP version doesn't match: expected SOAP 1.1"}},
        {"SOAP 1.1 for a SOAP 1.2 interface",
         envelope(valid, "1.1"),
         "1.2",
         {"SOAP version doesn't match: expected SOAP 1.2"}},
        {"SOAP 1.2", envelope(invalid, "1.2"), "1.2", {"/Root/a: “x” isn't an integer (int)"}},
        {"no body",
         R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Header/></e:Envelope>)",
         "1.1",
         {"The envelope contains no body"}},
        {"a fault is valid here",
         envelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode></soapenv:Fault><tns:Other/>"),
         "1.1",
         {}},
        {"empty body", envelope(""), "1.1", {"/Body: Element {urn:t}Root fehlt"}},
        {"another element",
         envelope("<tns:Other>x</tns:Other>"),
         "1.1",
         {"/Body: expected {urn:t}Root, found {urn:t}Other"}},
        {"the element twice", envelope(valid + valid), "1.1", {"/Body: unerwartetes Element {urn:t}Root"}},
        {"headers are not checked",
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:tns=\"urn:t\">"
         "<soapenv:Header><tns:Nonsense/></soapenv:Header><soapenv:Body>" +
             valid + "</soapenv:Body></soapenv:Envelope>",
         "1.1",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(service, c.response, c.version), c.errors);
    }
}

// In document style the message parts are paired with the children of the body by position, and
// elements left over after the last part are reported one by one.
TEST_F(SchemaValidatorTest, checksDocumentParts) {
    struct Case {
        const char* name;
        std::string parts;
        std::string body;
        Errors errors;
    };
    // In the third case Missing stands first and takes the place of the single body element. Its
    // error is that the schema lacks it, and nothing is left for Root, which is reported as
    // missing although the body contains one. A part with a type instead of an element is passed
    // over and uses up no child. The attribute xmlns='' puts x into no namespace, so it is printed
    // without braces.
    const Case cases[] = {
        {"two parts",
         R"(<part name="p" element="tns:Root"/><part name="q" element="tns:Other"/>)",
         "<tns:Root/><tns:Other/>",
         {}},
        {"second part missing",
         R"(<part name="p" element="tns:Root"/><part name="q" element="tns:Other"/>)",
         "<tns:Root/>",
         {"/Body: Element {urn:t}Other fehlt"}},
        {"undeclared element",
         R"(<part name="p" element="tns:Missing"/><part name="q" element="tns:Root"/>)",
         "<tns:Root/>",
         {"Element {urn:t}Missing isn't defined in the schema", "/Body: Element {urn:t}Root fehlt"}},
        {"type parts are skipped",
         R"(<part name="t" type="xs:int"/><part name="p" element="tns:Root"/>)",
         "<tns:Root/>",
         {}},
        {"extra elements",
         R"(<part name="p" element="tns:Root"/>)",
         "<tns:Root/><tns:Other/><x xmlns=''/>",
         {"/Body: unerwartetes Element {urn:t}Other", "/Body: unerwartetes Element x"}},
        {"no parts", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service;
        service.schemas = kRootSchema;
        // Assigned in every case, also when it is empty: the last row needs an operation that has
        // an output but no parts.
        service.outParts = c.parts;
        EXPECT_EQ(validate(service, envelope(c.body)), c.errors);
    }
}

// In rpc style the body holds one wrapper element named after the operation plus "Response", and
// the parts are its children.
TEST_F(SchemaValidatorTest, checksRpcParts) {
    struct Case {
        const char* name;
        std::string bodyAttributes;
        std::string body;
        Errors errors;
    };
    // One part with a type and one with an element, because just the first kind has its content
    // checked here.
    const std::string parts = R"(<part name="count" type="xs:int"/><part name="item" element="tns:Root"/>)";
    // The wrapper's namespace comes from the namespace attribute of soap:body if there is one,
    // otherwise it is urn:svc. Parts are found by local name in any order and any namespace, and
    // an unknown child such as extra is ignored. A wrong wrapper is reported, but its parts are
    // still checked, under the wrapper's actual name. The text "anything" in item passes although
    // tns:Root has element content.
    const Case cases[] = {
        {"wrapper in the WSDL's namespace",
         "",
         R"(<r:OpResponse xmlns:r="urn:svc"><count>3</count><item>anything</item></r:OpResponse>)",
         {}},
        {"wrapper in the body's namespace",
         R"(namespace="urn:rpc")",
         R"(<r:OpResponse xmlns:r="urn:rpc"><extra/><item/><count>3</count></r:OpResponse>)",
         {}},
        {"wrong wrapper, parts still checked",
         "",
         R"(<r:OpResult xmlns:r="urn:svc"><count>x</count><item/></r:OpResult>)",
         {"/Body: expected {urn:svc}OpResponse, found {urn:svc}OpResult",
          "/OpResult/count: “x” isn't an integer (int)"}},
        {"wrapper without namespace",
         "",
         R"(<OpResponse><count>3</count><item/></OpResponse>)",
         {"/Body: expected {urn:svc}OpResponse, found OpResponse"}},
        {"missing parts",
         "",
         R"(<r:OpResponse xmlns:r="urn:svc"/>)",
         {"/OpResponse/count: Part fehlt", "/OpResponse/item: Part fehlt"}},
        {"parts in any namespace",
         "",
         R"(<r:OpResponse xmlns:r="urn:svc"><r:count>1</r:count><r:item/></r:OpResponse>)",
         {}},
        {"further body elements",
         "",
         R"(<r:OpResponse xmlns:r="urn:svc"><count>1</count><item/></r:OpResponse><r:More xmlns:r="urn:svc"/>)",
         {"/Body: unerwartetes Element {urn:svc}More"}},
        {"empty body", "", "", {"Body is empty, expected <OpResponse>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service;
        service.schemas = kRootSchema;
        // The style is set in each round because a fresh Service is created for every case.
        service.style = "rpc";
        service.outParts = parts;
        service.bodyAttributes = c.bodyAttributes;
        EXPECT_EQ(validate(service, envelope(c.body)), c.errors);
    }
}

// A part's type may be a complex type of the schema. From there on the content is matched as for
// an ordinary element, with the path running through wrapper and part.
TEST_F(SchemaValidatorTest, rpcPartTypesAreLookedUp) {
    Service service;
    service.schemas = schema(R"(<xs:complexType name="Pair"><xs:sequence><xs:element name="x" type="xs:int"/>
      </xs:sequence></xs:complexType>)");
    service.style = "rpc";
    // The first type exists and the second doesn't, so the one expected error also shows that pair
    // was found and accepted.
    service.outParts =
        R"(<part name="pair" type="tns:Pair"/><part name="other" type="tns:Nope" minOccurs="0"/>)";
    EXPECT_EQ(
        validate(service,
                 envelope(R"(<r:OpResponse xmlns:r="urn:svc"><pair><x>1</x></pair><other/></r:OpResponse>)")),
        Errors{"/OpResponse/other: type {urn:t}Nope isn't defined in the schema"});
    service.outParts = R"(<part name="pair" type="tns:Pair"/>)";
    EXPECT_EQ(validate(service,
                       envelope(R"(<r:OpResponse xmlns:r="urn:svc"><pair><x>1</x></pair></r:OpResponse>)")),
              Errors{});
    // The wrong child is reported inside the part, with the element the type Pair expects.
    EXPECT_EQ(
        validate(service, envelope(R"(<r:OpResponse xmlns:r="urn:svc"><pair><y/></pair></r:OpResponse>)")),
        Errors{"/OpResponse/pair: unerwartetes Element y, erwartet x"});
}

// Without an output message there is nothing to compare a body with, so the one accepted body is
// an empty one.
TEST_F(SchemaValidatorTest, oneWayOperationsExpectAnEmptyBody) {
    Service service;
    service.schemas = kRootSchema;
    service.oneWay = true;
    EXPECT_EQ(validate(service, envelope("")), Errors{});
    // Even an element that the schema declares is refused, and the message names the operation's
    // missing output and not the element.
    EXPECT_EQ(validate(service, envelope("<tns:Root/>")),
              Errors{"The operation has no output, but the body isn't empty"});
}

// ---- built-in values --------------------------------------------------------------------------

TEST_F(SchemaValidatorTest, checksBuiltinValuesExactly) {
    // Forty digits are twice as many as the largest unsigned 64-bit number has, so a range check
    // that converts to a machine integer would overflow.
    const std::string forty = "1234567890123456789012345678901234567890";
    // An absent error means the value is accepted, so {} in the table is nullopt and not an empty
    // message.
    struct Case {
        std::string type;
        std::string text;
        std::optional<std::string> error;
    };
    // The integer rows stand in pairs at the edges: 127 and its like are the last valid values,
    // one further is out of range. Leading zeros must not count, as the padded maximum of long
    // shows, and -0 is valid for types without negative numbers. Malformed text and numbers out of
    // range have different messages: "1.0" is no integer, while 2147483648 is one that int can't
    // hold. For string, anyURI and QName even odd text such as "::" is accepted.
    const Case cases[] = {
        {"int", "12", {}},
        {"int", " 42\n", {}},
        {"int", "+7", {}},
        {"int", "12a", "“12a” isn't an integer (int)"},
        {"int", "", "“” isn't an integer (int)"},
        {"int", "-", "“-” isn't an integer (int)"},
        {"int", "1.0", "“1.0” isn't an integer (int)"},
        {"int", "2147483647", {}},
        {"int", "2147483648", "2147483648 is out of range for int"},
        {"int", "-2147483648", {}},
        {"int", "-2147483649", "-2147483649 is out of range for int"},
        {"long", "9223372036854775807", {}},
        {"long", "9223372036854775808", "9223372036854775808 is out of range for long"},
        {"long", "-9223372036854775808", {}},
        {"long", "-9223372036854775809", "-9223372036854775809 is out of range for long"},
        {"long", "00000000000000000000000000009223372036854775807", {}},
        {"long", forty, forty + " is out of range for long"},
        {"long", "-" + forty, "-" + forty + " is out of range for long"},
        {"short", "32767", {}},
        {"short", "32768", "32768 is out of range for short"},
        {"short", "-32768", {}},
        {"short", "-32769", "-32769 is out of range for short"},
        {"byte", "-128", {}},
        {"byte", "128", "128 is out of range for byte"},
        {"unsignedLong", "18446744073709551615", {}},
        {"unsignedLong", "18446744073709551616", "18446744073709551616 is out of range for unsignedLong"},
        {"unsignedLong", "-1", "-1 is out of range for unsignedLong"},
        {"unsignedLong", "-0", {}},
        {"unsignedInt", "4294967295", {}},
        {"unsignedInt", "4294967296", "4294967296 is out of range for unsignedInt"},
        {"unsignedShort", "65536", "65536 is out of range for unsignedShort"},
        {"unsignedByte", "255", {}},
        {"unsignedByte", "256", "256 is out of range for unsignedByte"},
        {"integer", forty + forty, {}},
        {"integer", "-" + forty, {}},
        {"integer", "x", "“x” isn't an integer (integer)"},
        {"nonNegativeInteger", "0", {}},
        {"nonNegativeInteger", "-0", {}},
        {"nonNegativeInteger", forty, {}},
        {"nonNegativeInteger", "-1", "-1 must not be negative"},
        {"nonNegativeInteger", "-" + forty, "-" + forty + " must not be negative"},
        {"positiveInteger", "1", {}},
        {"positiveInteger", "0", "0 must be greater than 0"},
        {"positiveInteger", "-" + forty, "-" + forty + " must be greater than 0"},
        {"nonPositiveInteger", "-0", {}},
        {"nonPositiveInteger", "1", "1 must not be positive"},
        {"negativeInteger", "-" + forty, {}},
        {"negativeInteger", "0", "0 must be less than 0"},
        {"boolean", "true", {}},
        {"boolean", "0", {}},
        {"boolean", "yes", "“yes” is not a boolean (true/false)"},
        {"boolean", "TRUE", "“TRUE” is not a boolean (true/false)"},
        {"decimal", "-1.50", {}},
        {"decimal", ".5", {}},
        {"decimal", "+3", {}},
        {"decimal", "3.", {}},
        {"decimal", ".", "“.” is not a valid value for decimal"},
        {"decimal", "1e3", "“1e3” is not a valid value for decimal"},
        {"decimal", "1,5", "“1,5” is not a valid value for decimal"},
        {"float", "1e3", {}},
        {"float", "-1.5E-7", {}},
        {"float", "INF", {}},
        {"float", "-INF", {}},
        {"float", "NaN", {}},
        {"float", "inf", "“inf” is not a valid value for float"},
        {"double", "1e", "“1e” is not a valid value for double"},
        {"date", "2024-02-29", {}},
        {"date", "2024-02-29Z", {}},
        {"date", "2024-02-29+01:00", {}},
        {"date", "-0044-03-15", {}},
        {"date", "12024-01-01", {}},
        {"date", "2024-1-01", "“2024-1-01” is not a date (YYYY-MM-DD)"},
        {"date", "2024-01-01T00:00:00", "“2024-01-01T00:00:00” is not a date (YYYY-MM-DD)"},
        {"date", "2024-01-01+1:00", "“2024-01-01+1:00” is not a date (YYYY-MM-DD)"},
        {"dateTime", "2024-01-01T10:00:00", {}},
        {"dateTime", "2024-01-01T10:00:00.123-05:00", {}},
        {"dateTime", "2024-01-01 10:00:00", "“2024-01-01 10:00:00” is not a timestamp (YYYY-MM-DDThh:mm:ss)"},
        {"dateTime", "2024-01-01T10:00", "“2024-01-01T10:00” is not a timestamp (YYYY-MM-DDThh:mm:ss)"},
        {"time", "23:59:59.5Z", {}},
        {"time", "23:59", "“23:59” is not a valid value for time"},
        {"gYear", "2024", {}},
        {"gYear", "24", "“24” is not a valid value for gYear"},
        {"gYearMonth", "2024-05Z", {}},
        {"gMonth", "--05", {}},
        {"gMonthDay", "--05-31", {}},
        {"gDay", "---31", {}},
        {"gDay", "--31", "“--31” is not a valid value for gDay"},
        {"duration", "P1Y2M3DT4H5M6.7S", {}},
        {"duration", "-P3D", {}},
        {"duration", "PT1H", {}},
        {"duration", "P", "“P” is not a valid value for duration"},
        {"duration", "PT", "“PT” is not a valid value for duration"},
        {"duration", "P1YT", "“P1YT” is not a valid value for duration"},
        {"duration", "P1D2Y", "“P1D2Y” is not a valid value for duration"},
        {"duration", "PT1.S", "“PT1.S” is not a valid value for duration"},
        {"hexBinary", "0aFF", {}},
        {"hexBinary", "", {}},
        {"hexBinary", "0", "“0” is not a valid value for hexBinary"},
        {"hexBinary", "GG", "“GG” is not a valid value for hexBinary"},
        {"base64Binary", "SGVs bG8=", {}},
        {"base64Binary", "SGV*", "“SGV*” is not a valid value for base64Binary"},
        {"string", "  ", {}},
        {"anyURI", "not a uri", {}},
        {"QName", "::", {}},
        {"token", " x ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.text);
        // The message comes without a path here; the element and attribute checks put it in front.
        EXPECT_EQ(builtinValueError(c.text, c.type), c.error);
    }
}

// Connects the value rules to a document: the same messages have to arrive with the right path for
// an attribute and for a repeated element.
TEST_F(SchemaValidatorTest, checksBuiltinValuesOfElementsAndAttributes) {
    // unsignedLong is the type whose maximum exceeds a signed 64-bit number, and the repetition
    // allows several values in one body.
    const std::string schemas = schema(root(R"(<xs:sequence>
      <xs:element name="n" type="xs:unsignedLong" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="at" type="xs:date"/>)"));
    // The attribute's error comes before those of the children. Blanks are trimmed at the ends but
    // not inside, so "1 2" is malformed. Both n have the same path, since paths carry no position.
    expectCases({
        {"in range",
         schemas,
         R"(<tns:Root at="2024-01-01"><n>18446744073709551615</n><n>0</n></tns:Root>)",
         {}},
        {"out of range and malformed",
         schemas,
         R"(<tns:Root at="01.01.2024"><n>18446744073709551616</n><n>1 2</n></tns:Root>)",
         {"/Root/@at: “01.01.2024” is not a date (YYYY-MM-DD)",
          "/Root/n: 18446744073709551616 is out of range for unsignedLong",
          "/Root/n: “1 2” isn't an integer (unsignedLong)"}},
    });
}

// ---- patterns -------------------------------------------------------------------------------

TEST_F(SchemaValidatorTest, translatesSchemaPatterns) {
    // The flag is the expected result of matching the whole text, not of finding the pattern
    // somewhere in it.
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Schema expressions have their own dialect. In [a-z-[aeiou]] the inner class is subtracted:
    // bcd passes and bad fails at its a. With [^a-z-[0-9]] the negation comes first and the digits
    // are then taken away, so A1 fails. A hyphen at either end of a class is an ordinary
    // character. Forms from other dialects, such as \b or (?i), count as errors, and an expression
    // with an error matches everything, so a faulty schema never makes a value invalid.
    const Case cases[] = {
        {R"(\d{3}-[A-Z]{2})", "872-AA", true},
        {R"(\d{3}-[A-Z]{2})", "872-AAA", false},
        {R"(\d+)", "٣٤", true},  // \d is every decimal digit
        {R"([^:Z]*)", "2000-01-20", true},
        {R"([^:Z]*)", "2000-01-20Z", false},
        {R"(^abc$)", "abc", false},  // ^ and $ are ordinary characters
        {R"(^abc$)", "^abc$", true},
        {R"(a.c)", "abc", true},
        {R"(a.c)", "a\nc", false},
        {R"(\i\c*)", "xs:name-1.b_", true},
        {R"(\i\c*)", "1abc", false},
        {R"(\I\C)", "1 ", true},
        {R"([a-z-[aeiou]]+)", "bcd", true},
        {R"([a-z-[aeiou]]+)", "bad", false},
        {R"([^a-z-[0-9]]+)", "AB", true},
        {R"([^a-z-[0-9]]+)", "A1", false},
        {R"([\d-[5]]+)", "1234", true},
        {R"([\d-[5]]+)", "1254", false},
        {R"([-a]+)", "-a-", true},
        {R"([a-]+)", "a-a", true},
        {R"(\p{Lu}\p{Ll}+)", "Übung", true},
        {R"(\P{L}+)", "123", true},
        {R"(\p{IsBasicLatin}+)", "abc", true},
        {R"(\p{IsBasicLatin}+)", "äbc", false},
        {R"(\w+)", "héllo", true},
        {R"(\w+)", "a b", false},
        {R"(\s\S)", "\ta", true},
        {R"((ab|cd){2})", "abcd", true},
        {R"((ab|cd){2,})", "ab", false},
        {R"(\.\*\+\?\(\)\{\}\|\[\]\\\-\^)", ".*+?(){}|[]\\-^", true},
        {R"([\[\]]+)", "[]", true},
        {R"(a{0,1}b)", "b", true},
        {R"(#$@ %&~)", "#$@ %&~", true},
        {R"([{}&$]+)", "{&}$", true},
        {R"(ä+ö)", "ääö", true},
        {"", "", true},
        {"", "x", false},
        // Not schema expressions: they match everything.
        {"(", "anything", true},
        {"[a", "anything", true},
        {"a{", "anything", true},
        {"a{2,1}", "anything", true},
        {"*a", "anything", true},
        {R"(\b)", "anything", true},
        {"(?i)x", "anything", true},
        {"[]", "anything", true},
        {"[z-a]", "anything", true},
        {R"(\p{Nonsense})", "anything", true},
        {R"(\p{IsNoSuchBlock})", "anything", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        const XsdPattern pattern(c.pattern);
        // Each row translates, compiles and matches in turn, so a wrong result can come from any
        // of the three steps.
        EXPECT_EQ(pattern.matches(c.text), c.matches);
    }
    // A pattern that can't be translated gives nullopt and no partial expression.
    EXPECT_FALSE(translateXsdPattern("(").has_value());
    // The dot has to be rewritten because in a schema it excludes both line feed and carriage
    // return.
    EXPECT_EQ(translateXsdPattern(R"(a.b)"), std::optional<std::string>(R"(a[^\n\r]b)"));
    // An unusable pattern matches everything, so compiled() is what tells it from one that really
    // fits.
    EXPECT_FALSE(XsdPattern("(").compiled());
    EXPECT_TRUE(XsdPattern(R"(\d)").compiled());
}

// ---- message texts --------------------------------------------------------------------------

TEST_F(SchemaValidatorTest, catalogueHoldsTheTextsInBothLanguages) {
    // A null de means that the German text is not compared here, though the key must still exist
    // in the German table.
    struct Text {
        const char* key;
        const char* en;
        const char* de;
    };
    // The names in braces are placeholders and part of the compared text, so renaming one breaks
    // the test. The label in validate.invalidValue is itself a text from validate.type: for yes,
    // "“{value}” is {label}" and the boolean label make "“yes” is not a boolean (true/false)". The
    // path stands inside the texts about elements, while the texts for built-in values have none.
    const Text texts[] = {
        {"validate.notXml", "The response isn't well-formed XML", "Die Response ist kein wohlgeformtes XML"},
        {"validate.noEnvelope", "No SOAP envelope but <{name}>", "Kein SOAP-Envelope, sondern <{name}>"},
        {"validate.version", "SOAP version doesn't match: expected SOAP {version}",
         "SOAP-Version passt nicht: erwartet SOAP {version}"},
        {"validate.noBody", "The envelope contains no body", "Der Envelope enthält keinen Body"},
        {"validate.noOutput", "The operation has no output, but the body isn't empty",
         "Die Operation hat keine Ausgabe, der Body ist aber nicht leer"},
        {"validate.emptyBody", "Body is empty, expected <{name}>", "Body ist leer, erwartet <{name}>"},
        {"validate.bodyExpected", "/Body: expected {expected}, found {found}",
         "/Body: erwartet {expected}, gefunden {found}"},
        {"validate.noElement", "Element {name} isn't defined in the schema",
         "Element {name} ist im Schema nicht definiert"},
        {"validate.nilNotEmpty", "{path}: with xsi:nil the element must be empty",
         "{path}: mit xsi:nil muss das Element leer sein"},
        {"validate.nilNotAllowed", "{path}: xsi:nil isn't allowed here",
         "{path}: xsi:nil ist hier nicht erlaubt"},
        {"validate.noType", "{path}: type {type} isn't defined in the schema",
         "{path}: Typ {type} ist im Schema nicht definiert"},
        {"validate.textOnly", "{path}: only text allowed, found element {found}",
         "{path}: nur Text erlaubt, gefunden Element {found}"},
        {"validate.noText", "{path}: text isn't allowed here (“{text}”)",
         "{path}: Text ist hier nicht erlaubt („{text}“)"},
        {"validate.union", "{path}: “{value}” matches no type of the union",
         "{path}: „{value}“ passt zu keinem Typ der Union"},
        {"validate.notInteger", "“{value}” isn't an integer ({type})",
         "„{value}“ ist keine ganze Zahl ({type})"},
        {"validate.range", "{value} is out of range for {type}",
         "{value} liegt außerhalb des Wertebereichs von {type}"},
        {"validate.notNegative", "{value} must not be negative", "{value} darf nicht negativ sein"},
        {"validate.positive", "{value} must be greater than 0", "{value} muss größer als 0 sein"},
        {"validate.notPositive", "{value} must not be positive", "{value} darf nicht positiv sein"},
        {"validate.negative", "{value} must be less than 0", "{value} muss kleiner als 0 sein"},
        {"validate.invalidValue", "“{value}” is {label}", "„{value}“ ist {label}"},
        {"validate.type.boolean", "not a boolean (true/false)", nullptr},
        {"validate.type.date", "not a date (YYYY-MM-DD)", nullptr},
        {"validate.type.dateTime", "not a timestamp (YYYY-MM-DDThh:mm:ss)", nullptr},
        {"validate.type.other", "not a valid value for {type}", nullptr},
        {"validate.enum", "{path}: “{value}” isn't allowed ({allowed})",
         "{path}: „{value}“ ist nicht erlaubt ({allowed})"},
        {"validate.pattern", "{path}: “{value}” doesn't match the pattern {pattern}",
         "{path}: „{value}“ entspricht nicht dem Muster {pattern}"},
        {"validate.length", "{path}: length must be exactly {n}", "{path}: Länge muss genau {n} sein"},
        {"validate.maxLength", "{path}: at most {n} characters allowed (“{value}…”)",
         "{path}: höchstens {n} Zeichen erlaubt („{value}…“)"},
        {"validate.min", "{path}: {value} is less than {limit}", "{path}: {value} ist kleiner als {limit}"},
        {"validate.max", "{path}: {value} is greater than {limit}", "{path}: {value} ist größer als {limit}"},
        {"validate.minExclusive", "{path}: {value} must be greater than {limit}",
         "{path}: {value} muss größer als {limit} sein"},
        {"validate.maxExclusive", "{path}: {value} must be less than {limit}",
         "{path}: {value} muss kleiner als {limit} sein"},
        {"validate.more", "… further errors omitted", "… weitere Fehler ausgelassen"},
    };
    const auto& catalogue = model::MessageCatalogue::instance();
    for (const auto& text : texts) {
        SCOPED_TRACE(text.key);
        const auto& en = catalogue.table(model::Language::En);
        const auto& de = catalogue.table(model::Language::De);
        // at() below throws for a missing key, so absence has to end the test first, with the key
        // shown by the trace.
        ASSERT_TRUE(en.count(text.key));
        ASSERT_TRUE(de.count(text.key));
        EXPECT_EQ(en.at(text.key), text.en);
        // Without this condition the four rows that have no German text would compare a string
        // with a null pointer.
        if (text.de) {
            EXPECT_EQ(de.at(text.key), text.de);
        }
    }
}

// The counterpart to the English tables. Texts without an English version, such as
// "Pflicht-Element fehlt", must read the same here as there.
TEST_F(SchemaValidatorTest, writesGermanMessagesWithTheFixedTexts) {
    // SetUp has just chosen English, so the switch belongs at the start of the test, before any
    // message is made.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    // One schema that lets a single body produce errors of several kinds: attribute, structure,
    // value, enumeration and nil.
    const std::string schemas = schema(R"(
    <xs:element name="Root"><xs:complexType><xs:sequence>
      <xs:element name="n" type="xs:int" maxOccurs="unbounded"/>
      <xs:element name="e" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
        <xs:enumeration value="a"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="m" type="xs:int" minOccurs="0"/>
    </xs:sequence><xs:attribute name="id" use="required"/></xs:complexType></xs:element>)");
    // The order of the list is fixed: first the attributes of Root, then its structure, then the
    // values of its children from first to last. The unexpected z doesn't keep the n, e and m
    // before it from being checked. It also has no expected names, because m may occur once and
    // was the last particle.
    EXPECT_EQ(
        validateBody(schemas, R"(<tns:Root other="1"><n>x</n><n>2147483648</n><e>b</e><m xsi:nil="true"/>
      <z/></tns:Root>)"),
        (Errors{"/Root: Pflicht-Attribut id fehlt", "/Root: unbekanntes Attribut other",
                "/Root: unerwartetes Element z", "/Root/n: „x“ ist keine ganze Zahl (int)",
                "/Root/n: 2147483648 liegt außerhalb des Wertebereichs von int",
                "/Root/e: „b“ ist nicht erlaubt (a)", "/Root/m: xsi:nil ist hier nicht erlaubt"}));
    // With the attribute present and no children, the missing n is the single error left.
    EXPECT_EQ(validateBody(schemas, "<tns:Root id='1'/>"), Errors{"/Root: Pflicht-Element fehlt: n"});
    Service service;
    service.schemas = schemas;
    EXPECT_EQ(validate(service, "kein XML"), Errors{"Die Response ist kein wohlgeformtes XML"});
    // No version is passed, and the expected message shows that SOAP 1.1 is then assumed.
    EXPECT_EQ(validate(service, envelope("<tns:Root id='1'><n>1</n></tns:Root>", "1.2")),
              Errors{"SOAP-Version passt nicht: erwartet SOAP 1.1"});
    // These two rows cover German labels that the catalogue test leaves out. The quotation marks
    // change with the language as well, and so do the letters of the date format.
    EXPECT_EQ(builtinValueError("ja", "boolean"), "„ja“ ist kein Wahrheitswert (true/false)");
    EXPECT_EQ(builtinValueError("1.1.2024", "date"), "„1.1.2024“ ist kein Datum (JJJJ-MM-TT)");
}

}  // namespace
}  // namespace quillmar::soap
