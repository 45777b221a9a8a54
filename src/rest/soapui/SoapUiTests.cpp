/*
 * Converts a SoapUI test suite element into the model, going down from suite to case to step to
 * assertion, with load tests read per case. Request steps point at operations and resources by
 * name and are resolved against context.project, so interfaces and REST services must already be
 * there. An unresolved request step is kept with empty ids and counted, a step of unknown type is
 * dropped, and an unknown assertion is kept as Unsupported. The tally in the context collects
 * these cases for the report.
 */
#include "SoapUiConvert.h"

#include "model/RestUrl.h"
#include "model/TextHelpers.h"

#include <algorithm>
#include <array>

// Test suites, cases, steps, assertions and load tests of a SoapUI project.
namespace quillmar::rest::soapui {
namespace {

// soapUiType is compared exactly, including case and spaces.
struct AssertionKind {
    std::string_view soapUiType;
    model::AssertionType type;
};

// The size must follow the number of entries: more entries than 13 do not compile, and fewer leave
// an entry with an empty name that an empty type would match. A new type that carries settings
// also needs a case in the switch of readAssertion.
constexpr std::array<AssertionKind, 13> kAssertionKinds{{
    {"SOAP Response", model::AssertionType::SoapResponse},
    {"SOAP Fault Assertion", model::AssertionType::SoapFault},
    {"Not SOAP Fault Assertion", model::AssertionType::NotSoapFault},
    {"Schema Compliance", model::AssertionType::SchemaCompliance},
    {"Simple Contains", model::AssertionType::Contains},
    {"Simple NotContains", model::AssertionType::NotContains},
    {"XPath Match", model::AssertionType::Xpath},
    {"Valid HTTP Status Codes", model::AssertionType::HttpStatus},
    {"Invalid HTTP Status Codes", model::AssertionType::InvalidHttpStatus},
    {"Response SLA Assertion", model::AssertionType::Sla},
    {"JsonPath Match", model::AssertionType::JsonPath},
    {"JsonPath Existence Match", model::AssertionType::JsonPathExists},
    {"JsonPath Count", model::AssertionType::JsonPathCount},
}};

// Only the exact text "true" counts; a missing attribute, "TRUE" and "1" are all false.
bool isTrue(xmlNodePtr element, std::string_view name) { return attributeOr(element, name) == "true"; }

// The fallback is for a missing attribute only. One that is present but not "true", such as "1" or
// empty text, gives false even if the fallback is true.
bool flag(xmlNodePtr element, std::string_view name, bool fallback) {
    const std::optional<std::string> value = attribute(element, name);
    return value ? *value == "true" : fallback;
}

// Each assertion element gives one entry in file order, unsupported ones included.
std::vector<model::Assertion> readAssertions(xmlNodePtr owner, Context& context) {
    std::vector<model::Assertion> assertions;
    for (xmlNodePtr element : children(owner, "assertion")) assertions.push_back(readAssertion(element, context));
    return assertions;
}

// step, type and path are the names of child elements, so that one function reads both the source
// and the target of a transfer. The step is kept as a name and not resolved to an id.
model::TransferEnd transferEnd(xmlNodePtr element, std::string_view step, std::string_view type,
                               std::string_view path) {
    return model::TransferEnd{childText(element, step), childText(element, type), toLf(childText(element, path))};
}

// Finds the interface and operation by name, then reads the request inside the step. The step is
// kept when the lookup fails, so the sequence of the test case stays whole.
void readRequestStep(model::TestStep& step, xmlNodePtr config, Context& context) {
    step.type = model::StepType::Request;
    const std::string interfaceName = childText(config, "interface");
    const std::string operationName = childText(config, "operation");
    const auto& interfaces = context.project.interfaces;
    const auto interface = std::find_if(interfaces.begin(), interfaces.end(),
                                        [&](const auto& item) { return item.name == interfaceName; });
    const model::Operation* operation = nullptr;
    if (interface != interfaces.end()) {
        const auto found = std::find_if(interface->operations.begin(), interface->operations.end(),
                                        [&](const auto& item) { return item.name == operationName; });
        if (found != interface->operations.end()) operation = &*found;
    }
    // An unknown interface and an unknown operation in a known interface both end here, and each
    // such step counts once. In the second case the interface id is still filled in below.
    if (!operation) ++context.tally.unknownOperations;
    step.interfaceId = interface != interfaces.end() ? interface->id : std::string();
    step.operationId = operation ? operation->id : std::string();
    // The interface's first endpoint serves as the default; it is empty when there is no interface
    // or it has no endpoints.
    const std::string defaultEndpoint =
        interface != interfaces.end() && !interface->endpoints.empty() ? interface->endpoints.front() : std::string();
    xmlNodePtr requestElement = child(config, "request");
    model::SoapRequest request;
    if (requestElement) {
        request = readSoapRequest(requestElement, defaultEndpoint, context);
        step.assertions = readAssertions(requestElement, context);
    }
    // The request takes over the step's id and name. This has to follow readSoapRequest, whose
    // result replaces the whole object.
    request.id = step.id;
    request.name = step.name;
    step.request = std::move(request);
}

// Works like readRequestStep, but goes through service, resource and method, and collects the
// parameters that both resource and method define.
void readRestRequestStep(model::TestStep& step, xmlNodePtr config, Context& context) {
    step.type = model::StepType::RestRequest;
    const std::string serviceName = attributeOr(config, "service");
    const std::string resourcePath = attributeOr(config, "resourcePath");
    const std::string methodName = attributeOr(config, "methodName");
    const auto& services = context.project.restServices;
    const auto service =
        std::find_if(services.begin(), services.end(), [&](const auto& item) { return item.name == serviceName; });
    const model::RestResource* resource = nullptr;
    if (service != services.end()) {
        const auto& resources = service->resources;
        auto found = std::find_if(resources.begin(), resources.end(),
                                  [&](const auto& item) { return item.path == resourcePath; });
        // Nested resources are flattened, so the step's path may be just the tail of the model's
        // path: "/items" finds "/shop/items". An exact match is tried first, and the first hit in
        // list order wins. An empty path is left out because it is a suffix of every path.
        if (found == resources.end() && !resourcePath.empty()) {
            found = std::find_if(resources.begin(), resources.end(), [&](const auto& item) {
                return item.path.size() >= resourcePath.size() &&
                       item.path.compare(item.path.size() - resourcePath.size(), resourcePath.size(), resourcePath) == 0;
            });
        }
        if (found != resources.end()) resource = &*found;
    }
    // A method that is not found does not count here; the step then uses GET.
    if (service == services.end() || !resource) ++context.tally.unknownOperations;
    const model::RestMethod* method = nullptr;
    if (resource) {
        const auto found = std::find_if(resource->methods.begin(), resource->methods.end(),
                                        [&](const auto& item) { return item.name == methodName; });
        if (found != resource->methods.end()) method = &*found;
    }
    step.serviceId = service != services.end() ? service->id : std::string();
    step.resourceId = resource ? resource->id : std::string();
    step.method = method ? method->method : model::HttpMethod::Get;
    // Without a resource the step keeps the path from the file, so it still shows what was meant.
    step.path = resource ? resource->path : resourcePath;
    // Resource parameters come first, then those of the method. A name defined in both appears
    // twice in the list handed to readRestRequest.
    std::vector<model::Param> defaults;
    if (resource) defaults = resource->params;
    if (method) defaults.insert(defaults.end(), method->params.begin(), method->params.end());
    const std::string defaultEndpoint =
        service != services.end() && !service->endpoints.empty() ? service->endpoints.front() : std::string();
    xmlNodePtr requestElement = child(config, "restRequest");
    model::RestRequest request;
    if (requestElement) {
        request = readRestRequest(requestElement, defaultEndpoint, std::move(defaults), context);
        step.assertions = readAssertions(requestElement, context);
    }
    request.id = step.id;
    request.name = step.name;
    step.request = std::move(request);
}

// A plain HTTP step becomes a RestRequest step without service or resource ids. It refers to
// nothing in the project, so it does not add to unknownOperations.
void readHttpRequestStep(model::TestStep& step, xmlNodePtr config, Context& context) {
    step.type = model::StepType::RestRequest;
    const std::string address = model::trimmed(childText(config, "endpoint"));
    std::string endpoint = address;
    std::vector<model::Param> params;
    // If the address cannot be split, all of it stays in the endpoint, and path and parameters
    // remain empty.
    if (Result<model::FullUrl> split = model::parseFullUrl(address)) {
        endpoint = split->endpoint;
        step.path = split->path;
        params = split->params;
    }
    step.method = httpMethodOf(attributeOr(config, "method"));
    model::RestRequest request;
    // Here the config element is itself the request element; a REST step has a restRequest child
    // instead.
    if (config) {
        request = readRestRequest(config, endpoint, std::move(params), context);
        step.assertions = readAssertions(config, context);
    }
    // Set again after reading, so that the endpoint split off above replaces whatever
    // readRestRequest stored.
    request.endpoint = endpoint;
    request.id = step.id;
    request.name = step.name;
    step.request = std::move(request);
}

// Returns nothing for a step type without a counterpart, which tells readTestCase to leave the
// step out. A step without a name is called by its type.
std::optional<model::TestStep> readStep(xmlNodePtr element, Context& context) {
    const std::string type = attributeOr(element, "type");
    xmlNodePtr config = child(element, "config");
    model::TestStep step;
    step.id = model::newId();
    step.name = attributeOr(element, "name", type);
    step.disabled = isTrue(element, "disabled");
    if (type == "request") {
        readRequestStep(step, config, context);
    } else if (type == "restrequest") {
        readRestRequestStep(step, config, context);
    } else if (type == "httprequest") {
        readHttpRequestStep(step, config, context);
    } else if (type == "transfer") {
        step.type = model::StepType::Transfer;
        // Despite the plural, each "transfers" element is one transfer.
        for (xmlNodePtr item : children(config, "transfers")) {
            model::Transfer transfer;
            transfer.name = childText(item, "name");
            transfer.disabled = isTrue(item, "disabled");
            transfer.source = transferEnd(item, "sourceStep", "sourceType", "sourcePath");
            transfer.target = transferEnd(item, "targetStep", "targetType", "targetPath");
            // This option is on when the attribute is missing, the two after it are off.
            transfer.setNullOnMissingSource = flag(item, "setNullOnMissingSource", true);
            transfer.ignoreEmpty = flag(item, "ignoreEmpty", false);
            transfer.transferToAll = flag(item, "transferToAll", false);
            step.transfers.push_back(std::move(transfer));
        }
    } else if (type == "properties") {
        step.type = model::StepType::Properties;
        step.properties = readProperties(config);
    } else if (type == "delay") {
        step.type = model::StepType::Delay;
        const std::optional<std::int64_t> delay = number(childText(config, "delay"));
        // A delay that is missing, not a number or 0 becomes 1000 ms; 2500 stays 2500.
        step.delayMs = delay && *delay != 0 ? *delay : 1000;
    } else if (type == "goto") {
        step.type = model::StepType::Goto;
        // The target is kept as a step name; no check is made that such a step exists.
        for (xmlNodePtr item : children(config, "condition")) {
            step.conditions.push_back(model::Condition{childText(item, "name"), childText(item, "expression"),
                                                       childText(item, "targetStep")});
        }
    } else if (type == "groovy") {
        // The Groovy text is kept with its language, and counted so that the report mentions it.
        step.type = model::StepType::Script;
        step.language = model::ScriptLanguage::Groovy;
        step.script = toLf(childText(config, "script"));
        ++context.tally.scripts;
    } else {
        // The step is gone from the case, but transfers and conditions that name it are left as
        // they are.
        tallyType(context.tally.unsupportedSteps, type);
        return std::nullopt;
    }
    return step;
}

model::LoadTest readLoadTest(xmlNodePtr element) {
    model::LoadTest test;
    test.id = model::newId();
    test.name = attributeOr(element, "name", "Last-Test");
    // The child element wins over the attribute. With neither, 5 threads are used; a value that is
    // present but not a number gives 1, and so does 0 or a negative number through the lower
    // bound.
    std::optional<std::int64_t> threads;
    if (xmlNodePtr countElement = child(element, "threadCount")) {
        threads = number(textOf(countElement));
    } else if (const std::optional<std::string> countAttribute = attribute(element, "threadCount")) {
        threads = number(*countAttribute);
    } else {
        threads = 5;
    }
    test.threads = std::max<std::int64_t>(1, threads.value_or(1));
    // Any limit type other than COUNT, missing ones included, is read as Time.
    test.limitType = model::trimmed(childText(element, "limitType")) == "COUNT" ? model::LimitType::Count
                                                                               : model::LimitType::Time;
    const std::optional<std::int64_t> limit = number(childText(element, "testLimit"));
    // The fallback of 60 applies to both limit types, also when the file says 0.
    test.limit = limit && *limit != 0 ? *limit : 60;
    test.rampUpSec = 0;
    // The delay sits two levels down, in the config of the load strategy. Unlike in a delay step,
    // 0 is a valid value here and is also the fallback.
    const std::optional<std::int64_t> delay =
        number(childText(child(child(element, "loadStrategy"), "config"), "testDelay"));
    test.delayMs = delay.value_or(0);
    return test;
}

model::TestCase readTestCase(xmlNodePtr element, Context& context) {
    model::TestCase testCase;
    testCase.id = model::newId();
    testCase.name = attributeOr(element, "name", "Test-Case");
    testCase.disabled = isTrue(element, "disabled");
    // On unless the file says exactly "false", so a missing attribute means abort; isTrue would
    // turn that default round.
    testCase.abortOnError = attributeOr(element, "failOnError") != "false";
    testCase.properties = readProperties(element);
    for (xmlNodePtr stepElement : children(element, "testStep")) {
        // A dropped step leaves no gap: of three steps with an unknown second one, the first and
        // third end up next to each other.
        if (std::optional<model::TestStep> step = readStep(stepElement, context)) {
            testCase.steps.push_back(std::move(*step));
        }
    }
    for (xmlNodePtr load : children(element, "loadTest")) testCase.loadTests.push_back(readLoadTest(load));
    return testCase;
}

}  // namespace

model::Assertion readAssertion(xmlNodePtr element, Context& context) {
    const std::string soapUiType = attributeOr(element, "type");
    model::Assertion assertion;
    assertion.name = attributeOr(element, "name");
    // Covers a name that is present but empty as well as a missing one.
    if (assertion.name.empty()) assertion.name = soapUiType;
    assertion.disabled = isTrue(element, "disabled");
    xmlNodePtr configuration = child(element, "configuration");
    const auto value = [&](std::string_view name) { return childText(configuration, name); };
    const auto kind = std::find_if(kAssertionKinds.begin(), kAssertionKinds.end(),
                                   [&](const auto& item) { return item.soapUiType == soapUiType; });
    // The type name and the serialized configuration are kept, so the settings are still in the
    // project although no field was filled from them. The return skips the switch, as there is no
    // table entry to read from.
    if (kind == kAssertionKinds.end()) {
        assertion.type = model::AssertionType::Unsupported;
        assertion.soapUiType = soapUiType;
        assertion.config = serialize(configuration);
        tallyType(context.tally.unsupportedAssertions, soapUiType);
        return assertion;
    }
    assertion.type = kind->type;
    switch (kind->type) {
        case model::AssertionType::Contains:
        case model::AssertionType::NotContains:
            assertion.token = value("token");
            assertion.ignoreCase = value("ignoreCase") == "true";
            assertion.useRegex = value("useRegEx") == "true";
            break;
        case model::AssertionType::Xpath:
            // An XPath expression can run over several lines, so its line ends are unified; the
            // JSONPath cases take the text as it is.
            assertion.path = toLf(value("path"));
            assertion.expected = value("content");
            assertion.allowWildcards = value("allowWildcards") == "true";
            break;
        case model::AssertionType::JsonPath:
            assertion.path = value("path");
            assertion.expected = value("content");
            assertion.allowWildcards = value("allowWildcards") == "true";
            break;
        case model::AssertionType::JsonPathExists:
        case model::AssertionType::JsonPathCount:
            assertion.path = value("path");
            assertion.expected = value("content");
            break;
        case model::AssertionType::HttpStatus:
        case model::AssertionType::InvalidHttpStatus:
            assertion.codes = value("codes");
            break;
        case model::AssertionType::Sla: {
            const std::optional<std::int64_t> maxMs = number(value("SLA"));
            // A limit that is missing, not a number or 0 becomes 1000 ms.
            assertion.maxMs = maxMs && *maxMs != 0 ? *maxMs : 1000;
            break;
        }
        // SOAP response, fault, no fault and schema compliance carry over their type alone.
        default:
            break;
    }
    return assertion;
}

// Entry point for one suite. Its cases are read in file order with the same context, so the
// tallies add up over all suites.
model::TestSuite readTestSuite(xmlNodePtr element, Context& context) {
    model::TestSuite suite;
    suite.id = model::newId();
    suite.name = attributeOr(element, "name", "Test-Suite");
    suite.disabled = isTrue(element, "disabled");
    suite.properties = readProperties(element);
    for (xmlNodePtr testCase : children(element, "testCase")) suite.testCases.push_back(readTestCase(testCase, context));
    return suite;
}

}  // namespace quillmar::rest::soapui
