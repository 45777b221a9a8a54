#pragma once

#include "WsdlImport.h"

#include "model/HostBridge.h"
#include "model/PropertyExpansion.h"
#include "model/Workspace.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::soap {

// The model counterpart of a project operation.
struct WsdlOperationRef {
    std::shared_ptr<const WsdlModel> wsdl;
    const WsdlOperation* operation = nullptr;
    std::string soapVersion;  // the project interface's
};

// The SOAP side of the workspace store: WSDL imports into the open projects, the parsed-interface
// cache (memory only, rebuilt from the stored definitions when needed) and the node operations
// that need the WSDL. Main thread only, like the workspace it works on.
class SoapWorkspace : public QObject, public model::RequestSender {
    Q_OBJECT
public:
    // Sends the workspace's SOAP request nodes while it lives.
    SoapWorkspace(model::Workspace& workspace, model::HostBridge& bridge, QObject* parent = nullptr);
    ~SoapWorkspace() override;

    // Imports a WSDL or an OpenAPI/Swagger description into the target project: pasted quotes
    // stripped, fetched through the host (with the expanded credentials for http(s) locations).
    // A WSDL's definitions are stored and the new interfaces appended, expanded and the first one
    // selected; an OpenAPI description becomes one REST service, expanded and selected. Returns
    // the ids of the new interfaces or of the service.
    QCoro::Task<Result<std::vector<std::string>>> importDefinition(
        std::string location, std::optional<model::AuthSettings> auth = {}, bool apply = true);

    QCoro::Task<Result<std::optional<ParsedInterface>>> parsedInterfaceById(std::string interfaceId);
    QCoro::Task<std::optional<WsdlOperationRef>> wsdlOperation(std::string interfaceId,
                                                               std::string operationId);
    // The sample request of the operation, or nothing without a stored WSDL or matching operation.
    QCoro::Task<Result<std::optional<std::string>>> generateBody(std::string operationId);
    bool canRegenerate(const model::Interface& iface, const model::Project& project) const;
    // A new request whose body is the operation's sample when there is one.
    QCoro::Task<std::optional<std::string>> addRequest(std::string operationId);

    // Sends a SOAP request node with its interface's version, its operation's action and the
    // authentication that applies, through the host bridge.
    QCoro::Task<model::Exchange> send(model::Node node, model::ExpansionSnapshot snapshot,
                                      model::OnSentFunction onSent, host::DownloadProgress onProgress) override;

private:
    void dropStaleCacheEntries();

    model::Workspace& m_workspace;
    model::HostBridge& m_bridge;
    std::map<std::string, ParsedInterface> m_parsed;  // interface id -> model
};

}  // namespace quillmar::soap
