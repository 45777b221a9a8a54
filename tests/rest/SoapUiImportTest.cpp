/*
 * Tests converting SoapUI project files into the application's own model, and telling such files
 * apart. Small XML fragments are kept as constants, wrapped by soapUi into a whole document and
 * passed to the importer through imported. The checks cover the converted project, the lists of
 * imported and skipped items shown to the user, and the errors for input that must be refused.
 * References in suites and mocks go by name, so a test places the interface they mean in the same
 * document. Several tests also write the result and read it back.
 */
#include "rest/soapui/SoapUiImport.h"

#include "model/Messages.h"
#include "model/ProjectFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace quillmar::rest {
namespace {

// Puts the fragments into a root element that declares the con and xsi prefixes they use. The text
// is inserted as it is, so callers must pass well-formed, already escaped XML unless they want a
// parse error.
std::string soapUi(std::string_view inner, std::string_view attributes = R"(name="Shop")") {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") +
           R"(<con:soapui-project xmlns:con="http://eviware.com/soapui/config" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )" +
           std::string(attributes) + ">" + std::string(inner) + "</con:soapui-project>";
}

// For input that should convert. It uses EXPECT because ASSERT needs a function returning void;
// after a failure the caller gets an empty import and its own checks fail as well.
SoapUiImport imported(const std::string& text) {
    Result<SoapUiImport> result = importSoapUiProject(text);
    // error() is only read when the import failed, since a successful result has none.
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    // Moves the value out of the result, which is not used again.
    return result.ok() ? std::move(result).value() : SoapUiImport{};
}

// Compares whole lines, not parts of them, so a changed count or wording is noticed.
bool contains(const std::vector<std::string>& lines, std::string_view wanted) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line == wanted; });
}

class SoapUiImportTest : public ::testing::Test {
protected:
    // Sets English before every test, which also undoes the German chosen by one test of this
    // fixture.
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
};

// A template with %V%, %T% and %A% for SOAP version, timeout and auth type. It carries special
// cases on purpose: an endpoint with blanks around it, another that is only a blank, a request
// without an endpoint of its own, a header entry with an empty key, and a body whose line ends in
// a carriage return and a line feed.
constexpr const char* kWsdlInterface = R"(
<con:interface xsi:type="con:WsdlInterface" name="OrdersSoap" bindingName="{urn:o}OrdersSoap" soapVersion="%V%"
    definition="http://h/orders?wsdl">
  <con:definitionCache type="TEXT" rootPart="http://h/orders?wsdl">
    <con:part><con:url>http://h/orders?wsdl</con:url><con:content><![CDATA[<definitions/>]]></con:content></con:part>
    <con:part><con:url>http://h/types.xsd</con:url><con:content><![CDATA[<schema/>]]></con:content></con:part>
  </con:definitionCache>
  <con:endpoints><con:endpoint> http://h/orders </con:endpoint><con:endpoint> </con:endpoint></con:endpoints>
  <con:operation name="Place" action="urn:place">
    <con:call name="Request 1">
      <con:settings>
        <con:setting id="com.eviware.soapui.impl.wsdl.WsdlRequest@request-headers">&lt;xml-fragment xmlns:con="http://eviware.com/soapui/config">&lt;con:entry key="X-Trace" value="1"/>&lt;con:entry key="" value="dropped"/>&lt;/xml-fragment></con:setting>
        <con:setting id="HttpSettings@socket_timeout">%T%</con:setting>
      </con:settings>
      <con:endpoint></con:endpoint>
      <con:request><![CDATA[<env>]]>&#13;<![CDATA[
</env>]]></con:request>
      <con:credentials><con:username>bob</con:username><con:password>pw</con:password><con:domain>D</con:domain><con:authType>%A%</con:authType></con:credentials>
    </con:call>
  </con:operation>
  <con:operation name="Cancel"/>
</con:interface>)";

// Fills the three placeholders. Each occurs once, and only its first occurrence is replaced. If
// one were removed from the template, find would return npos and replace would throw.
std::string wsdlInterface(const std::string& version, const std::string& timeout, const std::string& auth) {
    std::string text = kWsdlInterface;
    // The first pair spells out its type so that the list's element type can be deduced; the
    // others follow it.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"%V%", version}, {"%T%", timeout}, {"%A%", auth}}) {
        text.replace(text.find(key), key.size(), value);
    }
    return text;
}

// Walks through one complete SOAP interface, from its attributes down to the request's
// credentials, and then checks the report lines.
TEST_F(SoapUiImportTest, convertsSoapInterfacesWithTheirCacheRequestsAndCredentials) {
    const SoapUiImport result = imported(soapUi(wsdlInterface("1_2", "5000", "NTLM")));
    const model::Project& project = result.project;
    EXPECT_EQ(project.name, "Shop");
    ASSERT_EQ(project.interfaces.size(), 1u);
    const model::Interface& interface = project.interfaces[0];
    EXPECT_EQ(interface.soapVersion, model::SoapVersion::Soap12);
    EXPECT_EQ(interface.bindingName, "{urn:o}OrdersSoap");
    EXPECT_EQ(interface.definitionUrl, "http://h/orders?wsdl");
    // The endpoint is trimmed and the blank one dropped, which leaves one of two.
    EXPECT_EQ(interface.endpoints, std::vector<std::string>{"http://h/orders"});
    ASSERT_EQ(interface.operations.size(), 2u);
    EXPECT_EQ(interface.operations[0].soapAction, "urn:place");
    const model::SoapRequest& request = interface.operations[0].requests.at(0);
    // The request's own endpoint element is empty, so the interface's first endpoint is used.
    EXPECT_EQ(request.endpoint, "http://h/orders");
    // The source holds "<env>", a carriage return and a line feed, split over two CDATA sections.
    // They are joined and the line end becomes a single "\n".
    EXPECT_EQ(request.body, "<env>\n</env>");
    EXPECT_EQ(request.timeoutMs, 5000);
    // The headers are stored as escaped XML inside a setting and need a parse of their own. The
    // entry with the empty key is dropped; the other arrives enabled.
    EXPECT_EQ(request.headers, (std::vector<model::Header>{{"X-Trace", "1", true}}));
    ASSERT_TRUE(request.auth);
    EXPECT_EQ(request.auth->type, model::AuthType::Ntlm);
    // The domain is kept for NTLM; the next test shows it dropped for other types.
    EXPECT_EQ(request.auth->domain, "D");
    ASSERT_EQ(project.definitions.count("http://h/orders?wsdl"), 1u);
    // Both cached parts, the WSDL and its schema, are filed under the root part's address.
    EXPECT_EQ(project.definitions.at("http://h/orders?wsdl").size(), 2u);

    // The order of these lines is part of the check. The counts come from the converted items: two
    // operations, of which only "Place" has a request.
    EXPECT_EQ(result.imported, (std::vector<std::string>{"1 SOAP interface with 2 operations", "1 request",
                                                         "1 WSDL definition (cache, usable offline)",
                                                         "Authentication on 1 request (passwords are stored as plain "
                                                         "text in the project file; better use ${#Env#…})"}));
    EXPECT_TRUE(result.skipped.empty());
    // The result is a valid project file.
    EXPECT_TRUE(model::readProject(model::writeProject(project)).ok());
}

// Shows how loose values are mapped. "1_2" gives SOAP 1.2, anything else 1.1. The timeouts "0",
// "soon" and "-5" become 60000, while "12.9" is cut to 12. "Global HTTP Settings" becomes Basic
// when a user is given; an unknown type such as OAuth gives no auth and one skipped line.
TEST_F(SoapUiImportTest, readsSettingsAndCredentialsByTheirRules) {
    struct Case {
        const char* name;
        std::string version, timeout, auth;
        model::SoapVersion soapVersion;
        std::int64_t timeoutMs;
        // Without a value the request must have no auth at all, which is different from an
        // explicit type.
        std::optional<model::AuthType> authType;
        const char* skipped;  // nullptr: no skipped line
    } cases[] = {
        {"soap 1.1, basic", "1_1", "0", "Basic", model::SoapVersion::Soap11, 60000, model::AuthType::Basic, nullptr},
        {"text timeout, digest", "", "soon", "Digest", model::SoapVersion::Soap11, 60000, model::AuthType::Digest, nullptr},
        {"global settings with user", "1_2", "-5", "Global HTTP Settings", model::SoapVersion::Soap12, 60000,
         model::AuthType::Basic, nullptr},
        {"no authorization", "1_2", "12.9", "No Authorization", model::SoapVersion::Soap12, 12, std::nullopt, nullptr},
        {"oauth", "x", "1", "OAuth 2.0", model::SoapVersion::Soap11, 1, std::nullopt,
         "Authentication “OAuth 2.0” on 1 request (not supported)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoapUiImport result = imported(soapUi(wsdlInterface(c.version, c.timeout, c.auth)));
        const model::SoapRequest& request = result.project.interfaces.at(0).operations.at(0).requests.at(0);
        EXPECT_EQ(result.project.interfaces[0].soapVersion, c.soapVersion);
        EXPECT_EQ(request.timeoutMs, c.timeoutMs);
        // Both sides are optionals, so one comparison covers a wrong type as well as auth that is
        // present or absent against expectation.
        EXPECT_EQ(request.auth ? std::optional(request.auth->type) : std::nullopt, c.authType);
        if (request.auth) {
            // The template always contains the domain "D", but in this table only Basic and Digest
            // remain, and they do not keep it.
            EXPECT_FALSE(request.auth->domain.has_value());
        }
        // Requires the whole list to match, so an unexpected extra line fails too.
        EXPECT_EQ(result.skipped, c.skipped ? std::vector<std::string>{c.skipped} : std::vector<std::string>{});
    }
}

// Two interfaces name the same definition address, so the project holds that definition once and
// the report counts one. Interfaces of another type, or without a type, are not converted but are
// named in the skipped list.
TEST_F(SoapUiImportTest, storesASharedWsdlCacheOnceAndListsUnknownInterfaceTypes) {
    const std::string two = wsdlInterface("1_1", "1", "") + wsdlInterface("1_2", "1", "") +
                            R"(<con:interface xsi:type="con:JmsInterface" name="Queue"/><con:interface name="Bare"/>)";
    const SoapUiImport result = imported(soapUi(two));
    EXPECT_EQ(result.project.interfaces.size(), 2u);
    EXPECT_EQ(result.project.definitions.size(), 1u);
    EXPECT_TRUE(contains(result.imported, "1 WSDL definition (cache, usable offline)"));
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"Interface „Queue“ vom Typ con:JmsInterface",
                                                        "Interface „Bare“ vom Typ unbekannt"}));
}

// Covers nesting and naming: a base path, an outer resource with a header parameter, a nameless
// inner resource with a relative path, a lower-case verb, the unknown verb "FROB", and a request
// that overrides one parameter and adds another.
constexpr const char* kRestService = R"(
<con:interface xsi:type="con:RestService" name="Shop API" basePath="/api">
  <con:endpoints><con:endpoint>http://h</con:endpoint></con:endpoints>
  <con:resource name="Orders" path="/orders">
    <con:parameters><con:parameter><con:name>tenant</con:name><con:default>acme</con:default><con:style>HEADER</con:style></con:parameter></con:parameters>
    <con:method name="getOrder" method="get">
      <con:request name="Request 1"><con:endpoint/><con:request/></con:request>
    </con:method>
    <con:method name="listOrders" method="FROB">
      <con:parameters><con:parameter><con:name>page</con:name><con:value>1</con:value></con:parameter></con:parameters>
      <con:request name="Request 1"><con:parameters><entry key="page" value="3" xmlns="http://eviware.com/soapui/config"/><entry key="extra" value="x" xmlns="http://eviware.com/soapui/config"/></con:parameters></con:request>
      <con:request name="Special"/>
    </con:method>
    <con:resource path="{id}">
      <con:parameters><con:parameter><con:name>id</con:name><con:style>TEMPLATE</con:style></con:parameter></con:parameters>
      <con:method name="DELETE" method="DELETE"><con:request name="Request 2"/></con:method>
    </con:resource>
  </con:resource>
</con:interface>)";

// The model has one flat list of resources, so nested ones get their full path and the parameters
// of their parents.
TEST_F(SoapUiImportTest, flattensNestedRestResourcesWithInheritedParameters) {
    const SoapUiImport result = imported(soapUi(kRestService));
    ASSERT_EQ(result.project.restServices.size(), 1u);
    const model::RestService& service = result.project.restServices[0];
    ASSERT_EQ(service.resources.size(), 2u);
    // Base path "/api" and resource path "/orders" are joined without a doubled slash.
    EXPECT_EQ(service.resources[0].path, "/api/orders");
    // The inner path "{id}" has no slash of its own, so one is inserted.
    EXPECT_EQ(service.resources[1].path, "/api/orders/{id}");
    // A resource without a name takes its full path as name.
    EXPECT_EQ(service.resources[1].name, "/api/orders/{id}");
    ASSERT_EQ(service.resources[1].params.size(), 2u);
    // Inherited parameters come before the resource's own, so tenant precedes id.
    EXPECT_EQ(service.resources[1].params[0].name, "tenant");
    EXPECT_EQ(service.resources[1].params[0].style, model::ParamStyle::Header);
    EXPECT_EQ(service.resources[1].params[1].style, model::ParamStyle::Template);

    const auto& methods = service.resources[0].methods;
    ASSERT_EQ(methods.size(), 2u);
    // The file has "get" in lower case; the verb is matched without regard to case.
    EXPECT_EQ(methods[0].method, model::HttpMethod::Get);
    // "Request 1" says little, so a method's only request takes the method's name.
    EXPECT_EQ(methods[0].requests.at(0).name, "getOrder");
    EXPECT_EQ(methods[0].requests[0].endpoint, "http://h");
    // The unknown verb "FROB" falls back to GET, and the method is kept.
    EXPECT_EQ(methods[1].method, model::HttpMethod::Get);
    // With several requests the method name alone would not be enough, so it is put in front of
    // the generic one. "Special" on the next line is a name of its own and stays.
    EXPECT_EQ(methods[1].requests.at(0).name, "listOrders – Request 1");
    EXPECT_EQ(methods[1].requests.at(1).name, "Special");
    // Parameters arrive in the order resource, method, request. The request's "3" replaces the
    // method's "1" for page in place, and "extra", declared nowhere above, is appended as a query
    // parameter.
    const auto& params = methods[1].requests[0].params;
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].value, "acme");
    EXPECT_EQ(params[1].value, "3");
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair{params[2].name, params[2].style}), (std::pair{std::string("extra"), model::ParamStyle::Query}));
    // A method named as its HTTP method keeps the generic names.
    EXPECT_EQ(service.resources[1].methods.at(0).requests.at(0).name, "Request 2");
    // Four requests in all: one for getOrder, two for listOrders and one for the inner DELETE
    // method.
    EXPECT_TRUE(contains(result.imported, "1 REST service with 2 resources and 4 requests"));
}

// One test case with a step of each convertible kind, steps that refer to nothing known,
// unsupported step types, and two load tests. Many values are empty, zero or not a number, in
// order to reach the defaults.
constexpr const char* kSuite = R"(
<con:testSuite name="Checks">
  <con:properties><con:property><con:name>s</con:name><con:value> 1 </con:value></con:property></con:properties>
  <con:testCase name="Flow" failOnError="false" disabled="true">
    <con:testStep type="request" name="Place it">
      <con:config xsi:type="con:RequestStep"><con:interface>OrdersSoap</con:interface><con:operation>Place</con:operation>
        <con:request name="ignored"><con:endpoint/><con:request>&lt;x/></con:request>
          <con:assertion type="SOAP Response" name=""/>
          <con:assertion type="Simple Contains" name="has ok"><con:configuration><token>ok</token><ignoreCase>true</ignoreCase><useRegEx>false</useRegEx></con:configuration></con:assertion>
          <con:assertion type="XPath Match" name="xp"><con:configuration><path>declare namespace a='urn:a';&#13;
//a:id</path><content>7</content><allowWildcards>true</allowWildcards></con:configuration></con:assertion>
          <con:assertion type="Response SLA Assertion" name="sla"><con:configuration><SLA>0</SLA></con:configuration></con:assertion>
          <con:assertion type="GroovyScriptAssertion" name="groovy"><con:configuration><scriptText>assert true</scriptText></con:configuration></con:assertion>
          <con:assertion type="GroovyScriptAssertion" name="groovy 2"/>
        </con:request>
      </con:config>
    </con:testStep>
    <con:testStep type="request" name="Lost"><con:config><con:interface>OrdersSoap</con:interface><con:operation>Nope</con:operation></con:config></con:testStep>
    <con:testStep type="restrequest" name="Fetch">
      <con:config service="Shop API" resourcePath="/orders/{id}" methodName="DELETE">
        <con:restRequest name="x"><con:assertion type="Valid HTTP Status Codes"><con:configuration><codes>200,204</codes></con:configuration></con:assertion>
        <con:assertion type="JsonPath Count"><con:configuration><path>$.items</path><content>3</content></con:configuration></con:assertion></con:restRequest>
      </con:config>
    </con:testStep>
    <con:testStep type="restrequest" name="Nowhere"><con:config service="Other" resourcePath="/x"/></con:testStep>
    <con:testStep type="httprequest" name="Plain">
      <con:config method="post"><con:endpoint>http://plain:81/a/b?q=1&amp;r=two</con:endpoint><con:request>{}</con:request></con:config>
    </con:testStep>
    <con:testStep type="transfer" name="Move">
      <con:config><con:transfers ignoreEmpty="true"><con:name>t</con:name><con:sourceType>Response</con:sourceType><con:sourceStep>Place it</con:sourceStep><con:sourcePath>//a</con:sourcePath><con:targetType>Request</con:targetType><con:targetStep>Fetch</con:targetStep><con:targetPath>//b</con:targetPath></con:transfers>
      <con:transfers setNullOnMissingSource="false" transferToAll="true" disabled="true"><con:name>u</con:name></con:transfers></con:config>
    </con:testStep>
    <con:testStep type="properties" name="Props"><con:config><con:properties><con:property><con:name>p</con:name><con:value>v</con:value></con:property></con:properties></con:config></con:testStep>
    <con:testStep type="delay" name="Wait"><con:config><delay>0</delay></con:config></con:testStep>
    <con:testStep type="delay" name="Wait more"><con:config><delay>250</delay></con:config></con:testStep>
    <con:testStep type="goto" name="Jump"><con:config><condition><name>again</name><expression>//retry</expression><targetStep>Place it</targetStep></condition></con:config></con:testStep>
    <con:testStep type="groovy" name="Script"><con:config><script>log.info 'a'&#13;
log.info 'b'</script></con:config></con:testStep>
    <con:testStep type="jdbc" name="Db"/>
    <con:testStep type="jdbc" name="Db 2"/>
    <con:testStep type="manualTestStep" name="Manual"/>
    <con:loadTest name="Load"><con:threadCount>0</con:threadCount><con:limitType>COUNT</con:limitType><con:testLimit>500</con:testLimit>
      <con:loadStrategy><con:type>Simple</con:type><con:config><testDelay>250</testDelay></con:config></con:loadStrategy></con:loadTest>
    <con:loadTest threadCount="8"><con:testLimit>0</con:testLimit><con:loadStrategy><con:config><testDelay>soon</testDelay></con:config></con:loadStrategy></con:loadTest>
  </con:testCase>
</con:testSuite>)";

// The interface and REST fragments are included because the steps name "OrdersSoap" and "Shop
// API". The importer has to turn those names into the ids of the converted nodes.
TEST_F(SoapUiImportTest, convertsSuitesCasesStepsAssertionsAndLoadTests) {
    const SoapUiImport result = imported(soapUi(wsdlInterface("1_1", "1", "") + kRestService + kSuite));
    const model::Project& project = result.project;
    ASSERT_EQ(project.testSuites.size(), 1u);
    const model::TestSuite& suite = project.testSuites[0];
    // Property values are taken as they are: the blanks in " 1 " stay, unlike those around
    // endpoints.
    EXPECT_EQ(suite.properties, (std::vector<model::Property>{{"s", " 1 "}}));
    const model::TestCase& testCase = suite.testCases.at(0);
    EXPECT_TRUE(testCase.disabled);
    EXPECT_FALSE(testCase.abortOnError);
    // Fourteen steps are in the file. The two jdbc steps and the manual one are left out and
    // reported as skipped, which leaves 11 and sets the indexes used below.
    ASSERT_EQ(testCase.steps.size(), 11u);

    const model::TestStep& place = testCase.steps[0];
    EXPECT_EQ(place.type, model::StepType::Request);
    // Ids are created during the import, so they are compared with the converted interface and not
    // with literal values.
    EXPECT_EQ(place.interfaceId, project.interfaces[0].id);
    EXPECT_EQ(place.operationId, project.interfaces[0].operations[0].id);
    const auto& soapRequest = std::get<model::SoapRequest>(place.request);
    // The embedded request belongs to the step: it shares the step's id and takes the step's name,
    // not the "ignored" in the file.
    EXPECT_EQ(soapRequest.id, place.id);
    EXPECT_EQ(soapRequest.name, "Place it");
    EXPECT_EQ(soapRequest.endpoint, "http://h/orders");
    ASSERT_EQ(place.assertions.size(), 6u);
    // An assertion without a name is named after its type.
    EXPECT_EQ(place.assertions[0].name, "SOAP Response");
    EXPECT_EQ(place.assertions[1].type, model::AssertionType::Contains);
    EXPECT_TRUE(place.assertions[1].ignoreCase);
    EXPECT_EQ(place.assertions[1].token, "ok");
    EXPECT_EQ(place.assertions[2].path, "declare namespace a='urn:a';\n//a:id");
    EXPECT_EQ(place.assertions[2].expected, "7");
    EXPECT_TRUE(place.assertions[2].allowWildcards);
    // A limit of 0 is not taken over; 1000 is used in its place.
    EXPECT_EQ(place.assertions[3].maxMs, 1000);
    // The unsupported Groovy assertion is kept with its type and configuration, so its content is
    // not lost. The second one has no configuration and yields an empty text.
    EXPECT_EQ(place.assertions[4].type, model::AssertionType::Unsupported);
    EXPECT_EQ(place.assertions[4].soapUiType, "GroovyScriptAssertion");
    EXPECT_NE(place.assertions[4].config.find("<scriptText>assert true</scriptText>"), std::string::npos);
    EXPECT_EQ(place.assertions[5].config, "");

    // For "Lost" the interface is known but the operation "Nope" is not. The half that was found
    // is kept, and the step stays in the case.
    EXPECT_TRUE(testCase.steps[1].interfaceId.size() > 0);
    EXPECT_TRUE(testCase.steps[1].operationId.empty());

    const model::TestStep& fetch = testCase.steps[2];
    EXPECT_EQ(fetch.type, model::StepType::RestRequest);
    EXPECT_EQ(fetch.serviceId, project.restServices[0].id);
    // The step says "/orders/{id}" without the base path. It must still find the flattened inner
    // resource and then take over its full path.
    EXPECT_EQ(fetch.resourceId, project.restServices[0].resources[1].id);
    EXPECT_EQ(fetch.method, model::HttpMethod::Delete);
    EXPECT_EQ(fetch.path, "/api/orders/{id}");
    // Both come from the resource, the inherited tenant and its own id, since the step's request
    // lists none.
    EXPECT_EQ(std::get<model::RestRequest>(fetch.request).params.size(), 2u);
    EXPECT_EQ(fetch.assertions.at(0).codes, "200,204");
    EXPECT_EQ(fetch.assertions.at(1).expected, "3");

    const model::TestStep& nowhere = testCase.steps[3];
    // The service "Other" does not exist, so no id is set, but the path from the file is kept.
    EXPECT_TRUE(nowhere.serviceId.empty());
    EXPECT_EQ(nowhere.path, "/x");

    const model::TestStep& plain = testCase.steps[4];
    EXPECT_EQ(plain.method, model::HttpMethod::Post);
    EXPECT_EQ(plain.path, "/a/b");
    const auto& plainRequest = std::get<model::RestRequest>(plain.request);
    EXPECT_EQ(plainRequest.endpoint, "http://plain:81");
    ASSERT_EQ(plainRequest.params.size(), 2u);
    EXPECT_EQ(plainRequest.params[1].value, "two");
    EXPECT_EQ(plainRequest.body, "{}");

    const auto& transfers = testCase.steps[5].transfers;
    ASSERT_EQ(transfers.size(), 2u);
    // The fields are step, property and path, in that order.
    EXPECT_EQ(transfers[0].source, (model::TransferEnd{"Place it", "Response", "//a"}));
    // The first transfer does not mention this setting, so true is the default; the second one
    // turns it off explicitly.
    EXPECT_TRUE(transfers[0].setNullOnMissingSource);
    EXPECT_TRUE(transfers[0].ignoreEmpty);
    EXPECT_FALSE(transfers[1].setNullOnMissingSource);
    EXPECT_TRUE(transfers[1].transferToAll);
    EXPECT_TRUE(transfers[1].disabled);
    EXPECT_EQ(testCase.steps[6].properties, (std::vector<model::Property>{{"p", "v"}}));
    // A delay of 0 becomes 1000, while the 250 of the next step is kept.
    EXPECT_EQ(testCase.steps[7].delayMs, 1000);
    EXPECT_EQ(testCase.steps[8].delayMs, 250);
    // A condition holds its name, its expression and the step to jump to.
    EXPECT_EQ(testCase.steps[9].conditions, (std::vector<model::Condition>{{"again", "//retry", "Place it"}}));
    EXPECT_EQ(testCase.steps[10].language, model::ScriptLanguage::Groovy);
    // The carriage return before the line feed is removed here as well, as in request bodies and
    // XPath expressions.
    EXPECT_EQ(testCase.steps[10].script, "log.info 'a'\nlog.info 'b'");

    ASSERT_EQ(testCase.loadTests.size(), 2u);
    // The file says 0 threads; at least one is needed, so 1 is used.
    EXPECT_EQ(testCase.loadTests[0].threads, 1);
    EXPECT_EQ(testCase.loadTests[0].limitType, model::LimitType::Count);
    EXPECT_EQ(testCase.loadTests[0].limit, 500);
    EXPECT_EQ(testCase.loadTests[0].delayMs, 250);
    // The second load test has no name and gets a default one. Its thread count stands in an
    // attribute where the first uses an element, so both forms must be read.
    EXPECT_EQ(testCase.loadTests[1].name, "Last-Test");
    EXPECT_EQ(testCase.loadTests[1].threads, 8);
    // A limit of 0 is replaced by 60, and the unreadable delay "soon" becomes 0.
    EXPECT_EQ(testCase.loadTests[1].limit, 60);
    EXPECT_EQ(testCase.loadTests[1].delayMs, 0);

    // Eight assertions: six on "Place it" and two on "Fetch". The unsupported ones are counted
    // too, since they are taken over.
    EXPECT_TRUE(contains(result.imported, "1 test suite with 1 test case, 11 steps and 8 assertions"));
    EXPECT_TRUE(contains(result.imported, "2 load tests"));
    // Equal kinds are gathered into one line with a count. The last line counts "Lost" and
    // "Nowhere", which stay in the project although their reference was not found.
    EXPECT_EQ(result.skipped,
              (std::vector<std::string>{"2 test steps of type “jdbc” (not supported yet)",
                                        "1 test step of type “manualTestStep” (not supported yet)",
                                        "2 assertions “GroovyScriptAssertion” (taken over, but skipped)",
                                        "1 Groovy script (taken over, runnable after switching to JavaScript)",
                                        "2 request steps refer to an unknown interface or operation"}));
    // A project with empty references and unsupported assertions must still pass writing and
    // reading.
    EXPECT_TRUE(model::readProject(model::writeProject(project)).ok());
}

// Two mock services, SOAP and REST. Their operations cover each dispatch style the test checks,
// one unknown style, and responses with and without explicit status and media type.
constexpr const char* kMocks = R"(
<con:mockService port="0" path="/" name="Orders Mock">
  <con:mockOperation name="Place" interface="OrdersSoap" operation="Place">
    <con:dispatchStyle>QUERY_MATCH</con:dispatchStyle>
    <con:dispatchConfig xsi:type="con:MockOperationQueryMatchDispatch"><con:query><con:name>big</con:name><con:query>//amount</con:query><con:match>100</con:match><con:response>Big</con:response></con:query></con:dispatchConfig>
    <con:defaultResponse>Small</con:defaultResponse>
    <con:response name="Small"><con:responseContent>ok</con:responseContent><con:header><con:name>X-A</con:name><con:value>1</con:value></con:header></con:response>
    <con:response name="Big" httpResponseStatus="500" mediaType="text/plain"/>
  </con:mockOperation>
  <con:mockOperation name="Script"><con:dispatchStyle>SCRIPT</con:dispatchStyle><con:dispatchPath>def a = 1&#13;
return "Big"</con:dispatchPath></con:mockOperation>
  <con:mockOperation name="XPath"><con:dispatchStyle>XPATH</con:dispatchStyle><con:dispatchPath>//kind</con:dispatchPath></con:mockOperation>
  <con:mockOperation name="Other"><con:dispatchStyle>FANCY</con:dispatchStyle></con:mockOperation>
</con:mockService>
<con:restMockService port="9090" path="/mock" name="Rest Mock">
  <con:restMockAction name="/orders" method="post"><con:dispatchStyle>RANDOM</con:dispatchStyle><con:response name=""/></con:restMockAction>
  <con:restMockAction name="byId" resourcePath="/orders/{id}"/>
</con:restMockService>)";

// Checks the values filled in for a mock: port, path, status and media type, and how each dispatch
// style is mapped.
TEST_F(SoapUiImportTest, convertsSoapAndRestMockServices) {
    const SoapUiImport result = imported(soapUi(wsdlInterface("1_2", "1", "") + kMocks));
    const auto& mocks = result.project.mockServices;
    ASSERT_EQ(mocks.size(), 2u);
    // Port 0 in the file is replaced by 8088, and the path "/" is stored as an empty text.
    EXPECT_EQ(mocks[0].port, 8088);
    EXPECT_EQ(mocks[0].path, "");
    const model::MockOperation& place = mocks[0].operations.at(0);
    EXPECT_EQ(place.interfaceId, result.project.interfaces[0].id);
    // The action is not in the mock itself; it is looked up in the operation of the interface it
    // names.
    EXPECT_EQ(place.soapAction, "urn:place");
    // QUERY_MATCH turns into rules. The one rule compares the result of "//amount" in the request
    // body with "100" and then answers with the response "Big".
    EXPECT_EQ(place.dispatch, model::Dispatch::Rules);
    EXPECT_EQ(place.rules, (std::vector<model::MockRule>{{"big", model::RuleSource::Body, "//amount", "100", "Big"}}));
    EXPECT_EQ(place.defaultResponse, "Small");
    // A response without a media type gets the one that fits the interface's SOAP version, here
    // 1.2. The second response brings its own and keeps it.
    EXPECT_EQ(place.responses.at(0).mediaType, "application/soap+xml;charset=UTF-8");
    EXPECT_EQ(place.responses[0].status, 200);
    EXPECT_EQ(place.responses[0].headers, (std::vector<model::Header>{{"X-A", "1", true}}));
    EXPECT_EQ(place.responses[1].status, 500);
    EXPECT_EQ(place.responses[1].mediaType, "text/plain");
    EXPECT_EQ(mocks[0].operations[1].dispatch, model::Dispatch::Script);
    // The Groovy text is not converted but kept as comment lines under a note. Each source line is
    // prefixed on its own, so none of it can run as JavaScript.
    EXPECT_EQ(mocks[0].operations[1].script,
              "// From SoapUI (Groovy), please rewrite in JavaScript:\n// def a = 1\n// return \"Big\"");
    EXPECT_EQ(mocks[0].operations[2].expression, "//kind");
    // An unknown style such as "FANCY" falls back to answering in sequence.
    EXPECT_EQ(mocks[0].operations[3].dispatch, model::Dispatch::Sequence);
    EXPECT_EQ(mocks[0].operations[3].responses.size(), 0u);

    EXPECT_EQ(mocks[1].port, 9090);
    EXPECT_EQ(mocks[1].path, "/mock");
    const model::MockOperation& post = mocks[1].operations.at(0);
    EXPECT_EQ(post.kind, model::MockKind::Rest);
    EXPECT_EQ(post.method, model::HttpMethod::Post);
    // This action has no resourcePath, so its name "/orders" serves as the path. The second action
    // has one, and there it is used and not the name.
    EXPECT_EQ(post.path, "/orders");
    EXPECT_EQ(post.dispatch, model::Dispatch::Random);
    // A REST mock has no SOAP version to derive a media type from, so it stays empty.
    EXPECT_EQ(post.responses.at(0).mediaType, "");
    EXPECT_EQ(mocks[1].operations[1].path, "/orders/{id}");
    // Four operations in the first service and two in the second.
    EXPECT_TRUE(contains(result.imported, "2 mock services with 6 operations"));
    EXPECT_TRUE(contains(result.skipped, "1 Groovy script (taken over, runnable after switching to JavaScript)"));
    EXPECT_TRUE(model::readProject(model::writeProject(result.project)).ok());
}

// The same report in the other language, with singular and plural forms: one interface but two
// operations. It also shows the line for project properties and its place before the
// authentication line.
TEST_F(SoapUiImportTest, writesTheReportInGerman) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    const SoapUiImport result = imported(soapUi(wsdlInterface("1_1", "1", "Basic") + kRestService +
                                                R"(<con:properties><con:property><con:name>a</con:name></con:property></con:properties>)"));
    EXPECT_EQ(result.imported,
              (std::vector<std::string>{"1 SOAP-Interface mit 2 Operationen", "1 Request",
                                        "1 WSDL-Definition (Cache, offline nutzbar)",
                                        "1 REST-Service mit 2 Ressourcen und 4 Requests", "1 Projekt-Property",
                                        "Authentifizierung bei 1 Request (Passwörter stehen im Klartext in der "
                                        "Projektdatei; besser ${#Env#…} verwenden)"}));
}

// Passes the length along, so binary input with zero bytes is encoded in full.
std::string base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// Builds gzip data in memory, because the importer should accept compressed cache contents and
// tests need to cut or inflate them at will.
std::string gzipped(const std::string& text) {
    z_stream stream{};
    // For zlib, 15 is the largest window and adding 16 asks for a gzip header and trailer in place
    // of the zlib ones.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper limit for the output, with some spare on top, so a single
    // deflate call with Z_FINISH can complete the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    // zlib declares next_in without const by default but does not write through it, so the cast
    // leaves text unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes written; the unused tail would otherwise be encoded along
    // with them.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// An interface with nothing but a cache of a single part, so that decoding is the only thing that
// varies.
std::string encodedCache(const std::string& content) {
    return R"(<con:interface xsi:type="con:WsdlInterface" name="Enc"><con:definitionCache type="BINARY" rootPart="http://e">)"
           R"(<con:part><con:url>http://e</con:url><con:content>)" + content +
           R"(</con:content></con:part></con:definitionCache></con:interface>)";
}

// Content may be Base64 of plain text or Base64 of gzip data, and both must give the same WSDL. If
// decoding fails, the interface itself is still imported and one skipped line names it.
TEST_F(SoapUiImportTest, decodesEncodedWsdlCachesAndReportsThoseThatDoNotDecode) {
    const std::string wsdl = "<definitions name='e'/>";
    const SoapUiImport plain = imported(soapUi(encodedCache(base64(wsdl))));
    EXPECT_EQ(plain.project.definitions.at("http://e").at(0).content, wsdl);
    const SoapUiImport packed = imported(soapUi(encodedCache(base64(gzipped(wsdl)))));
    EXPECT_EQ(packed.project.definitions.at("http://e").at(0).content, wsdl);

    std::string truncated = gzipped(wsdl);
    // Half of a gzip stream still starts with a valid header, so the error only shows while
    // unpacking.
    truncated.resize(truncated.size() / 2);
    // 70 << 20 is 73,400,320 characters. They shrink to a small gzip stream because they are all
    // the same, so the size is only seen during unpacking and must be limited there.
    std::string bomb = gzipped(std::string(70u << 20, '<'));
    // Four different reasons: not Base64, a stream cut short, bytes that decode but are not WSDL
    // text, and an output that is too large.
    for (const std::string& bad : {std::string("not base64!"), base64(truncated), base64("\x01\x02 binary"), base64(bomb)}) {
        const SoapUiImport result = imported(soapUi(encodedCache(bad)));
        EXPECT_TRUE(result.project.definitions.empty());
        ASSERT_EQ(result.skipped.size(), 1u);
        // rfind with position 0 can only match at the start, so this is a prefix test. The reason
        // after the colon differs from case to case and is left open.
        EXPECT_EQ(result.skipped[0].rfind("WSDL cache of interface “Enc” (does not decode: ", 0), 0u) << result.skipped[0];
        EXPECT_EQ(result.project.interfaces.size(), 1u);
    }
}

// Input that cannot be used must give an error with a message that fits, not a partial project.
// Each case lists only the start of the message, because what follows can depend on the XML
// parser.
TEST_F(SoapUiImportTest, refusesWhatIsNotASingleSafeSoapUiProject) {
    QTemporaryDir folder;
    // Holds a recognisable text that the external entity case points to. If the parser loaded the
    // file, that text could turn up in the result.
    QFile secret(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    const std::string secretUrl = QUrl::fromLocalFile(secret.fileName()).toString().toStdString();
    // Entities that nest: lol0 is "lol", and each further level refers ten times to the one below.
    // Expanded, lol9 would be 10^9 copies, or 3,000,000,000 characters, from a short document.
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol0 "lol">)";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&lol" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    // The last level is used in an attribute of an otherwise proper project root, so only the
    // entity can be the reason for refusal.
    laughs += R"(]><con:soapui-project xmlns:con="http://eviware.com/soapui/config" name="&lol9;"/>)";

    struct Case {
        const char* name;
        std::string text;
        std::string messageStart;
    } cases[] = {
        {"not xml", "hello", "SoapUI project isn't valid XML: "},
        {"truncated", soapUi(kSuite).substr(0, 400), "SoapUI project isn't valid XML: "},
        {"wrong root", "<project xmlns='http://eviware.com/soapui/config'/>", "This file is one part of a composite"},
        {"other namespace", "<soapui-project xmlns='urn:other'/>", "Not a SoapUI project file (expected <con:soapui-project>)."},
        {"settings", "<con:soapui-settings xmlns:con='http://eviware.com/soapui/config'/>", "This is a SoapUI settings file"},
        {"entity bomb", laughs, "SoapUI project isn't valid XML: "},
        {"external entity",
         R"(<?xml version="1.0"?><!DOCTYPE p [<!ENTITY x SYSTEM ")" + secretUrl +
             R"(">]><con:soapui-project xmlns:con="http://eviware.com/soapui/config" name="&x;"/>)",
         "SoapUI project isn't valid XML: "},
        {"bad request headers",
         soapUi(R"(<con:interface xsi:type="con:WsdlInterface"><con:operation><con:call><con:settings><con:setting id="x@request-headers">&lt;entry key="a"</con:setting></con:settings></con:call></con:operation></con:interface>)"),
         "Request-Header isn't valid XML: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<SoapUiImport> result = importSoapUiProject(c.text);
        ASSERT_FALSE(result.ok());
        // A prefix test again: the match is only tried at position 0.
        EXPECT_EQ(result.error().rfind(c.messageStart, 0), 0u) << result.error();
        // Checked for every case, so the content of the referenced file does not reach the user
        // through an error text either.
        EXPECT_EQ(result.error().find("TOP-SECRET"), std::string::npos);
    }
    // The second argument is the size limit. With 1000 the suite's text is too long, and the
    // message shows both sizes as 1 MB.
    const Result<SoapUiImport> large = importSoapUiProject(soapUi(kSuite), 1000);
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error(), "The SoapUI project is too large (1 MB; at most 1 MB).");
}

// Recognition goes by the root element's name and namespace, not by its prefix. A leading comment
// containing ">" must be skipped, and an unclosed root is enough, so the whole document need not
// be valid.
TEST_F(SoapUiImportTest, tellsSoapUiFilesApartByTheirRoot) {
    EXPECT_EQ(sniffSoapUiFile(soapUi("")), SoapUiFileKind::Project);
    EXPECT_EQ(sniffSoapUiFile("<!-- a > b --><s:soapui-settings xmlns:s=\"http://eviware.com/soapui/config\">"),
              SoapUiFileKind::Settings);
    EXPECT_EQ(sniffSoapUiFile("<con:testSuite xmlns:con=\"http://eviware.com/soapui/config\"/>"),
              SoapUiFileKind::CompositePart);
    EXPECT_EQ(sniffSoapUiFile("<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\"/>"), SoapUiFileKind::None);
    EXPECT_EQ(sniffSoapUiFile("{\"openapi\": \"3.0.0\"}"), SoapUiFileKind::None);

    QTemporaryDir folder;
    // An empty folder is not a composite project, so there is no message.
    EXPECT_FALSE(compositeProjectMessage(folder.path().toStdString()));
    QFile part(folder.filePath(QStringLiteral("settings.xml")));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    // The folder counts as composite because its settings.xml has a SoapUI project root.
    part.write(soapUi("").c_str());
    part.close();
    const std::optional<std::string> message = compositeProjectMessage(folder.path().toStdString());
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("is a composite SoapUI project"), std::string::npos);
    // Given the file and not its folder, the function has nothing to report; a single file is
    // handled by the normal import.
    EXPECT_FALSE(compositeProjectMessage(part.fileName().toStdString()));
}

}  // namespace
}  // namespace quillmar::rest
