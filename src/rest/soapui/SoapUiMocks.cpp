/*
 * Turns one SoapUI mock service element, SOAP or REST, into a model::MockService with its
 * operations, rules and prepared responses. readMockService walks the operation elements and hands
 * each to readMockOperation, which links it by name to an interface already in context.project, so
 * interfaces have to be read before mocks for the links to be found. The one thing changed in the
 * shared context is the script tally, which the report later turns into a skipped line.
 */
#include "SoapUiConvert.h"

#include "model/Messages.h"
#include "model/TextHelpers.h"

#include <algorithm>

// SOAP and REST mock services of a SoapUI project.
namespace quillmar::rest::soapui {
namespace {

// The match is exact after trimming. SEQUENCE itself, empty text and unknown styles all end as
// Sequence, and an unknown style is not tallied.
model::Dispatch dispatchOf(std::string_view text) {
    const std::string style = model::trimmed(text);
    if (style == "RANDOM") return model::Dispatch::Random;
    if (style == "QUERY_MATCH") return model::Dispatch::Rules;
    if (style == "XPATH") return model::Dispatch::Expression;
    if (style == "SCRIPT") return model::Dispatch::Script;
    return model::Dispatch::Sequence;
}

// The Groovy text behind a comment prefix, so that it reads as a to-do in JavaScript.
std::string commentedScript(const std::string& groovy) {
    std::string out = model::text("soapui.dispatchScript");
    out += '\n';
    // The loop below splits at '\n' only, so line ends are unified first. "a\nb" becomes the
    // message line, then "// a" and "// b" with no newline at the end.
    const std::string text = toLf(groovy);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out += "// ";
        out += text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

model::MockOperation readMockOperation(xmlNodePtr element, bool rest, Context& context) {
    model::MockOperation operation;
    operation.id = model::newId();
    operation.name = attributeOr(element, "name");
    operation.kind = rest ? model::MockKind::Rest : model::MockKind::Soap;
    const model::Interface* interface = nullptr;
    const std::string interfaceName = attributeOr(element, "interface");
    const std::string operationName = attributeOr(element, "operation");
    for (const auto& item : context.project.interfaces) {
        if (item.name != interfaceName) continue;
        // Set before the operations are searched, so the SOAP version below is known even when the
        // operation name has no match. The first interface of that name decides; without one the
        // ids stay empty.
        interface = &item;
        for (const auto& candidate : item.operations) {
            if (candidate.name != operationName) continue;
            operation.interfaceId = item.id;
            operation.operationId = candidate.id;
            operation.soapAction = candidate.soapAction;
            break;
        }
        break;
    }
    if (rest) {
        operation.method = httpMethodOf(attributeOr(element, "method"));
        operation.path = attributeOr(element, "resourcePath", operation.name);
    }
    operation.dispatch = dispatchOf(childText(element, "dispatchStyle", "SEQUENCE"));
    const std::string dispatchPath = childText(element, "dispatchPath");
    // dispatchPath holds the expression for XPATH and the Groovy source for SCRIPT; for the other
    // styles it is dropped.
    if (operation.dispatch == model::Dispatch::Expression) operation.expression = dispatchPath;
    if (operation.dispatch == model::Dispatch::Script && !model::trimmed(dispatchPath).empty()) {
        operation.script = commentedScript(dispatchPath);
        ++context.tally.scripts;
    }
    // Rules are read whatever the dispatch style is, and keep the order of the file.
    for (xmlNodePtr query : children(child(element, "dispatchConfig"), "query")) {
        operation.rules.push_back(model::MockRule{childText(query, "name"), model::RuleSource::Body,
                                                  childText(query, "query"), childText(query, "match"),
                                                  childText(query, "response")});
    }
    operation.defaultResponse = childText(element, "defaultResponse");
    const bool soap12 = interface && interface->soapVersion == model::SoapVersion::Soap12;
    for (xmlNodePtr responseElement : children(element, "response")) {
        model::MockResponseDef response;
        response.id = model::newId();
        response.name = attributeOr(responseElement, "name", "Response");
        const std::optional<std::int64_t> status = number(attributeOr(responseElement, "httpResponseStatus"));
        // A status that is absent, not a number or 0 becomes 200.
        response.status = status && *status != 0 ? *status : 200;
        // A media type in the file wins. Without one, SOAP takes the type of its version (1.1 if
        // no interface was found), while REST leaves the field as it was constructed.
        if (const std::optional<std::string> mediaType = attribute(responseElement, "mediaType")) {
            response.mediaType = *mediaType;
        } else if (!rest) {
            response.mediaType = soap12 ? "application/soap+xml;charset=UTF-8" : "text/xml;charset=UTF-8";
        }
        response.delayMs = 0;
        for (xmlNodePtr header : children(responseElement, "header")) {
            response.headers.push_back(model::Header{childText(header, "name"), childText(header, "value"), true});
        }
        response.body = toLf(childText(responseElement, "responseContent"));
        operation.responses.push_back(std::move(response));
    }
    return operation;
}

}  // namespace

model::MockService readMockService(xmlNodePtr element, bool rest, Context& context) {
    model::MockService service;
    service.id = model::newId();
    service.name = attributeOr(element, "name", "Mock");
    const std::optional<std::int64_t> port = number(attributeOr(element, "port"));
    // Port 0 counts as not set, like a missing one, and gives 8088.
    service.port = port && *port != 0 ? *port : 8088;
    service.path = attributeOr(element, "path");
    // "/" is stored as an empty path, so a service at the root has one form.
    if (service.path == "/") service.path.clear();
    for (xmlNodePtr operation : children(element, rest ? "restMockAction" : "mockOperation")) {
        service.operations.push_back(readMockOperation(operation, rest, context));
    }
    return service;
}

}  // namespace quillmar::rest::soapui
