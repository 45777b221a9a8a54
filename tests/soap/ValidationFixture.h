#pragma once

#include "soap/SchemaValidator.h"
#include "soap/WsdlLoader.h"
#include "soap/WsdlModel.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A one-operation service ("Op", SOAP 1.1 binding) built from schema text, and SOAP responses for it.
namespace quillmar::soap::validation {

inline constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";

struct Service {
    std::string schemas;  // inside <types>; prefixes xs (XML Schema) and tns (urn:t) are declared
    std::string outParts = R"(<part name="p" element="tns:Root"/>)";
    std::string style = "document";
    std::string bodyAttributes;  // on the output's soap:body
    bool oneWay = false;
};

inline std::string wsdlText(const Service& service) {
    const std::string output = service.oneWay ? "" : R"(<output message="svc:Out"/>)";
    const std::string boundOutput =
        service.oneWay ? "" : "<output><soap:body " + service.bodyAttributes + "/></output>";
    return R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:svc="urn:svc" xmlns:tns="urn:t" targetNamespace="urn:svc">
  <types>)" +
           service.schemas +
           R"(</types>
  <message name="In"/>
  <message name="Out">)" +
           service.outParts + R"(</message>
  <portType name="P"><operation name="Op"><input message="svc:In"/>)" +
           output + R"(</operation></portType>
  <binding name="B" type="svc:P"><soap:binding style=")" +
           service.style + R"("/>
    <operation name="Op"><soap:operation soapAction="urn:op"/><input><soap:body/></input>)" +
           boundOutput + R"(</operation>
  </binding>
</definitions>)";
}

inline std::shared_ptr<const WsdlModel> modelOf(const Service& service) {
    const std::string url = "http://h/svc.wsdl";
    auto loaded = test::await(loadWsdlDocuments(url, cacheFetcher({{url, wsdlText(service)}})));
    EXPECT_TRUE(loaded) << loaded.error();
    if (!loaded) return nullptr;
    auto built = buildWsdlModel(std::move(loaded).value());
    EXPECT_TRUE(built) << built.error();
    return built ? *built : nullptr;
}

// A schema with target namespace urn:t; attributes go on the schema element.
inline std::string schema(const std::string& declarations, const std::string& attributes = "") {
    return R"(<xs:schema targetNamespace="urn:t" )" + attributes + ">" + declarations + "</xs:schema>";
}

// The global element Root with an anonymous complex type of this content.
inline std::string root(const std::string& content, const std::string& typeAttributes = "") {
    return R"(<xs:element name="Root"><xs:complexType )" + typeAttributes + ">" + content +
           "</xs:complexType></xs:element>";
}

// A SOAP envelope of the version around the body content; tns (urn:t) and xsi are declared on it.
inline std::string envelope(const std::string& body, std::string_view version = "1.1") {
    const std::string envelopeNamespace = version == "1.2" ? "http://www.w3.org/2003/05/soap-envelope"
                                                           : "http://schemas.xmlsoap.org/soap/envelope/";
    return "<soapenv:Envelope xmlns:soapenv=\"" + envelopeNamespace + "\" xmlns:tns=\"urn:t\" xmlns:xsi=\"" +
           std::string(kXsi) + "\"><soapenv:Header/><soapenv:Body>" + body +
           "</soapenv:Body></soapenv:Envelope>";
}

inline std::vector<std::string> validate(const Service& service, const std::string& response,
                                         std::string_view version = "1.1") {
    const auto model = modelOf(service);
    if (!model) return {"(no model)"};
    return validateSoapResponse(response, *model, model->interfaces.at(0).operations.at(0), version);
}

// The errors for a body under a document-style service with these schemas.
inline std::vector<std::string> validateBody(const std::string& schemas, const std::string& body) {
    Service service;
    service.schemas = schemas;
    return validate(service, envelope(body));
}

}  // namespace quillmar::soap::validation
