/*
 * Connects the workspace's SOAP records to sending, definition import and sample bodies. The
 * object registers itself as the sender for request nodes and keeps parsed WSDL models by
 * interface id. An import fills that cache directly; otherwise a model is built on first need from
 * the definitions stored in the project, and workspace changes remove entries whose interface is
 * gone. Coroutines copy the records they need before suspending and check that their target still
 * exists before storing results, because the workspace can change in between.
 */
#include "SoapWorkspace.h"

#include "DefinitionFetch.h"
#include "SampleWriter.h"
#include "SoapSend.h"
#include "model/RequestAuth.h"
#include "model/RequestTls.h"

#include "model/PropertyExpansion.h"
#include "rest/OpenApiImport.h"
#include "rest/soapui/SoapUiImport.h"
#include "rest/soapui/SoapUiWorkspace.h"

namespace quillmar::soap {
namespace {

// Inherit has no host equivalent and gives "none", as does None itself.
std::string authKind(model::AuthType type) {
    switch (type) {
        case model::AuthType::Basic:
            return "basic";
        case model::AuthType::Bearer:
            return "bearer";
        case model::AuthType::Digest:
            return "digest";
        case model::AuthType::Ntlm:
            return "ntlm";
        case model::AuthType::Inherit:
        case model::AuthType::None:
            break;
    }
    return "none";
}

}  // namespace

// The workspace is held by reference and used again in the destructor, so it must outlive this
// object. Passing this as the context of both connections ends them when the object is destroyed.
SoapWorkspace::SoapWorkspace(model::Workspace& workspace, model::HostBridge& bridge, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_bridge(bridge) {
    // Closed projects, reloaded projects and deleted interfaces take their parsed models along.
    QObject::connect(&m_workspace, &model::Workspace::entriesChanged, this,
                     [this] { dropStaleCacheEntries(); });
    QObject::connect(&m_workspace, &model::Workspace::projectChanged, this,
                     [this] { dropStaleCacheEntries(); });
    m_workspace.setRequestSender(model::NodeKind::Request, this);
}

// Without this the workspace would keep a pointer to a destroyed sender.
SoapWorkspace::~SoapWorkspace() { m_workspace.setRequestSender(model::NodeKind::Request, nullptr); }

QCoro::Task<model::Exchange> SoapWorkspace::send(model::Node node, model::ExpansionSnapshot snapshot,
                                                 model::OnSentFunction onSent, host::DownloadProgress onProgress) {
    // A node lacking one of these records gives an empty exchange, with neither an error nor a
    // sent request.
    if (!node.request || !node.iface || !node.operation || !node.project) co_return model::Exchange{};
    // Everything the send needs is copied out of the records before the suspension below, so later
    // edits to them do not reach a request already under way.
    model::SoapRequest request = *node.request;
    SoapSendContext context;
    context.soapVersion = node.iface->soapVersion;
    context.soapAction = node.operation->soapAction;
    const model::AuthSettings* auth = model::effectiveAuth(node.request->auth, *node.project);
    if (auth) context.auth = *auth;
    context.tls = node.project->tls;
    context.maxResponseBytes = model::maxResponseBytes();
    model::SendDependencies dependencies = model::standardDependencies(m_bridge);
    dependencies.onProgress = std::move(onProgress);
    model::Exchange exchange = co_await sendSoap(std::move(request), std::move(context), std::move(snapshot),
                                                 std::move(dependencies), std::move(onSent));
    co_return exchange;
}

// An entry stays only while its id still names an interface node. Callers that already received a
// model hold their own copy of the entry.
void SoapWorkspace::dropStaleCacheEntries() {
    std::erase_if(m_parsed, [this](const auto& item) {
        const auto node = m_workspace.node(item.first);
        return !node || node->kind != model::NodeKind::Interface;
    });
}

// The ids returned depend on what the location holds: the opened project for SoapUI, one service
// for OpenAPI, the added interfaces for WSDL. The kinds are tried in that order.
QCoro::Task<Result<std::vector<std::string>>> SoapWorkspace::importDefinition(
    std::string location, std::optional<model::AuthSettings> auth, bool apply) {
    // Checked on the location alone, before a target project is chosen or anything is fetched.
    if (std::optional<std::string> composite = rest::compositeProjectMessage(location)) {
        co_return Error{*composite};
    }
    const std::string url = importLocation(location);
    // Taken only when needed: a SoapUI project opens as a project of its own, and choosing the
    // target may create an empty one.
    std::string projectId;

    FetchFunction fetch = resourceFetcher(m_bridge);
    // The authenticated fetcher itself sends non-http(s) locations to load_resource.
    if (auth) {
        // Placeholders in the credentials are expanded with a project's properties, so here the
        // target has to be settled before the first fetch.
        projectId = m_workspace.targetProject().project.id;
        model::ExpansionSnapshot snapshot = co_await m_workspace.expansionSnapshot(projectId);
        // The order here fixes the indexes used for the host's authentication below: 0 user name,
        // 1 password, 2 domain, 3 workstation, 4 token. Absent fields are expanded as empty
        // strings.
        std::vector<std::string> fields{auth->username.value_or(""), auth->password.value_or(""),
                                        auth->domain.value_or(""), auth->workstation.value_or(""),
                                        auth->token.value_or("")};
        std::vector<model::ExpansionResult> expanded =
            co_await model::expandAll(std::move(fields), std::move(snapshot));
        host::Auth hostAuth{authKind(auth->type), expanded[0].text, expanded[1].text,
                            expanded[2].text,     expanded[3].text, expanded[4].text};
        fetch = authenticatedFetcher(m_bridge, std::move(hostAuth));
    }

    // The root is fetched once before anything else: its own failure is reported as it is.
    std::string rootUrl = url;
    Result<std::string> root = co_await fetch(std::move(rootUrl));
    if (!root) co_return Error{root.error()};

    // A SoapUI project becomes a new project; an OpenAPI or Swagger description a REST service;
    // everything else is read as WSDL.
    std::string rootText = std::move(root).value();
    if (rest::sniffSoapUiFile(rootText) != rest::SoapUiFileKind::None) {
        Result<std::string> opened = co_await rest::importSoapUiText(m_workspace, std::move(rootText));
        if (!opened) co_return Error{opened.error()};
        co_return std::vector<std::string>{*opened};
    }
    // Still empty only when no authentication was given.
    if (projectId.empty()) projectId = m_workspace.targetProject().project.id;
    std::string apiLocation = url;
    // An absent result means the text is no OpenAPI description and the WSDL import follows. A
    // present result holding an error ends the import: such a text is not tried as WSDL.
    std::optional<Result<rest::OpenApiImport>> openApi =
        co_await rest::importOpenApiText(std::move(rootText), std::move(apiLocation));
    if (openApi) {
        if (!*openApi) co_return Error{openApi->error()};
        // The project may have been closed during the suspensions above. Nothing suspends between
        // this check and the edit.
        if (!m_workspace.entry(projectId)) co_return Error{model::text("common.unknownError")};
        std::string serviceId;
        // The credentials are stored only when the caller asked for it; otherwise they serve the
        // download alone. What is stored is the original settings, with placeholders unexpanded.
        const std::optional<model::AuthSettings> appliedAuth = auth && apply ? auth : std::nullopt;
        m_workspace.edit(projectId, [&](const model::EditableNode& node) {
            serviceId = rest::addToProject(*node.project, std::move(**openApi), appliedAuth);
        });
        m_workspace.toggle(projectId, true);
        m_workspace.toggle(serviceId, true);
        m_workspace.select(serviceId);
        co_return std::vector<std::string>{serviceId};
    }

    // The text fetched earlier was handed to the OpenAPI attempt, so this import starts again from
    // the address, with the same fetcher.
    std::string loadUrl = url;
    Result<ImportedWsdl> imported = co_await importWsdl(std::move(loadUrl), fetch);
    if (!imported) co_return Error{imported.error()};
    if (!m_workspace.entry(projectId)) co_return Error{model::text("common.unknownError")};

    // Collected before the edit below moves the import result away. Index i pairs a record with
    // its model, so both interface lists must be in the same order. Each entry holds the whole
    // WSDL model beside the pointer into it.
    std::vector<std::pair<std::string, ParsedInterface>> parsed;
    for (std::size_t i = 0; i < imported->interfaces.size(); ++i) {
        parsed.emplace_back(imported->interfaces[i].id,
                            ParsedInterface{imported->wsdl, &imported->wsdl->interfaces[i]});
    }
    std::vector<std::string> ids;
    const std::optional<model::AuthSettings> applied = auth && apply ? auth : std::nullopt;
    m_workspace.edit(projectId, [&](const model::EditableNode& node) {
        ids = addToProject(*node.project, std::move(imported).value(), applied);
    });
    // Done after the edit, when the ids belong to nodes: an entry whose id has no node is dropped
    // at the next workspace change.
    for (auto& [id, model] : parsed) m_parsed[id] = std::move(model);
    m_workspace.toggle(projectId, true);
    for (const auto& id : ids) m_workspace.toggle(id, true);
    // A WSDL without interfaces leaves the selection alone and returns an empty list, not an
    // error.
    if (!ids.empty()) m_workspace.select(ids.front());
    co_return ids;
}

// Has three outcomes: an error when building the model fails, an empty optional when there is no
// such interface or no model for it, and otherwise the model, from the cache if possible.
QCoro::Task<Result<std::optional<ParsedInterface>>> SoapWorkspace::parsedInterfaceById(
    std::string interfaceId) {
    if (const auto cached = m_parsed.find(interfaceId); cached != m_parsed.end()) {
        co_return std::optional<ParsedInterface>(cached->second);
    }
    const auto node = m_workspace.node(interfaceId);
    if (!node || node->kind != model::NodeKind::Interface) co_return std::optional<ParsedInterface>();
    // Copies, taken before the first suspension: the records may change while the model is built.
    const model::Project project = *node->project;
    const model::Interface iface = *node->iface;
    Result<std::optional<ParsedInterface>> parsed = co_await parsedInterfaceFromDefinitions(project, iface);
    // The interface may have been deleted while the model was built; caching it then would leave
    // an entry that the deletion's own cleanup has already missed. The caller still gets the
    // result. Errors and empty results are not cached, so the next call tries again.
    if (parsed && *parsed && m_workspace.node(interfaceId)) m_parsed[interfaceId] = **parsed;
    co_return parsed;
}

// A failed parse, an unknown operation and a missing model all give nothing here; callers that
// need the error text must use parsedInterfaceById.
QCoro::Task<std::optional<WsdlOperationRef>> SoapWorkspace::wsdlOperation(std::string interfaceId,
                                                                          std::string operationId) {
    const auto operationNode = m_workspace.node(operationId);
    if (!operationNode || operationNode->kind != model::NodeKind::Operation) co_return std::nullopt;
    // Name and version are copied now because the node is not looked up again after the
    // suspension.
    const std::string operationName = operationNode->operation->name;
    const std::string version(model::soapVersionName(operationNode->iface->soapVersion));
    Result<std::optional<ParsedInterface>> parsed = co_await parsedInterfaceById(std::move(interfaceId));
    if (!parsed || !*parsed) co_return std::nullopt;
    const WsdlOperation* operation = modelOperation(*(*parsed)->iface, operationName);
    if (!operation) co_return std::nullopt;
    co_return WsdlOperationRef{(*parsed)->wsdl, operation, version};
}

// Only a failure to build the model is an error. A node that is no operation, an interface without
// a model and an operation the model does not know give an empty optional.
QCoro::Task<Result<std::optional<std::string>>> SoapWorkspace::generateBody(std::string operationId) {
    const auto node = m_workspace.node(operationId);
    if (!node || node->kind != model::NodeKind::Operation) co_return std::optional<std::string>();
    const std::string interfaceId = node->iface->id;
    const std::string operationName = node->operation->name;
    const std::string version(model::soapVersionName(node->iface->soapVersion));
    std::string id = interfaceId;
    Result<std::optional<ParsedInterface>> parsed = co_await parsedInterfaceById(std::move(id));
    if (!parsed) co_return Error{parsed.error()};
    if (!*parsed) co_return std::optional<std::string>();
    const WsdlOperation* operation = modelOperation(*(*parsed)->iface, operationName);
    if (!operation) co_return std::optional<std::string>();
    co_return std::optional<std::string>(sampleRequest(*(*parsed)->wsdl, version, *operation));
}

// A quick test without parsing: a cached model or a non-empty stored definition is enough. A true
// result therefore does not promise that generateBody succeeds.
bool SoapWorkspace::canRegenerate(const model::Interface& iface, const model::Project& project) const {
    if (m_parsed.count(iface.id)) return true;
    const auto entry = project.definitions.find(iface.definitionUrl);
    return entry != project.definitions.end() && !entry->second.empty();
}

// A body that cannot be generated does not prevent the request: the error is dropped and the
// request keeps the body it was created with. The sample is generated first, so no suspension
// separates adding the request from filling it.
QCoro::Task<std::optional<std::string>> SoapWorkspace::addRequest(std::string operationId) {
    std::string id = operationId;
    Result<std::optional<std::string>> body = co_await generateBody(std::move(id));
    const std::optional<std::string> requestId = m_workspace.addRequest(operationId);
    if (requestId && body && *body && !(*body)->empty()) {
        const std::string text = **body;
        m_workspace.edit(*requestId, [&text](const model::EditableNode& node) { node.request->body = text; });
    }
    co_return requestId;
}

}  // namespace quillmar::soap
