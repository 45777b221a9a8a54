#pragma once

#include "WsdlLoader.h"
#include "WsdlModel.h"

#include "host/Result.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::soap {

// What an import of one WSDL brings: the model, the project interfaces made from it and the
// definition cache entry (parts in load order, root first).
struct ImportedWsdl {
    std::shared_ptr<const WsdlModel> wsdl;
    std::vector<model::Interface> interfaces;
    std::vector<model::DefinitionDocument> parts;
};

// Project interfaces for the model's interfaces: new ids, the model's names, binding, version and
// endpoints, and per operation one request "Request 1" with the sample envelope, the first
// endpoint and a 60 s limit.
std::vector<model::Interface> projectInterfaces(const WsdlModel& wsdl);

// Loads the documents, builds the model and the interfaces. Changes nothing anywhere.
QCoro::Task<Result<ImportedWsdl>> importWsdl(std::string location, FetchFunction fetch);

// Stores the cache entry under the model's URL (replacing an entry under the same key) and appends
// the interfaces; with auth, every new request gets a copy of it. Returns the new interfaces' ids.
std::vector<std::string> addToProject(model::Project& project, ImportedWsdl imported,
                                      const std::optional<model::AuthSettings>& auth = std::nullopt);

// The model counterpart of a project interface, rebuilt offline from the project's stored
// definitions: matched by binding name, then by name. Nothing when there is no cache entry or no
// matching interface; failures of the rebuild (not cached, parse or model errors) are errors.
struct ParsedInterface {
    std::shared_ptr<const WsdlModel> wsdl;
    const WsdlInterface* iface = nullptr;
};
QCoro::Task<Result<std::optional<ParsedInterface>>> parsedInterfaceFromDefinitions(
    const model::Project& project, const model::Interface& interface);

// The first model operation with that name.
const WsdlOperation* modelOperation(const WsdlInterface& iface, std::string_view name);

}  // namespace quillmar::soap
