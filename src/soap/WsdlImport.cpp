/*
 * Turns WSDL documents into project records and later finds the model that belongs to such a
 * record again. An import first gathers everything in a detached result, and only addToProject
 * writes to the project, so a failed load leaves it unchanged. The import and the offline rebuild
 * use the same loader and model builder and differ in the fetch function they pass. The root
 * document's URL ties the two together: it is written to each interface's definitionUrl and is
 * also the key under which the parts are stored.
 */
#include "WsdlImport.h"

#include "SampleWriter.h"

namespace quillmar::soap {
namespace {

model::SoapVersion versionOf(const std::string& version) {
    // Anything but exactly "1.2", an empty string included, counts as SOAP 1.1.
    return version == "1.2" ? model::SoapVersion::Soap12 : model::SoapVersion::Soap11;
}

std::optional<ParsedInterface> matchInterface(std::shared_ptr<const WsdlModel> wsdl,
                                              const std::string& bindingName, const std::string& name) {
    // The whole list is searched by binding name before plain names are tried, so an earlier
    // interface that merely shares the name cannot win over the one with the right binding. The
    // result points into wsdl->interfaces; the shared_ptr stored beside it keeps that element
    // alive.
    for (const auto& candidate : wsdl->interfaces) {
        if (candidate.bindingName == bindingName) return ParsedInterface{wsdl, &candidate};
    }
    for (const auto& candidate : wsdl->interfaces) {
        if (candidate.name == name) return ParsedInterface{wsdl, &candidate};
    }
    return std::nullopt;
}

// Takes its arguments by value because the coroutine frame then owns them; references to project
// records could dangle once it suspends.
QCoro::Task<Result<std::optional<ParsedInterface>>> rebuildFromParts(
    std::vector<model::DefinitionDocument> parts, std::string definitionUrl, std::string bindingName,
    std::string name) {
    std::vector<CachedPart> cached;
    cached.reserve(parts.size());
    for (auto& part : parts) cached.push_back(CachedPart{std::move(part.url), std::move(part.content)});
    FetchFunction fetch = cacheFetcher(std::move(cached));
    Result<std::vector<LoadedDocument>> loaded = co_await loadWsdlDocuments(std::move(definitionUrl), fetch);
    if (!loaded) co_return Error{loaded.error()};
    Result<std::shared_ptr<const WsdlModel>> wsdl = buildWsdlModel(std::move(loaded).value());
    if (!wsdl) co_return Error{wsdl.error()};
    co_return matchInterface(*wsdl, bindingName, name);
}

}  // namespace

std::vector<model::Interface> projectInterfaces(const WsdlModel& wsdl) {
    std::vector<model::Interface> interfaces;
    for (const auto& source : wsdl.interfaces) {
        model::Interface interface;
        interface.id = model::newId();
        interface.name = source.name;
        interface.soapVersion = versionOf(source.soapVersion);
        interface.bindingName = source.bindingName;
        interface.definitionUrl = wsdl.url;
        interface.endpoints = source.endpoints;
        for (const auto& operation : source.operations) {
            model::Operation target;
            target.id = model::newId();
            target.name = operation.name;
            target.soapAction = operation.soapAction;
            target.documentation = operation.documentation;
            model::SoapRequest request;
            request.id = model::newId();
            request.name = "Request 1";
            // An interface without endpoints gets a request with an empty endpoint, since front()
            // must not be called on an empty vector.
            request.endpoint = source.endpoints.empty() ? std::string() : source.endpoints.front();
            request.timeoutMs = 60000;
            request.body = sampleRequest(wsdl, source, operation);
            target.requests.push_back(std::move(request));
            interface.operations.push_back(std::move(target));
        }
        interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

QCoro::Task<Result<ImportedWsdl>> importWsdl(std::string location, FetchFunction fetch) {
    Result<std::vector<LoadedDocument>> loaded = co_await loadWsdlDocuments(std::move(location), fetch);
    if (!loaded) co_return Error{loaded.error()};
    std::vector<model::DefinitionDocument> parts;
    // The texts are copied here because buildWsdlModel takes the loaded documents over below. Load
    // order is kept, so the root stays the first part.
    for (const auto& document : *loaded)
        parts.push_back(model::DefinitionDocument{document.url, document.text});
    Result<std::shared_ptr<const WsdlModel>> wsdl = buildWsdlModel(std::move(loaded).value());
    if (!wsdl) co_return Error{wsdl.error()};
    ImportedWsdl imported;
    imported.wsdl = *wsdl;
    imported.interfaces = projectInterfaces(**wsdl);
    imported.parts = std::move(parts);
    co_return imported;
}

std::vector<std::string> addToProject(model::Project& project, ImportedWsdl imported,
                                      const std::optional<model::AuthSettings>& auth) {
    project.definitions[imported.wsdl->url] = std::move(imported.parts);
    std::vector<std::string> ids;
    for (auto& interface : imported.interfaces) {
        if (auth) {
            for (auto& operation : interface.operations) {
                for (auto& request : operation.requests) request.auth = *auth;
            }
        }
        // The id has to be read before the interface is moved into the project.
        ids.push_back(interface.id);
        project.interfaces.push_back(std::move(interface));
    }
    return ids;
}

QCoro::Task<Result<std::optional<ParsedInterface>>> parsedInterfaceFromDefinitions(
    const model::Project& project, const model::Interface& interface) {
    // Everything needed is copied before the first suspension: the records may change meanwhile.
    const auto entry = project.definitions.find(interface.definitionUrl);
    if (entry == project.definitions.end() || entry->second.empty()) {
        // The lambda captures nothing, so its coroutine does not depend on the closure object,
        // which is gone once this statement ends.
        return []() -> QCoro::Task<Result<std::optional<ParsedInterface>>> {
            co_return std::optional<ParsedInterface>();
        }();
    }
    // A plain call, not a co_await: the arguments are copied while the project references are
    // still valid. The cached parts are looked up by exact URL, so the root has to be spelled as
    // the loader stored it; a location that already has a scheme passes through normalizeLocation
    // with only its outer blanks removed.
    return rebuildFromParts(entry->second, normalizeLocation(interface.definitionUrl), interface.bindingName,
                            interface.name);
}

const WsdlOperation* modelOperation(const WsdlInterface& iface, std::string_view name) {
    // The returned pointer refers into iface.operations and lives only as long as the model that
    // holds it.
    for (const auto& operation : iface.operations) {
        if (operation.name == name) return &operation;
    }
    return nullptr;
}

}  // namespace quillmar::soap
