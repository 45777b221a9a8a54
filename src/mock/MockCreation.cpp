/*
 * Creates mock services, operations and responses in a project, either from scratch or derived
 * from a SOAP interface or REST service. The methods look up their node, build the new record as a
 * local value and move it into the project through m_workspace.edit; an unknown id or one of the
 * wrong kind gives nullopt and changes nothing. New services all pass through addMockService,
 * which settles id, port and name. The two derived kinds then add the mock's URL to the endpoints
 * of their source.
 */
#include "Mocks.h"

#include "model/Messages.h"
#include "model/PropertyScopes.h"
#include "soap/SampleWriter.h"
#include "soap/WsdlImport.h"
#include "soap/WsdlModel.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillmar::mock {
namespace {

constexpr std::int64_t kFirstPort = 8088;
const char* const kFirstResponse = "Response 1";

template <typename Record>
std::vector<std::string> namesOf(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& record : records) names.push_back(record.name);
    return names;
}

model::MockResponseDef newResponse(std::string name, std::string body, std::string mediaType) {
    model::MockResponseDef response;
    response.id = model::newId();
    response.name = std::move(name);
    response.body = std::move(body);
    response.mediaType = std::move(mediaType);
    return response;
}

// A REST operation answering "{}" as JSON.
model::MockOperation restOperation(std::string name, model::HttpMethod method, std::string path) {
    model::MockOperation operation;
    operation.id = model::newId();
    operation.name = std::move(name);
    operation.kind = model::MockKind::Rest;
    operation.method = method;
    operation.path = std::move(path);
    operation.responses.push_back(newResponse(kFirstResponse, "{}", "application/json"));
    // Refers to the response by name, not by id, so it has to equal the name given in the line
    // above.
    operation.defaultResponse = kFirstResponse;
    return operation;
}

// The interface name as a path segment: letters, digits, underscore and hyphen only.
std::string pathSegment(const std::string& name) {
    std::string segment;
    for (const char c : name) {
        // std::isalnum is undefined for negative values, which bytes of non-ASCII text have where
        // char is signed. "Order Service (v2)" becomes "OrderServicev2"; a name without any
        // accepted character gives an empty segment.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_' || c == '-') segment += c;
    }
    return segment;
}

void addEndpointOnce(std::vector<std::string>& endpoints, const std::string& url) {
    if (std::find(endpoints.begin(), endpoints.end(), url) == endpoints.end()) endpoints.push_back(url);
}

}  // namespace

std::optional<std::string> Mocks::addMockService(const std::string& projectId, model::MockService mock) {
    const model::ProjectEntry* entry = m_workspace.entry(projectId);
    if (!entry) return std::nullopt;
    // Refers into the stored project, so port and name are settled before the edit below grows
    // this same vector.
    const std::vector<model::MockService>& existing = entry->project.mockServices;
    // Takes the lowest port from 8088 up that no other mock of this project uses: with 8088 and
    // 8089 taken, the result is 8090. Whether another process listens there is not tested.
    std::int64_t port = kFirstPort;
    const auto portTaken = [&existing](std::int64_t candidate) {
        return std::any_of(existing.begin(), existing.end(),
                           [candidate](const model::MockService& other) { return other.port == candidate; });
    };
    while (portTaken(port)) ++port;
    mock.id = model::newId();
    mock.port = port;
    mock.name = model::uniqueName(mock.name, namesOf(existing));
    // Copied because the edit moves mock, and its id with it, into the project.
    const std::string id = mock.id;
    // The lambda refers to a local variable, so this relies on edit running it before returning.
    m_workspace.edit(projectId, [&mock](const model::EditableNode& node) {
        node.project->mockServices.push_back(std::move(mock));
    });
    m_workspace.toggle(projectId, true);
    m_workspace.toggle(id, true);
    return id;
}

std::optional<std::string> Mocks::createEmpty(const std::string& projectId) {
    model::MockService mock;
    mock.name = model::text("name.mockService");
    mock.path = "/mock";
    const std::optional<std::string> id = addMockService(projectId, std::move(mock));
    if (!id) return std::nullopt;
    // Leaves the new operation selected rather than the service; the id returned is still that of
    // the service.
    addOperation(*id, model::MockKind::Rest);
    return id;
}

// The id is taken by value because the coroutine needs it after the co_await, when a caller's
// temporary may be gone.
QCoro::Task<std::optional<std::string>> Mocks::createFromInterface(std::string interfaceId) {
    std::optional<model::Node> node = m_workspace.node(interfaceId);
    if (!node || node->kind != model::NodeKind::Interface) co_return std::nullopt;
    // Copied: the records may change while the WSDL is being parsed.
    const model::Project project = *node->project;
    const model::Interface iface = *node->iface;
    Result<std::optional<soap::ParsedInterface>> parsed =
        co_await soap::parsedInterfaceFromDefinitions(project, iface);
    // Null both when parsing failed and when it gave no interface. The operations are created
    // either way, then with empty response bodies.
    const soap::ParsedInterface* wsdl = parsed && *parsed ? &**parsed : nullptr;

    model::MockService mock;
    mock.name = iface.name + " Mock";
    mock.path = "/" + pathSegment(iface.name);
    const std::string mediaType = iface.soapVersion == model::SoapVersion::Soap12
                                      ? "application/soap+xml;charset=UTF-8"
                                      : "text/xml;charset=UTF-8";
    for (const model::Operation& source : iface.operations) {
        model::MockOperation operation;
        operation.id = model::newId();
        operation.name = source.name;
        operation.kind = model::MockKind::Soap;
        operation.interfaceId = iface.id;
        operation.operationId = source.id;
        operation.soapAction = source.soapAction;
        std::string body;
        if (wsdl) {
            if (const soap::WsdlOperation* wsdlOperation = soap::modelOperation(*wsdl->iface, source.name)) {
                // Stays empty when the WSDL has no such operation; matchOperation then compares
                // the request's body element with the operation's name.
                operation.requestElement = soap::requestElementName(*wsdlOperation);
                body = soap::sampleResponse(*wsdl->wsdl, *wsdl->iface, *wsdlOperation);
            }
        }
        operation.responses.push_back(newResponse(kFirstResponse, std::move(body), mediaType));
        operation.defaultResponse = kFirstResponse;
        mock.operations.push_back(std::move(operation));
    }
    // The project may have been removed during the wait, in which case nothing is added and the
    // interface stays as it was.
    const std::optional<std::string> id = addMockService(project.id, std::move(mock));
    if (!id) co_return std::nullopt;
    // Read back from the workspace, as the port was assigned there and the local mock has been
    // moved away.
    const std::string url = mockUrl(*m_workspace.node(*id)->mock);
    m_workspace.edit(interfaceId, [&url](const model::EditableNode& edited) {
        if (edited.iface) addEndpointOnce(edited.iface->endpoints, url);
    });
    m_workspace.select(*id);
    // Reported at the end because a missing WSDL does not undo the mock, it only leaves its
    // responses empty.
    if (!wsdl) m_dialogs.error(model::text("mock.noWsdl"));
    co_return id;
}

std::optional<std::string> Mocks::createFromRestService(const std::string& serviceId) {
    const std::optional<model::Node> node = m_workspace.node(serviceId);
    if (!node || node->kind != model::NodeKind::RestService) return std::nullopt;
    model::MockService mock;
    mock.name = node->restService->name + " Mock";
    for (const model::RestResource& resource : node->restService->resources) {
        // A resource without a path answers at the root, so its GET method becomes the operation
        // "GET /".
        const std::string path = resource.path.empty() ? std::string("/") : resource.path;
        for (const model::RestMethod& method : resource.methods) {
            mock.operations.push_back(restOperation(
                std::string(model::httpMethodName(method.method)) + " " + path, method.method, path));
        }
    }
    const std::optional<std::string> id = addMockService(node->project->id, std::move(mock));
    if (!id) return std::nullopt;
    const std::string url = mockUrl(*m_workspace.node(*id)->mock);
    m_workspace.edit(serviceId, [&url](const model::EditableNode& edited) {
        if (edited.restService) addEndpointOnce(edited.restService->endpoints, url);
    });
    m_workspace.select(*id);
    return id;
}

std::optional<std::string> Mocks::addOperation(const std::string& mockId, model::MockKind kind) {
    const std::optional<model::Node> node = m_workspace.node(mockId);
    if (!node || node->kind != model::NodeKind::MockService) return std::nullopt;
    const std::vector<std::string> taken = namesOf(node->mock->operations);
    model::MockOperation operation;
    if (kind == model::MockKind::Rest) {
        operation = restOperation(model::uniqueName("GET /", taken), model::HttpMethod::Get, "/");
    } else {
        // Has no action or request element yet, so matchOperation finds it by its name as the body
        // element, or as the only SOAP operation of the mock.
        operation.id = model::newId();
        operation.name = model::uniqueName("Operation", taken);
        operation.kind = model::MockKind::Soap;
        operation.responses.push_back(newResponse(kFirstResponse, {}, "text/xml;charset=UTF-8"));
        operation.defaultResponse = kFirstResponse;
    }
    const std::string id = operation.id;
    m_workspace.edit(mockId, [&operation](const model::EditableNode& edited) {
        edited.mock->operations.push_back(std::move(operation));
    });
    m_workspace.toggle(mockId, true);
    m_workspace.select(id);
    return id;
}

std::optional<std::string> Mocks::addResponse(const std::string& operationId,
                                              const std::optional<std::string>& sourceResponseId) {
    const std::optional<model::Node> node = m_workspace.node(operationId);
    if (!node || node->kind != model::NodeKind::MockOperation) return std::nullopt;
    const model::MockOperation& operation = *node->mockOperation;
    const std::vector<std::string> taken = namesOf(operation.responses);
    // Points into the stored operation and is used only before the edit below. An id that matches
    // no response leaves it null, and an empty response is made instead.
    const model::MockResponseDef* source = nullptr;
    for (const model::MockResponseDef& candidate : operation.responses)
        if (sourceResponseId && candidate.id == *sourceResponseId) source = &candidate;
    model::MockResponseDef response;
    if (source) {
        // Takes over all fields of the source, its id included; the name is replaced here and the
        // id after the branch.
        response = *source;
        response.name = model::uniqueName(model::text("common.copyName", {{"name", source->name}}), taken);
    } else {
        // Taken from the first response so that a further answer of a SOAP operation keeps its XML
        // type.
        const std::string mediaType =
            operation.responses.empty() ? std::string() : operation.responses.front().mediaType;
        // Two existing responses give "Response 3"; uniqueName settles the clash when that name is
        // left over from earlier additions and removals.
        response = newResponse(
            model::uniqueName("Response " + std::to_string(operation.responses.size() + 1), taken), {},
            mediaType);
    }
    response.id = model::newId();
    const std::string id = response.id;
    m_workspace.edit(operationId, [&response](const model::EditableNode& edited) {
        edited.mockOperation->responses.push_back(std::move(response));
    });
    m_workspace.toggle(operationId, true);
    m_workspace.select(id);
    return id;
}

}  // namespace quillmar::mock
