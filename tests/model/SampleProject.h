/*
 * Builds one project in memory whose records refer to each other by id, by name or by address,
 * with values picked to expose losses when it is written and read back. Records are filled from
 * the inside out, because each assignment into a parent's list stores a copy; a change made to the
 * local variable afterwards would not reach the project. Empty names, empty texts, trailing line
 * breaks and records with little more than an id and a name are there on purpose. Changing a value
 * here changes what the tests that use it compare against.
 */
#pragma once

#include "model/ProjectRecords.h"

// A project that uses every record and every kind, with fixed ids, for round trips and golden files.
namespace quillmar::model::test {

inline Project richProject() {
    Project project;
    project.id = "6f1c2a1e-0000-4000-8000-000000000001";
    project.name = "Shop & Lager";
    // The list may hold an entry without a name and one without a value. Both belong to the
    // record, even though an entry without a name is skipped when scope values are built.
    project.properties = {{"baseUrl", "http://localhost:8080"}, {"", "ignored"}, {"leer", ""}};
    project.environments = {{"env-1", "Test", {{"baseUrl", "https://test.example"}}}, {"env-2", "Prod", {}}};
    // The fields after the type go by position: user and password, then the two that the NTLM
    // entry below fills, then the bearer token. An absent field is not the same as an empty text.
    project.auth =
        AuthSettings{AuthType::Basic, "${user}", "geheim", std::nullopt, std::nullopt, std::nullopt};
    // The board mixes a SOAP and a REST request, both referred to by id.
    project.board = {"req-1", "rest-req-1"};
    // No record has the id gone, so a collection with a dangling entry must survive as it is. The
    // second collection stays empty.
    project.collections = {{"col-1", "Favoriten", {"req-1", "suite-1", "gone"}}, {"col-2", "Leer", {}}};

    Interface iface;
    iface.id = "if-1";
    iface.name = "ShopSoap12";
    iface.soapVersion = SoapVersion::Soap12;
    iface.bindingName = "{http://shop.example/}ShopSoap12";
    // The same address is the key under which the definition documents are stored at the end.
    iface.definitionUrl = "http://shop.example/shop?wsdl";
    // The second endpoint relies on the project property baseUrl, which the first environment
    // overrides.
    iface.endpoints = {"http://shop.example/shop", "${baseUrl}/shop"};
    Operation order;
    order.id = "op-1";
    order.name = "PlaceOrder";
    order.soapAction = "http://shop.example/PlaceOrder";
    order.documentation = "Places an order.\nTwo lines.";
    SoapRequest request;
    request.id = "req-1";
    request.name = "Request 1";
    request.endpoint = "http://shop.example/shop";
    request.timeoutMs = 30000;
    // One header has its flag set and the other does not, so a lost flag shows up.
    request.headers = {{"X-Trace", "on", true}, {"X-Off", "1", false}};
    request.auth = AuthSettings{AuthType::Ntlm, "u", "p", "DOM", "WS", std::nullopt};
    request.body = "<soap:Envelope>\n  <soap:Body/>\n</soap:Envelope>\n";
    // This stores a copy; the local request is used again below as the base for the test step.
    order.requests = {request};
    Operation empty;
    empty.id = "op-2";
    empty.name = "Ping";
    iface.operations = {order, empty};
    // An interface with nothing but id and name shows how fields left at their defaults are
    // handled.
    Interface bare;
    bare.id = "if-2";
    bare.name = "Bare";
    project.interfaces = {iface, bare};

    RestService service;
    service.id = "rs-1";
    service.name = "Pets";
    service.endpoints = {"https://pets.example"};
    RestResource resource;
    resource.id = "res-1";
    resource.name = "Pet";
    resource.path = "/pets/{petId}";
    // The name matches the {petId} group in the path above.
    resource.params = {{"petId", "1", ParamStyle::Template, false}};
    RestMethod method;
    method.id = "m-1";
    method.name = "Update pet";
    method.method = HttpMethod::Patch;
    // The parameters of resource, method and request together use four different styles, and one
    // of them has its last flag set.
    method.params = {{"dry", "true", ParamStyle::Query, true}, {"X-Key", "k", ParamStyle::Header, false}};
    RestRequest restRequest;
    restRequest.id = "rest-req-1";
    restRequest.name = "Request 1";
    restRequest.endpoint = "https://pets.example";
    restRequest.params = {{"v", "2", ParamStyle::Matrix, false}};
    restRequest.mediaType = "application/json";
    restRequest.body = "{\n  \"name\": \"Rex\"\n}";
    // Only the last field is filled, the counterpart to the user and password forms above.
    restRequest.auth =
        AuthSettings{AuthType::Bearer, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "tok"};
    method.requests = {restRequest};
    resource.methods = {method};
    service.resources = {resource};
    project.restServices = {service};

    TestSuite suite;
    suite.id = "suite-1";
    suite.name = "Smoke";
    suite.properties = {{"run", "1"}};
    TestCase test;
    test.id = "case-1";
    test.name = "Order flow";
    // Set explicitly, while the second test case leaves this field at its default.
    test.abortOnError = false;
    test.properties = {{"orderId", ""}};

    TestStep soapStep;
    soapStep.id = "step-1";
    soapStep.name = "Place";
    soapStep.type = StepType::Request;
    soapStep.interfaceId = "if-1";
    soapStep.operationId = "op-1";
    // The step owns a copy of the request that carries the step's own id and name, so the two must
    // be kept equal.
    SoapRequest stepRequest = request;
    stepRequest.id = soapStep.id;
    stepRequest.name = soapStep.name;
    // The copy brought the NTLM settings along; removing them gives a SOAP request without
    // authentication next to one that has it.
    stepRequest.auth.reset();
    soapStep.request = stepRequest;
    Assertion contains;
    contains.type = AssertionType::Contains;
    contains.name = "Has id";
    contains.token = "<id>";
    contains.ignoreCase = true;
    Assertion xpath;
    xpath.type = AssertionType::Xpath;
    xpath.name = "Total";
    // The expression spans two lines: a namespace declaration and then the path that uses its
    // prefix. The line break has to survive.
    xpath.path = "declare namespace s='http://shop.example/';\n//s:total";
    xpath.expected = "42";
    Assertion sla;
    sla.type = AssertionType::Sla;
    sla.name = "Fast";
    sla.maxMs = 250;
    sla.disabled = true;
    Assertion unsupported;
    // A kind the model does not support keeps its foreign type name and its raw configuration as
    // text, so nothing is lost when the project is saved again.
    unsupported.type = AssertionType::Unsupported;
    unsupported.name = "Groovy";
    unsupported.soapUiType = "GroovyScriptAssertion";
    unsupported.config = "<scriptText>assert true</scriptText>";
    Assertion fault;
    fault.type = AssertionType::NotSoapFault;
    fault.name = "No fault";
    // This assertion and the next one go to the REST step further down, not to the SOAP step.
    Assertion status;
    status.type = AssertionType::HttpStatus;
    status.name = "OK";
    status.codes = "200,201";
    Assertion count;
    count.type = AssertionType::JsonPathCount;
    count.name = "Count";
    count.path = "$.items";
    count.expected = "3";
    soapStep.assertions = {contains, xpath, sla, unsupported, fault};

    TestStep restStep;
    restStep.id = "step-2";
    restStep.name = "Update";
    restStep.type = StepType::RestRequest;
    restStep.serviceId = "rs-1";
    restStep.resourceId = "res-1";
    restStep.method = HttpMethod::Patch;
    restStep.path = "/pets/{petId}";
    // Same pattern as the SOAP step, but here the bearer settings stay in the copy.
    RestRequest restStepRequest = restRequest;
    restStepRequest.id = restStep.id;
    restStepRequest.name = restStep.name;
    restStep.request = restStepRequest;
    restStep.assertions = {status, count};

    TestStep transfer;
    transfer.id = "step-3";
    transfer.name = "Take id";
    transfer.type = StepType::Transfer;
    Transfer move;
    move.name = "orderId";
    // Transfers refer to steps by name, not by id: the source is the response of the step Place,
    // and the target is the property orderId of the test case Order flow.
    move.source = {"Place", "Response", "//id"};
    move.target = {"Order flow", "orderId", ""};
    move.ignoreEmpty = true;
    // A disabled transfer with neither source nor target filled in.
    Transfer off;
    off.name = "off";
    off.disabled = true;
    transfer.transfers = {move, off};

    TestStep props;
    props.id = "step-4";
    props.name = "Props";
    props.type = StepType::Properties;
    props.properties = {{"a", "1"}};
    TestStep delay;
    delay.id = "step-5";
    delay.name = "Wait";
    delay.type = StepType::Delay;
    delay.delayMs = 1500;
    delay.disabled = true;
    TestStep jump;
    jump.id = "step-6";
    jump.name = "Again";
    jump.type = StepType::Goto;
    // The last value names the step to jump to, here Place, which comes earlier in the same test
    // case and so forms a loop.
    jump.conditions = {{"retry", "//status = 'pending'", "Place"}};
    TestStep script;
    script.id = "step-7";
    script.name = "Log";
    script.type = StepType::Script;
    script.language = ScriptLanguage::Groovy;
    // The blank line at the end is part of the script and must not be trimmed.
    script.script = "log.info('x')\n\n";
    test.steps = {soapStep, restStep, transfer, props, delay, jump, script};
    LoadTest load;
    load.id = "load-1";
    load.threads = 10;
    load.limitType = LimitType::Count;
    load.limit = 100;
    load.rampUpSec = 5;
    load.delayMs = 20;
    test.loadTests = {load};
    // Disabled records occur on several levels: an assertion, a transfer, a step, this test case
    // and a whole suite.
    TestCase disabledCase;
    disabledCase.id = "case-2";
    disabledCase.name = "Later";
    disabledCase.disabled = true;
    suite.testCases = {test, disabledCase};
    TestSuite off2;
    off2.id = "suite-2";
    off2.name = "Off";
    off2.disabled = true;
    project.testSuites = {suite, off2};

    MockService mock;
    mock.id = "mock-1";
    mock.name = "Shop mock";
    mock.port = 8089;
    mock.path = "/mock";
    mock.isPublic = true;
    MockOperation soapOperation;
    soapOperation.id = "mop-1";
    soapOperation.name = "PlaceOrder";
    soapOperation.interfaceId = "if-1";
    soapOperation.operationId = "op-1";
    soapOperation.soapAction = "http://shop.example/PlaceOrder";
    soapOperation.requestElement = "{http://shop.example/}PlaceOrder";
    soapOperation.dispatch = Dispatch::Rules;
    // The last field of a rule names a response of this operation, so these names must match the
    // ones defined below. The first rule compares the outcome of an XPath comparison with the text
    // true: a qty of 11 selects Big.
    soapOperation.rules = {{"big", RuleSource::Body, "//qty > 10", "true", "Big"},
                           {"hdr", RuleSource::Header, "X-Test", "1", "Default"}};
    soapOperation.defaultResponse = "Default";
    MockResponseDef ok;
    ok.id = "resp-1";
    ok.name = "Default";
    ok.mediaType = "text/xml";
    ok.body = "<ok/>";
    MockResponseDef big;
    // The other response sets neither status nor delay, so defaults and explicit values both
    // occur.
    big.id = "resp-2";
    big.name = "Big";
    big.status = 500;
    big.delayMs = 100;
    big.headers = {{"Retry-After", "5", true}};
    big.body = "";
    soapOperation.responses = {ok, big};
    mock.operations = {soapOperation};
    MockOperation restOperation;
    restOperation.id = "mop-2";
    restOperation.name = "GET /pets";
    restOperation.kind = MockKind::Rest;
    restOperation.method = HttpMethod::Get;
    restOperation.path = "/pets";
    restOperation.dispatch = Dispatch::Script;
    restOperation.script = "return 'Default'\n";
    // The expression is filled although the dispatch kind is Script, so a field beside the chosen
    // kind is kept too.
    restOperation.expression = "${#Request#path}";
    // The second service is written by position: id, name, port, an empty path, the public flag
    // and its operations.
    project.mockServices = {mock, MockService{"mock-2", "Empty", 8090, "", false, {restOperation}}};

    // Each key is the address of a main document and its value the list of documents stored with
    // it, starting with that document. The leading blank of the schema and the line breaks at the
    // end are deliberate, as the text must come back byte for byte.
    project.definitions["http://shop.example/shop?wsdl"] = {
        {"http://shop.example/shop?wsdl", "<definitions>\n  <types/>\n</definitions>\n"},
        {"http://shop.example/types.xsd", " <schema/>"}};
    // No interface refers to this address, so definitions have to be kept even when nothing uses
    // them.
    project.definitions["http://archive.example/a.wsdl"] = {{"http://archive.example/a.wsdl", "<a/>\n\n"}};
    return project;
}

}  // namespace quillmar::model::test
