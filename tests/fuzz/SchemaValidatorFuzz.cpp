// libFuzzer target for response validation: the first line of the input is taken as an XML Schema
// pattern and matched against the rest, and the rest is validated as a SOAP response against a
// fixed WSDL whose schema uses every construct the validator knows (and a few circular ones).
// Any input gives a verdict, never a crash or a hang. Built only with clang; see CMakeLists.txt.

#include "soap/SchemaValidator.h"
#include "soap/XsdPattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// R is the element of the output message, so a response starts there. The circular parts are the
// type Self, the groups G and A, which refer to themselves, and M2 and M3, which each name the
// other as substitution head. Head is abstract, so M1 has to stand in for it. No element has the
// type Derived; a response selects it with xsi:type on an element of type Base, such as k, and
// reaches Ints through it.
const char* const kWsdl = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:t="urn:t" targetNamespace="urn:t">
  <types><xs:schema targetNamespace="urn:t" elementFormDefault="qualified">
    <xs:simpleType name="Code"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{2}\d+"/>
      <xs:maxLength value="8"/><xs:enumeration value="AB1"/><xs:enumeration value="CD22"/></xs:restriction></xs:simpleType>
    <xs:simpleType name="Ints"><xs:list itemType="xs:long"/></xs:simpleType>
    <xs:simpleType name="Either"><xs:union memberTypes="xs:date xs:unsignedByte t:Code"/></xs:simpleType>
    <xs:simpleType name="Self"><xs:restriction base="t:Self"/></xs:simpleType>
    <xs:group name="G"><xs:choice><xs:element name="g" type="xs:duration"/><xs:group ref="t:G"/></xs:choice></xs:group>
    <xs:attributeGroup name="A"><xs:attribute name="x" type="xs:boolean"/><xs:attributeGroup ref="t:A"/></xs:attributeGroup>
    <xs:complexType name="Base"><xs:sequence><xs:element name="b" type="xs:decimal" minOccurs="0"/></xs:sequence>
      <xs:attributeGroup ref="t:A"/></xs:complexType>
    <xs:complexType name="Derived"><xs:complexContent><xs:extension base="t:Base"><xs:all>
      <xs:element name="c" type="t:Code"/><xs:element name="d" type="t:Ints" minOccurs="0"/></xs:all>
      </xs:extension></xs:complexContent></xs:complexType>
    <xs:complexType name="Amount"><xs:simpleContent><xs:extension base="xs:float">
      <xs:attribute name="unit" use="required"/></xs:extension></xs:simpleContent></xs:complexType>
    <xs:element name="Head" abstract="true" type="t:Base"/>
    <xs:element name="M1" substitutionGroup="t:Head"/>
    <xs:element name="M2" substitutionGroup="t:M3"/><xs:element name="M3" substitutionGroup="t:M2"/>
    <xs:element name="R"><xs:complexType><xs:sequence maxOccurs="3">
      <xs:choice><xs:element name="e" type="t:Either"/><xs:element name="s" type="t:Self"/>
        <xs:group ref="t:G" minOccurs="2"/></xs:choice>
      <xs:element name="k" type="t:Base" nillable="true" minOccurs="0" maxOccurs="unbounded"/>
      <xs:element name="m" type="t:Amount" minOccurs="0"/>
      <xs:element ref="t:Head" minOccurs="0" maxOccurs="2"/><xs:element ref="t:M2" minOccurs="0"/>
      <xs:any namespace="##other urn:x" processContents="lax" minOccurs="0"/><xs:any minOccurs="0"/>
    </xs:sequence><xs:anyAttribute/></xs:complexType></xs:element>
  </xs:schema></types>
  <message name="In"/><message name="Out"><part name="p" element="t:R"/></message>
  <portType name="P"><operation name="Op"><input message="t:In"/><output message="t:Out"/></operation></portType>
  <binding name="B" type="t:P"><soap:binding style="document"/><operation name="Op"><input><soap:body/></input>
    <output><soap:body/></output></operation></binding>
</definitions>)";

// Built on the first call and shared by all later inputs, so the WSDL is parsed once per process.
// A failure aborts at once, because the text is fixed and no input can be the cause.
const quillmar::soap::WsdlModel& model() {
    static const auto built = [] {
        auto parsed = quillmar::soap::parseXml(kWsdl);
        if (!parsed) std::abort();
        std::vector<quillmar::soap::LoadedDocument> documents;
        documents.push_back({"urn:fuzz", kWsdl, std::move(*parsed)});
        auto wsdl = quillmar::soap::buildWsdlModel(std::move(documents));
        if (!wsdl) std::abort();
        // This unwraps the result and keeps the handle inside it; the static holds that handle, so
        // the reference returned below stays valid between inputs.
        return *wsdl;
    }();
    return *built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    // Without a newline the whole input becomes the pattern: "a+\n<x/>" gives "a+" and "<x/>",
    // while "abc" gives "abc" and an empty rest.
    const std::string_view pattern = input.substr(0, newline);
    // The check for npos is needed because npos + 1 wraps to 0, which would hand the whole input
    // over a second time as the document.
    const std::string_view rest =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    // The pattern is arbitrary text and goes on to matching whether or not it is well formed. The
    // verdict is dropped, as there is nothing to compare it with; only crashes and hangs count.
    const quillmar::soap::XsdPattern compiled(pattern);
    (void)compiled.matches(rest);
    const auto& wsdl = model();
    // The WSDL declares one port type with one operation, so index 0 is the only choice for both.
    // The output message of that operation leads to R.
    const auto errors =
        quillmar::soap::validateSoapResponse(rest, wsdl, wsdl.interfaces.at(0).operations.at(0), "1.1");
    // One entry above kMaxErrors is still accepted; the run aborts from kMaxErrors + 2 on. This
    // keeps the list bounded however broken the response is.
    if (errors.size() > quillmar::soap::SchemaValidator::kMaxErrors + 1) std::abort();
    // An empty list is a valid verdict, but an entry without text would tell the user nothing.
    for (const auto& error : errors) {
        if (error.empty()) std::abort();
    }
    return 0;
}
