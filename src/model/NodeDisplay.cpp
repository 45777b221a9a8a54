/*
 * Turns a node of the index into what navigation shows: its icon, label and badges, the ids of its
 * children and the ids on its path. Each function works from the node's kind or from which record
 * pointers are set, and reads the records without changing them. The results hold copied strings,
 * so they stay usable after the node's pointers have become invalid.
 */
#include "NodeDisplay.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cctype>

namespace quillmar::model {
namespace {

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // the bytes of UTF-8 text can have where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string stepIcon(StepType type) {
    switch (type) {
        case StepType::Request: return "request";
        case StepType::RestRequest: return "globe";
        case StepType::Transfer: return "transfer";
        case StepType::Properties: return "properties";
        case StepType::Delay: return "clock";
        case StepType::Goto: return "branch";
        case StepType::Script: return "code";
    }
    // Reached only by a value outside the named step types; it then gets the plain request icon.
    return "request";
}

template <typename List>
void appendIds(std::vector<std::string>& ids, const List& records) {
    for (const auto& record : records) ids.push_back(record.id);
}

}  // namespace

// Spaces are dropped and letters lowered first, so "Request 12" becomes "request12", then "12",
// and counts as generic. "Request 1a" leaves "1a" and does not.
bool isGenericRequestName(std::string_view name) {
    std::string compact;
    for (const char c : name) {
        if (!std::isspace(static_cast<unsigned char>(c))) compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view rest = compact;
    if (rest.starts_with("request")) rest.remove_prefix(7);
    // all_of is true for an empty range, which is what makes an empty name and a bare "Request"
    // generic.
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

NodeDisplay displayOf(const Node& node) {
    NodeDisplay display;
    display.id = node.id();
    display.kind = node.kind;
    // The record's name is the default label; the REST resource and REST method cases below
    // replace it with the path and the HTTP method.
    display.label = node.name();
    switch (node.kind) {
        case NodeKind::Project: display.icon = "project"; break;
        case NodeKind::Interface:
            display.icon = "interface";
            display.badge = "SOAP " + std::string(soapVersionName(node.iface->soapVersion));
            break;
        case NodeKind::Operation: display.icon = "operation"; break;
        case NodeKind::Request: display.icon = "request"; break;
        case NodeKind::RestService:
            display.icon = "globe";
            display.badge = "REST";
            break;
        case NodeKind::RestResource:
            display.icon = "link";
            // A resource without a path would otherwise have a blank label, so it shows as the
            // root.
            display.label = node.restResource->path.empty() ? "/" : node.restResource->path;
            break;
        case NodeKind::RestMethod:
            display.icon = "operation";
            display.label = std::string(httpMethodName(node.restMethod->method));
            break;
        case NodeKind::RestRequest: {
            display.icon = "request";
            const std::string method(httpMethodName(node.restMethod->method));
            display.method = method;
            const std::string methodName = trimmed(node.restMethod->name);
            // The method's name is added only where the request's own name tells nothing. It is
            // also left out when blank, or when it merely repeats the HTTP method: a method named
            // "get" adds nothing beside GET.
            if (isGenericRequestName(node.restRequest->name) && !methodName.empty() && upper(methodName) != method) {
                display.detail = methodName;
            }
            break;
        }
        case NodeKind::TestSuite:
            display.icon = "suite";
            display.disabled = node.suite->disabled;
            break;
        case NodeKind::TestCase:
            display.icon = "testCase";
            display.disabled = node.testCase->disabled;
            break;
        case NodeKind::TestStep:
            display.icon = stepIcon(node.step->type);
            display.disabled = node.step->disabled;
            break;
        case NodeKind::LoadTest: display.icon = "gauge"; break;
        case NodeKind::MockService:
            display.icon = "server";
            display.badge = ":" + std::to_string(node.mock->port);
            break;
        case NodeKind::MockOperation: display.icon = "operation"; break;
        case NodeKind::MockResponse:
            display.icon = "reply";
            display.badge = std::to_string(node.mockResponse->status);
            break;
    }
    return display;
}

// The order of the appendIds calls is the order shown, and within each list the records keep their
// project order. Kinds without children return an empty list.
std::vector<std::string> navigationChildren(const Node& node) {
    std::vector<std::string> ids;
    switch (node.kind) {
        case NodeKind::Project:
            appendIds(ids, node.project->interfaces);
            appendIds(ids, node.project->restServices);
            appendIds(ids, node.project->testSuites);
            appendIds(ids, node.project->mockServices);
            break;
        case NodeKind::Interface: appendIds(ids, node.iface->operations); break;
        case NodeKind::Operation: appendIds(ids, node.operation->requests); break;
        case NodeKind::RestService: appendIds(ids, node.restService->resources); break;
        case NodeKind::RestResource:
            // Requests of the resource's methods are joined into one list, method by method, so a
            // resource with two methods of two requests each yields four ids. The method ids
            // themselves are left out here, though nodePath includes them.
            for (const auto& method : node.restResource->methods) appendIds(ids, method.requests);
            break;
        case NodeKind::RestMethod: appendIds(ids, node.restMethod->requests); break;
        case NodeKind::TestSuite: appendIds(ids, node.suite->testCases); break;
        case NodeKind::TestCase:
            appendIds(ids, node.testCase->steps);
            appendIds(ids, node.testCase->loadTests);
            break;
        case NodeKind::MockService: appendIds(ids, node.mock->operations); break;
        case NodeKind::MockOperation: appendIds(ids, node.mockOperation->responses); break;
        case NodeKind::Request:
        case NodeKind::RestRequest:
        case NodeKind::TestStep:
        case NodeKind::LoadTest:
        case NodeKind::MockResponse: break;
    }
    return ids;
}

// Relies on the node carrying its ancestors' pointers, as indexProject sets them, and on project
// not being null. The pointers of other branches are null and are skipped, so one fixed sequence
// serves all kinds: a test step gives project, suite, case, step.
std::vector<std::string> nodePath(const Node& node) {
    std::vector<std::string> ids{node.project->id};
    // The parameter is generic because each record type is a different struct; they need only
    // share an id field.
    const auto add = [&ids](const auto* record) {
        if (record) ids.push_back(record->id);
    };
    // Within a branch, parents must be added before children, since the result runs from the top
    // down.
    add(node.iface);
    add(node.operation);
    add(node.request);
    add(node.restService);
    add(node.restResource);
    add(node.restMethod);
    add(node.restRequest);
    add(node.suite);
    add(node.testCase);
    add(node.step);
    add(node.loadTest);
    add(node.mock);
    add(node.mockOperation);
    add(node.mockResponse);
    return ids;
}

}  // namespace quillmar::model
