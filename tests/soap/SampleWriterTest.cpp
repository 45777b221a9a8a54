/*
 * Checks the sample SOAP envelopes written from a WSDL, in large part by comparing them as exact
 * text. A SampleService holds what varies in a small WSDL; wsdlText turns it into a document,
 * modelOf loads it from memory and builds the model, and requestOf or a direct sampleRequest or
 * sampleResponse call gives the envelope. bodyOf cuts out the body lines, and expectWellFormed
 * parses the envelope again. Occurrence and choice notes follow the shared message language, so
 * tests that compare them set it first. The last test runs the same calls over a folder of WSDL
 * files, if there is one.
 */
#include "soap/SampleWriter.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include "WsdlCorpus.h"

namespace quillmar::soap {
namespace {

using test::await;

// A service with one operation "Op" bound twice: SOAP 1.1 (first interface) and SOAP 1.2.
// Messages live in urn:svc (prefix svc); schemas declare urn:t under tns on the root.
struct SampleService {
    // Pasted as it is into the types element. It may hold several schemas, and these can use the
    // prefixes declared on the root.
    std::string schemas;
    // Both bindings share the In message, so these parts feed the SOAP 1.1 request as well as the
    // SOAP 1.2 one.
    std::string inParts = R"(<part name="p" element="tns:Root"/>)";
    // When unset, the port type and both bindings lose their output element, which makes the
    // operation one-way. The Out message is still written, but empty.
    std::optional<std::string> outParts;
    // Written to both bindings; the tests use document and rpc.
    std::string style = "document";
    std::string bodyAttributes;  // on every soap:body
    std::string inHeaders;       // soap:header elements of the SOAP 1.1 input
};

// Three output fragments are prepared first, because the port type names the message while each
// binding names a body in its own SOAP namespace. All three depend on outParts alone, so they
// appear or vanish together and the document stays consistent. Values are inserted without
// escaping, so callers must pass finished XML.
std::string wsdlText(const SampleService& service) {
    const std::string output = service.outParts ? R"(<output message="svc:Out"/>)" : "";
    const std::string output11 =
        service.outParts ? "<output><soap:body " + service.bodyAttributes + "/></output>" : "";
    const std::string output12 =
        service.outParts ? "<output><soap12:body " + service.bodyAttributes + "/></output>" : "";
    return R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:svc="urn:svc" xmlns:tns="urn:t" targetNamespace="urn:svc">
  <types>)" +
           service.schemas +
           R"(</types>
  <message name="In">)" +
           service.inParts + R"(</message>
  <message name="Out">)" +
           service.outParts.value_or("") + R"(</message>
  <portType name="P"><operation name="Op"><input message="svc:In"/>)" +
           output + R"(</operation></portType>
  <binding name="B11" type="svc:P"><soap:binding style=")" +
           service.style + R"("/>
    <operation name="Op"><soap:operation soapAction="urn:op"/><input>)" +
           service.inHeaders + "<soap:body " + service.bodyAttributes + "/></input>" + output11 +
           R"(</operation>
  </binding>
  <binding name="B12" type="svc:P"><soap12:binding style=")" +
           service.style + R"("/>
    <operation name="Op"><soap12:operation soapAction="urn:op"/><input><soap12:body )" +
           service.bodyAttributes + "/></input>" + output12 + R"(</operation>
  </binding>
</definitions>)";
}

std::shared_ptr<const WsdlModel> modelOf(const SampleService& service) {
    // The address is only a key: cacheFetcher gets a map with this one document, so the load must
    // ask for exactly the same string. Nothing is fetched from a network.
    const std::string url = "http://h/svc.wsdl";
    auto loaded = await(loadWsdlDocuments(url, cacheFetcher({{url, wsdlText(service)}})));
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The failure is recorded here, and the null result tells the
    // caller to stop.
    EXPECT_TRUE(loaded) << loaded.error();
    if (!loaded) return nullptr;
    // The documents are moved into the builder, so loaded must not be read after this.
    auto built = buildWsdlModel(std::move(loaded).value());
    EXPECT_TRUE(built) << built.error();
    return built ? *built : nullptr;
}

// Interface 0 is the SOAP 1.1 binding and 1 the SOAP 1.2 one, in the order wsdlText writes them.
// If there is no model the result is an empty string, so the caller's comparison fails too instead
// of the test crashing on a null pointer.
std::string requestOf(const SampleService& service, std::size_t interface = 0) {
    const auto model = modelOf(service);
    if (!model) return {};
    const auto& iface = model->interfaces.at(interface);
    return sampleRequest(*model, iface, iface.operations.at(0));
}

// The lines between the Body start and end tags.
std::string bodyOf(const std::string& envelope) {
    // The first match is the start tag, whatever its prefix is. Body> and the line feed are six
    // characters, which is where the 6 below comes from.
    const std::size_t start = envelope.find("Body>\n");
    // Exactly three blanks before </ fit only the end tags of Header and Body, since deeper lines
    // have more blanks and the Envelope tag has none. Searching from the back picks Body.
    const std::size_t end = envelope.rfind("\n   </");
    // In an empty body both patterns meet at one line feed, so end is start + 5. Without this test
    // the length end - start - 6 would wrap round to a huge number and substr would return the
    // rest of the envelope.
    if (start == std::string::npos || end == std::string::npos || end < start + 6) return {};
    return envelope.substr(start + 6, end - start - 6);
}

// A text comparison would also accept a mistake copied into the expected text. Parsing checks the
// envelope independently and prints it when it is malformed.
void expectWellFormed(const std::string& envelope) {
    const auto parsed = parseXml(envelope);
    EXPECT_TRUE(parsed) << parsed.error() << "\n" << envelope;
}

class SampleWriterTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

TEST_F(SampleWriterTest, writesTheDocumentEnvelopeLineByLine) {
    // id is required and gets no note, while note has minOccurs 0 and gets a line above it. Each
    // level is indented by three blanks, and a header with nothing in it closes itself.
    SampleService service;
    service.schemas = R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
      <xs:element name="Root"><xs:complexType><xs:sequence>
        <xs:element name="id" type="xs:string"/><xs:element name="note" type="xs:string" minOccurs="0"/>
      </xs:sequence></xs:complexType></xs:element></xs:schema>)";
    const std::string soap11 = requestOf(service, 0);
    EXPECT_EQ(soap11,
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:tns=\"urn:t\">\n"
              "   <soapenv:Header/>\n"
              "   <soapenv:Body>\n"
              "      <tns:Root>\n"
              "         <tns:id>?</tns:id>\n"
              "         <!--Optional:-->\n"
              "         <tns:note>?</tns:note>\n"
              "      </tns:Root>\n"
              "   </soapenv:Body>\n"
              "</soapenv:Envelope>");
    expectWellFormed(soap11);

    // Only the frame differs for SOAP 1.2, in prefix and namespace. So the first line is compared
    // whole, and the rest by its opening and closing lines.
    const std::string soap12 = requestOf(service, 1);
    EXPECT_EQ(soap12.substr(0, soap12.find('\n')),
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tns=\"urn:t\">");
    EXPECT_NE(soap12.find("\n   <soap:Header/>\n   <soap:Body>\n      <tns:Root>\n"), std::string::npos);
    EXPECT_TRUE(soap12.ends_with("\n   </soap:Body>\n</soap:Envelope>"));
}

TEST_F(SampleWriterTest, keepsBodyTagsOnTwoLinesWhenTheBodyIsEmpty) {
    SampleService service;
    // A part with neither element nor type leaves nothing to write. urn:t is then not declared
    // either, because a namespace is declared only once a written name needs it.
    service.inParts = R"(<part name="nothing"/>)";
    EXPECT_EQ(requestOf(service),
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
              "   <soapenv:Header/>\n"
              "   <soapenv:Body>\n"
              "   </soapenv:Body>\n"
              "</soapenv:Envelope>");
}

// Each schema shows one group of rules; the body of the sample is compared line by line.
TEST_F(SampleWriterTest, expandsSchemaConstructs) {
    // In the recursion case node expands the type Node once. Its child has the same type, which is
    // still open, so it becomes an empty tag with a note behind it, and Root inside Root ends the
    // same way. What counts is the path down to the element, not a list of types already seen: in
    // the derivations case again has the same type as e and is still written in full.
    struct Case {
        const char* name;
        // In the qualification case the first schema sets no elementFormDefault, so local has no
        // prefix, while forced gets one through its form attribute. r:Item refers to a global
        // element and is qualified regardless. Attributes work alike: in groupsAndAttributeGroups
        // the default is qualified, so extra becomes tns:extra, and id opts out with its own form.
        const char* schemas;
        // Some notes are expected in German although the fixture sets English: the texts for
        // recursion, wildcards and abstract elements do not follow the language setting. The lines
        // start with six blanks, because bodyOf keeps the indentation.
        const char* body;
    };
    // A note appears only when it says something. maxOccurs 5 without minOccurs means 1 to 5 and
    // gets a note; 1 to 1 gets none. A choice counts its items without annotations, so a, b and c
    // give a CHOICE note over 3 items, while the choice holding just d gives only the Optional
    // line. A sequence or choice has no tag of its own, so its note stands above its first child.
    const Case cases[] = {
        {"recursion",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element name="node" type="tns:Node"/>
             <xs:element ref="tns:Root" minOccurs="0" maxOccurs="unbounded"/>
           </xs:sequence></xs:complexType></xs:element>
           <xs:complexType name="Node"><xs:sequence>
             <xs:element name="value" type="xs:int"/><xs:element name="child" type="tns:Node" minOccurs="0"/>
           </xs:sequence></xs:complexType></xs:schema>)",
         "      <tns:Root>\n"
         "         <tns:node>\n"
         "            <tns:value>?</tns:value>\n"
         "            <!--Optional:-->\n"
         "            <tns:child/><!--rekursive Struktur, hier abgebrochen-->\n"
         "         </tns:node>\n"
         "         <!--Optional, unbounded repeatable:-->\n"
         "         <tns:Root/><!--rekursive Struktur, hier abgebrochen-->\n"
         "      </tns:Root>"},
        {"choices",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:choice><xs:element name="a" type="xs:string"/><xs:element name="b" type="xs:string"/>
               <xs:element name="c" type="xs:string"/></xs:choice>
             <xs:choice minOccurs="0"><xs:annotation/><xs:element name="d" type="xs:string"/></xs:choice>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root>\n"
         "         <!--You have a CHOICE of the next 3 items at this level-->\n"
         "         <tns:a>?</tns:a>\n"
         "         <tns:b>?</tns:b>\n"
         "         <tns:c>?</tns:c>\n"
         "         <!--Optional:-->\n"
         "         <tns:d>?</tns:d>\n"
         "      </tns:Root>"},
        {"occurrences",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element name="e1" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
             <xs:element name="e2" type="xs:string" maxOccurs="5"/>
             <xs:element name="e3" type="xs:string" minOccurs="2" maxOccurs="unbounded"/>
             <xs:element name="e4" type="xs:string" minOccurs="1" maxOccurs="1"/>
             <xs:sequence minOccurs="0" maxOccurs="3"><xs:element name="e5" type="xs:string"/></xs:sequence>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root>\n"
         "         <!--Optional, unbounded repeatable:-->\n"
         "         <tns:e1>?</tns:e1>\n"
         "         <!--At least 1×, up to 5× repeatable:-->\n"
         "         <tns:e2>?</tns:e2>\n"
         "         <!--At least 2×, unbounded repeatable:-->\n"
         "         <tns:e3>?</tns:e3>\n"
         "         <tns:e4>?</tns:e4>\n"
         "         <!--Optional, up to 3× repeatable:-->\n"
         "         <tns:e5>?</tns:e5>\n"
         "      </tns:Root>"},
        {"qualification",
         R"(<xs:schema targetNamespace="urn:t" xmlns:r="urn:r">
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element ref="r:Item" minOccurs="0"/>
             <xs:element name="local" type="xs:string"/>
             <xs:element name="forced" type="xs:string" form="qualified"/>
           </xs:sequence></xs:complexType></xs:element></xs:schema>
           <xs:schema targetNamespace="urn:r"><xs:element name="Item" type="xs:string"/></xs:schema>)",
         "      <tns:Root>\n"
         "         <!--Optional:-->\n"
         "         <r:Item>?</r:Item>\n"
         "         <local>?</local>\n"
         "         <tns:forced>?</tns:forced>\n"
         "      </tns:Root>"},
        {"derivations",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:complexType name="Base"><xs:sequence><xs:element name="id" type="xs:string"/></xs:sequence>
             <xs:attribute name="version"/><xs:attribute name="legacy"/></xs:complexType>
           <xs:complexType name="Ext"><xs:complexContent><xs:extension base="tns:Base">
             <xs:sequence><xs:element name="extra" type="xs:string"/></xs:sequence><xs:attribute name="mode"/>
           </xs:extension></xs:complexContent></xs:complexType>
           <xs:complexType name="Res"><xs:complexContent><xs:restriction base="tns:Base">
             <xs:sequence><xs:element name="id" type="xs:string"/></xs:sequence>
             <xs:attribute name="version" fixed="2"/><xs:attribute name="legacy" use="prohibited"/>
           </xs:restriction></xs:complexContent></xs:complexType>
           <xs:complexType name="Money"><xs:simpleContent><xs:extension base="xs:decimal">
             <xs:attribute name="cur"/></xs:extension></xs:simpleContent></xs:complexType>
           <xs:complexType name="Price"><xs:simpleContent><xs:restriction base="tns:Money">
             <xs:attribute name="net" form="qualified"/></xs:restriction></xs:simpleContent></xs:complexType>
           <xs:complexType name="P"><xs:complexContent><xs:extension base="tns:Q">
             <xs:sequence><xs:element name="p" type="xs:string"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
           <xs:complexType name="Q"><xs:complexContent><xs:extension base="tns:P">
             <xs:sequence><xs:element name="q" type="xs:string"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element name="e" type="tns:Ext"/><xs:element name="r" type="tns:Res"/>
             <xs:element name="price" type="tns:Price"/><xs:element name="again" type="tns:Ext"/>
             <xs:element name="cycle" type="tns:P"/>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root>\n"
         "         <tns:e version=\"?\" legacy=\"?\" mode=\"?\">\n"
         "            <tns:id>?</tns:id>\n"
         "            <tns:extra>?</tns:extra>\n"
         "         </tns:e>\n"
         "         <tns:r version=\"?\" legacy=\"?\">\n"
         "            <tns:id>?</tns:id>\n"
         "         </tns:r>\n"
         "         <tns:price cur=\"?\" tns:net=\"?\">?</tns:price>\n"
         "         <tns:again version=\"?\" legacy=\"?\" mode=\"?\">\n"
         "            <tns:id>?</tns:id>\n"
         "            <tns:extra>?</tns:extra>\n"
         "         </tns:again>\n"
         "         <tns:cycle>\n"
         "            <tns:q>?</tns:q>\n"
         "            <tns:p>?</tns:p>\n"
         "         </tns:cycle>\n"
         "      </tns:Root>"},
        {"simpleContentWithAttributes",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:element name="Root"><xs:complexType><xs:simpleContent><xs:extension base="xs:decimal">
             <xs:attribute name="currency" type="xs:string" use="required"/>
             <xs:attribute name="rate" use="optional"/>
           </xs:extension></xs:simpleContent></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root currency=\"?\" rate=\"?\">?</tns:Root>"},
        {"groupsAndAttributeGroups",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified" attributeFormDefault="qualified">
           <xs:group name="Names"><xs:sequence><xs:element name="first" type="xs:string"/>
             <xs:element name="last" type="xs:string"/></xs:sequence></xs:group>
           <xs:attributeGroup name="Common"><xs:attribute name="id" form="unqualified"/>
             <xs:attributeGroup ref="tns:More"/></xs:attributeGroup>
           <xs:attributeGroup name="More"><xs:attribute ref="tns:lang"/><xs:attribute name="extra"/></xs:attributeGroup>
           <xs:attribute name="lang" type="xs:string"/>
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:group ref="tns:Names" minOccurs="0"/><xs:group ref="tns:Missing"/>
             <xs:element name="opts"><xs:complexType><xs:all>
               <xs:element name="x" minOccurs="0"/><xs:element name="y"/></xs:all></xs:complexType></xs:element>
             <xs:any namespace="##other"/>
           </xs:sequence><xs:attributeGroup ref="tns:Common"/><xs:attributeGroup ref="tns:Nope"/>
           <xs:anyAttribute/></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root id=\"?\" tns:lang=\"?\" tns:extra=\"?\">\n"
         "         <tns:first>?</tns:first>\n"
         "         <tns:last>?</tns:last>\n"
         "         <tns:opts>\n"
         "            <!--Optional:-->\n"
         "            <tns:x>?</tns:x>\n"
         "            <tns:y>?</tns:y>\n"
         "         </tns:opts>\n"
         "         <!--beliebiges Element erlaubt-->\n"
         "      </tns:Root>"},
        {"unresolvedAbstractAndSimple",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:element name="Shape" abstract="true" type="xs:string"/>
           <xs:simpleType name="Code"><xs:restriction base="xs:string"><xs:enumeration value="A"/>
             </xs:restriction></xs:simpleType>
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element ref="tns:Shape" minOccurs="0"/>
             <xs:element ref="tns:Gone"/>
             <xs:element ref="tns:a--b"/>
             <xs:element name="u" type="tns:Unknown"/>
             <xs:element name="s" type="tns:Code"/>
             <xs:element name="d" type="xs:dateTime" nillable="true"/>
             <xs:element name="i"><xs:simpleType><xs:restriction base="xs:string"/></xs:simpleType></xs:element>
             <xs:element name="n"/>
             <xs:element name="empty"><xs:complexType/></xs:element>
             <xs:element name="attrsOnly"><xs:complexType><xs:attribute name="a"/></xs:complexType></xs:element>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root>\n"
         "         <!--Optional:-->\n"
         "         <!--abstraktes Element Shape (Substitution erforderlich)-->\n"
         "         <!--Element tns:Gone not found-->\n"
         "         <!--Element tns:a- -b not found-->\n"
         "         <tns:u>?</tns:u>\n"
         "         <tns:s>?</tns:s>\n"
         "         <tns:d>?</tns:d>\n"
         "         <tns:i>?</tns:i>\n"
         "         <tns:n>?</tns:n>\n"
         "         <tns:empty/>\n"
         "         <tns:attrsOnly a=\"?\"/>\n"
         "      </tns:Root>"},
        // The members stand for an abstract head like a choice's alternatives, in document order with a
        // member's own members after it; abstract and blocked members are left out.
        {"substitutionGroupMembers",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:complexType name="ShapeType"><xs:sequence><xs:element name="id" type="xs:int"/></xs:sequence>
             </xs:complexType>
           <xs:element name="Shape" abstract="true" type="tns:ShapeType"/>
           <xs:element name="Circle" substitutionGroup="tns:Shape"/>
           <xs:element name="Polygon" substitutionGroup="tns:Shape" abstract="true"/>
           <xs:element name="Square" substitutionGroup="tns:Polygon" type="xs:string"/>
           <xs:element name="Line" abstract="true" type="xs:string"/>
           <xs:element name="Straight" substitutionGroup="tns:Line"/>
           <xs:element name="Tag" abstract="true" type="xs:string" block="substitution"/>
           <xs:element name="Label" substitutionGroup="tns:Tag"/>
           <xs:element name="Root"><xs:complexType><xs:sequence>
             <xs:element ref="tns:Shape" maxOccurs="unbounded"/>
             <xs:element ref="tns:Line"/>
             <xs:element ref="tns:Tag" minOccurs="0"/>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root>\n"
         "         <!--At least 1×, unbounded repeatable:-->\n"
         "         <!--You have a CHOICE of the next 2 items at this level-->\n"
         "         <tns:Circle>\n"
         "            <tns:id>?</tns:id>\n"
         "         </tns:Circle>\n"
         "         <tns:Square>?</tns:Square>\n"
         "         <tns:Straight>?</tns:Straight>\n"
         "         <!--Optional:-->\n"
         "         <!--abstraktes Element Tag (Substitution erforderlich)-->\n"
         "      </tns:Root>"},
        {"circularReferences",
         R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
           <xs:group name="A"><xs:sequence><xs:element name="a" type="xs:string"/>
             <xs:group ref="tns:B"/></xs:sequence></xs:group>
           <xs:group name="B"><xs:choice><xs:element name="b" type="xs:string"/><xs:group ref="tns:A"/>
             </xs:choice></xs:group>
           <xs:attributeGroup name="X"><xs:attribute name="x"/><xs:attributeGroup ref="tns:Y"/></xs:attributeGroup>
           <xs:attributeGroup name="Y"><xs:attribute name="y"/><xs:attributeGroup ref="tns:X"/></xs:attributeGroup>
           <xs:element name="Loop" ref="tns:Loop"/>
           <xs:element name="Root"><xs:complexType><xs:sequence><xs:group ref="tns:A"/>
             <xs:element ref="tns:Loop"/></xs:sequence>
             <xs:attributeGroup ref="tns:X"/></xs:complexType></xs:element></xs:schema>)",
         "      <tns:Root x=\"?\" y=\"?\">\n"
         "         <tns:a>?</tns:a>\n"
         "         <!--You have a CHOICE of the next 2 items at this level-->\n"
         "         <tns:b>?</tns:b>\n"
         "         <!--rekursive Struktur, hier abgebrochen-->\n"
         "         <!--rekursive Struktur, hier abgebrochen-->\n"
         "      </tns:Root>"},
    };
    // In the derivations case the base is written first: Ext gives version and legacy before mode,
    // and id before extra. Price goes through Money to xs:decimal and collects cur, then net. P
    // and Q extend each other; starting at P, the walk goes on to Q, meets P again and stops,
    // which leaves q from the base and then p.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Missing things are treated differently. An element reference that cannot be resolved
        // becomes a comment, an unknown type becomes a plain ?, and missing groups and attribute
        // groups leave no trace. XML forbids two hyphens in a row inside a comment, so tns:a--b is
        // written as tns:a- -b; otherwise the envelope would not parse.
        SampleService service;
        service.schemas = c.schemas;
        // In the substitution case two members stand in for the abstract Shape: Circle, which has
        // no type and takes that of its head, and Square, reached through the abstract Polygon.
        // Two items need a CHOICE note. Line has the single member Straight and needs none. Tag
        // blocks substitution, so Label is not offered and a comment takes its place.
        const std::string envelope = requestOf(service);
        // Circular definitions must end too. Group A writes a, opens B, writes b and meets A
        // again, where a note replaces the content but still counts as the second item of the
        // choice. The attribute groups X and Y yield x and y once each and no note. Loop refers to
        // itself, so only a note is left of it.
        EXPECT_EQ(bodyOf(envelope), c.body) << envelope;
        expectWellFormed(envelope);
    }
}

TEST_F(SampleWriterTest, allocatesPrefixesAvoidingReservedAndTakenOnes) {
    SampleService service;
    // A namespace takes the prefix declared for it unless that cannot be used: xsd is kept back,
    // xmly begins with xml, soapenv belongs to the envelope, and tns has gone to urn:t before
    // urn:v needs it. These four get ns1 to ns4 instead, numbered in the order the body uses them.
    service.schemas = R"(
      <xs:schema targetNamespace="urn:x" xmlns:xsd="urn:x"><xs:element name="X" type="xs:string"/></xs:schema>
      <xs:schema targetNamespace="urn:y" xmlns:xmly="urn:y"><xs:element name="Y" type="xs:string"/></xs:schema>
      <xs:schema targetNamespace="urn:z" xmlns:soapenv="urn:z"><xs:element name="Z" type="xs:string"/></xs:schema>
      <xs:schema targetNamespace="urn:t"><xs:element name="Root"><xs:complexType><xs:simpleContent>
        <xs:extension base="xs:string"><xs:attribute ref="xml:lang"/></xs:extension>
      </xs:simpleContent></xs:complexType></xs:element></xs:schema>
      <xs:schema targetNamespace="urn:v" xmlns:tns="urn:v"><xs:element name="V" type="xs:string"/></xs:schema>)";
    // Each part rebinds tns so that its element name resolves to a different schema. That binding
    // does not choose the prefix in the envelope: urn:x comes first, has tns on its part and still
    // becomes ns1, which leaves tns free for urn:t.
    service.inParts = R"(<part name="x" element="tns:X" xmlns:tns="urn:x"/>
      <part name="y" element="tns:Y" xmlns:tns="urn:y"/><part name="z" element="tns:Z" xmlns:tns="urn:z"/>
      <part name="t" element="tns:Root"/><part name="v" element="tns:V" xmlns:tns="urn:v"/>)";
    // xml:lang appears without a declaration, since the XML namespaces standard binds the xml
    // prefix itself.
    const std::string envelope = requestOf(service);
    EXPECT_EQ(envelope,
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:ns1=\"urn:x\" xmlns:ns2=\"urn:y\" xmlns:ns3=\"urn:z\" xmlns:tns=\"urn:t\" "
              "xmlns:ns4=\"urn:v\">\n"
              "   <soapenv:Header/>\n"
              "   <soapenv:Body>\n"
              "      <ns1:X>?</ns1:X>\n"
              "      <ns2:Y>?</ns2:Y>\n"
              "      <ns3:Z>?</ns3:Z>\n"
              "      <tns:Root xml:lang=\"?\">?</tns:Root>\n"
              "      <ns4:V>?</ns4:V>\n"
              "   </soapenv:Body>\n"
              "</soapenv:Envelope>");
    expectWellFormed(envelope);
}

TEST_F(SampleWriterTest, writesHeaderBlocksAndMissingElements) {
    SampleService service;
    service.schemas = R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
      <xs:element name="Auth"><xs:complexType><xs:sequence><xs:element name="token" type="xs:string"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Root" type="xs:string"/></xs:schema>)";
    // The soap:header below claims part h, so it is written in the header and not a second time in
    // the body. gone names an element that no schema has and becomes a comment. bare names neither
    // element nor type and is skipped.
    service.inParts = R"(<part name="h" element="tns:Auth"/><part name="p" element="tns:Root"/>
      <part name="gone" element="tns:Gone"/><part name="bare"/>)";
    // wsdlText puts this into the SOAP 1.1 binding only, which is the one requestOf reads by
    // default.
    service.inHeaders = R"(<soap:header message="svc:In" part="h"/>)";
    const std::string envelope = requestOf(service);
    EXPECT_EQ(envelope,
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:tns=\"urn:t\">\n"
              "   <soapenv:Header>\n"
              "      <tns:Auth>\n"
              "         <tns:token>?</tns:token>\n"
              "      </tns:Auth>\n"
              "   </soapenv:Header>\n"
              "   <soapenv:Body>\n"
              "      <tns:Root>?</tns:Root>\n"
              "      <!--Element Gone not found in schema-->\n"
              "   </soapenv:Body>\n"
              "</soapenv:Envelope>");
    expectWellFormed(envelope);
}

TEST_F(SampleWriterTest, wrapsRpcPartsInTheOperationElement) {
    // One complex type and no global element: the rpc parts refer to types, and their tags take
    // the part names.
    const char* schemas = R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
      <xs:complexType name="Order"><xs:sequence><xs:element name="id" type="xs:string"/></xs:sequence>
      </xs:complexType></xs:schema>)";
    struct Case {
        const char* name;
        // With a namespace attribute on the body, the wrapper uses that namespace; urn:wrap has no
        // prefix in the document and so becomes ns1. Without the attribute the wrapper falls back
        // to the target namespace urn:svc and its declared prefix svc.
        const char* bodyAttributes;
        // Starts with a blank because it is joined directly to the soapenv declaration. The
        // wrapper's namespace comes first, as the wrapper is written before any name from urn:t.
        const char* declarations;
        const char* wrapperPrefix;
    };
    const Case cases[] = {
        {"bodyNamespace", R"(namespace="urn:wrap")", " xmlns:ns1=\"urn:wrap\" xmlns:tns=\"urn:t\"", "ns1"},
        {"targetNamespace", "", " xmlns:svc=\"urn:svc\" xmlns:tns=\"urn:t\"", "svc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleService service;
        service.schemas = schemas;
        service.style = "rpc";
        service.bodyAttributes = c.bodyAttributes;
        // One simple and one complex part. Both tags stay without a prefix, while id inside order
        // is qualified as its schema demands.
        service.inParts = R"(<part name="count" type="xs:int"/><part name="order" type="tns:Order"/>)";
        service.outParts = R"(<part name="result" type="xs:boolean"/>)";
        const auto model = modelOf(service);
        // ASSERT can be used here, since a test body returns void. It keeps a null model from
        // being dereferenced below.
        ASSERT_TRUE(model);
        const auto& iface = model->interfaces[0];
        // A std::string, because + cannot join a literal to a plain character pointer.
        const std::string prefix = c.wrapperPrefix;
        const std::string request = sampleRequest(*model, iface, iface.operations[0]);
        EXPECT_EQ(request, "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"" +
                               std::string(c.declarations) +
                               ">\n"
                               "   <soapenv:Header/>\n"
                               "   <soapenv:Body>\n"
                               "      <" +
                               prefix +
                               ":Op>\n"
                               "         <count>?</count>\n"
                               "         <order>\n"
                               "            <tns:id>?</tns:id>\n"
                               "         </order>\n"
                               "      </" +
                               prefix +
                               ":Op>\n"
                               "   </soapenv:Body>\n"
                               "</soapenv:Envelope>");
        expectWellFormed(request);
        const std::string response = sampleResponse(*model, iface, iface.operations[0]);
        // The response wrapper is the operation name with Response added, in the same namespace as
        // the request wrapper. It is written in this way although the WSDL names no such element.
        EXPECT_EQ(bodyOf(response), "      <" + prefix +
                                        ":OpResponse>\n         <result>?</result>\n      </" + prefix +
                                        ":OpResponse>");
        expectWellFormed(response);
    }
}

TEST_F(SampleWriterTest, writesResponsesFromTheOutputAndNoneForOneWay) {
    SampleService service;
    service.schemas = R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
      <xs:element name="Root" type="xs:string"/><xs:element name="Answer" type="xs:int"/></xs:schema>)";
    // Answer differs from the input's Root, so a response wrongly built from the input would show
    // up.
    service.outParts = R"(<part name="a" element="tns:Answer"/>)";
    auto model = modelOf(service);
    ASSERT_TRUE(model);
    const auto& soap12 = model->interfaces[1];
    EXPECT_EQ(sampleResponse(*model, soap12, soap12.operations[0]),
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tns=\"urn:t\">\n"
              "   <soap:Header/>\n"
              "   <soap:Body>\n"
              "      <tns:Answer>?</tns:Answer>\n"
              "   </soap:Body>\n"
              "</soap:Envelope>");
    // Passing the SOAP version as text must give the same envelope as passing the interface.
    EXPECT_EQ(sampleResponse(*model, "1.2", soap12.operations[0]),
              sampleResponse(*model, soap12, soap12.operations[0]));
    // The operation comes from the SOAP 1.2 interface, yet the version passed in decides the
    // envelope: the result equals the request of the SOAP 1.1 interface.
    EXPECT_EQ(sampleRequest(*model, "1.1", soap12.operations[0]),
              sampleRequest(*model, model->interfaces[0], model->interfaces[0].operations[0]));

    service.outParts.reset();
    // Replacing the model lets go of the previous one. soap12 refers into that model and must not
    // be used from here on.
    model = modelOf(service);
    ASSERT_TRUE(model);
    const auto& oneWay = model->interfaces[0];
    ASSERT_FALSE(oneWay.operations[0].output);
    // A one-way operation gives an empty string and not an envelope with an empty body. Its
    // request is still written.
    EXPECT_EQ(sampleResponse(*model, oneWay, oneWay.operations[0]), "");
    EXPECT_FALSE(sampleRequest(*model, oneWay, oneWay.operations[0]).empty());
}

TEST(SampleWriterNoteTest, writesOccurrenceNotesInTheCurrentLanguage) {
    // occurrenceNote takes a single schema node, so a parsed snippet is enough and no WSDL model
    // is needed.
    auto parsed = parseXml(R"(<s xmlns:xs="http://www.w3.org/2001/XMLSchema">
      <xs:element name="a" minOccurs="0" maxOccurs="unbounded"/>
      <xs:element name="b" maxOccurs="5"/>
      <xs:element name="c" minOccurs="0"/>
      <xs:element name="d" minOccurs="3" maxOccurs="12"/>
      <xs:element name="e"/>
      <xs:element name="f" minOccurs="00" maxOccurs="1"/>
      <xs:sequence minOccurs="0" maxOccurs="2"/></s>)");
    ASSERT_TRUE(parsed);
    const auto nodes = childElements(parsed->root());
    struct Case {
        model::Language language;
        // One entry for each child of s in document order, five with a note and two without. e
        // gives no limits, which means 1 to 1. f writes its minimum as 00 and is expected to have
        // no note, unlike c with a plain 0.
        std::vector<std::optional<std::string>> notes;
    };
    const Case cases[] = {
        {model::Language::En,
         {"Optional, unbounded repeatable:", "At least 1×, up to 5× repeatable:", "Optional:",
          "At least 3×, up to 12× repeatable:", std::nullopt, std::nullopt,
          "Optional, up to 2× repeatable:"}},
        {model::Language::De,
         {"optional, beliebig oft wiederholbar:", "mindestens 1×, bis zu 5× wiederholbar:", "Optional:",
          "mindestens 3×, bis zu 12× wiederholbar:", std::nullopt, std::nullopt,
          "optional, bis zu 2× wiederholbar:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language == model::Language::En ? "en" : "de");
        model::MessageCatalogue::instance().setCurrentLanguage(c.language);
        // One index runs over both lists, so unequal lengths must stop the test before the loop
        // reads past the shorter one.
        ASSERT_EQ(nodes.size(), c.notes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(occurrenceNote(nodes[i]), c.notes[i]) << i;
    }
    // No fixture resets the language for this suite, so German is put back here for later tests in
    // the same process.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

TEST(SampleWriterNoteTest, writesEnvelopeCommentsInGerman) {
    // Set explicitly, so that the result does not depend on which test ran before.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    SampleService service;
    // The reference that cannot be resolved still counts as an alternative: a and tns:Gone make
    // the 2 in the choice note. The repeat note comes first, then the choice note.
    service.schemas = R"(<xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
      <xs:element name="Root"><xs:complexType><xs:choice maxOccurs="unbounded">
        <xs:element name="a" type="xs:string"/><xs:element ref="tns:Gone"/></xs:choice>
      </xs:complexType></xs:element></xs:schema>)";
    // Lost is missing at the level of a message part, Gone inside the schema, and the two notes
    // differ. The part's note gives the bare element name, while the reference keeps its prefix as
    // written.
    service.inParts = R"(<part name="p" element="tns:Root"/><part name="q" element="tns:Lost"/>)";
    EXPECT_EQ(bodyOf(requestOf(service)),
              "      <tns:Root>\n"
              "         <!--mindestens 1×, beliebig oft wiederholbar:-->\n"
              "         <!--Auswahl: eines der nächsten 2 Elemente-->\n"
              "         <tns:a>?</tns:a>\n"
              "         <!--Element tns:Gone nicht gefunden-->\n"
              "      </tns:Root>\n"
              "      <!--Element Lost nicht im Schema gefunden-->");
}

// Every corpus WSDL that builds a model gives well-formed request and response envelopes for
// every operation of every interface.
TEST(SampleWriterCorpusTest, writesWellFormedEnvelopesForTheCorpus) {
    const auto rows = corpus::rows();
    // The corpus is optional: without it the test is reported as skipped and not as failed.
    if (!rows) GTEST_SKIP() << "no corpus at " << corpus::folder().toStdString();
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created);
    // Only borrowed. created keeps ownership and has to outlive fetch, which is made from this
    // pointer.
    host::NativeHost* host = created->get();
    const FetchFunction fetch = corpus::hostFetcher(host);
    int models = 0;
    for (const auto& row : *rows) {
        // Only rows marked as entry serve as a starting document; the others are passed over.
        if (!row.entry) continue;
        const std::string& path = row.path;
        SCOPED_TRACE(row.file);
        auto loaded = await(loadWsdlDocuments(path, fetch));
        // Whether a document loads or builds is not checked here. Rows that fail at either step
        // are left out and do not count as models.
        if (!loaded) continue;
        auto built = buildWsdlModel(std::move(loaded).value());
        if (!built) continue;
        // The first star opens the result and the second the shared pointer inside it. wsdl refers
        // to that model, so built must stay alive through the loops.
        const WsdlModel& wsdl = **built;
        for (const auto& iface : wsdl.interfaces) {
            // The blank at the end is part of the check, because the tag name has to end exactly
            // there.
            const std::string envelopePrefix =
                iface.soapVersion == "1.2" ? "<soap:Envelope " : "<soapenv:Envelope ";
            for (const auto& operation : iface.operations) {
                // Adds the interface and operation to the file name already traced, so a failure
                // deep in the loops can be placed.
                SCOPED_TRACE(iface.name + " " + operation.name);
                const std::string request = sampleRequest(wsdl, iface, operation);
                EXPECT_TRUE(request.starts_with(envelopePrefix));
                const auto parsedRequest = parseXml(request);
                EXPECT_TRUE(parsedRequest) << parsedRequest.error() << "\n" << request;
                const std::string response = sampleResponse(wsdl, iface, operation);
                // The response must be empty exactly when the operation has no output. Empty ones
                // are then left out, since an empty string is not a well-formed document.
                EXPECT_EQ(response.empty(), !operation.output);
                if (response.empty()) continue;
                const auto parsedResponse = parseXml(response);
                EXPECT_TRUE(parsedResponse) << parsedResponse.error() << "\n" << response;
            }
        }
        ++models;
    }
    // Without this floor, the skips above could let the test pass without having checked a single
    // envelope. At least eight WSDLs have to get as far as a model.
    EXPECT_GE(models, 8);
}

}  // namespace
}  // namespace quillmar::soap
