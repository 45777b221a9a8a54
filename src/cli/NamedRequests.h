#pragma once

#include "CliCommand.h"
#include "model/Exchange.h"
#include "rest/RestSend.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

// A SOAP or REST request of a project file named on the command line, ready to send: what `send`
// and `curl export` share.
namespace quillmar::cli {

struct SoapRequestRef {
    const model::Interface* iface = nullptr;
    const model::Operation* operation = nullptr;
    const model::SoapRequest* request = nullptr;
};

struct NamedRequest {
    std::unique_ptr<model::Project> project;  // the pointers below point into it
    std::optional<SoapRequestRef> soap;
    std::optional<rest::RestRequestRef> rest;
    model::ExpansionSnapshot snapshot;
};

// Reads the project, finds the request ("Interface/Operation/Request", "Service/Resource/Method/
// Request" or an id) and the environment, and takes the expansion snapshot. Prints why on err,
// prefixed with the command's name, and gives the exit code when it cannot.
QCoro::Task<std::variant<NamedRequest, int>> prepareNamedRequest(CliContext& context, const FileAndArgument& args,
                                                                 std::string commandName);

// Sends the request as the window does (the effective authentication, the project's TLS settings
// and answer limit, the interface's SOAP version and action); inline values run in the sandbox
// worker.
QCoro::Task<model::Exchange> sendNamedRequest(const NamedRequest& named, model::SendDependencies dependencies);

}  // namespace quillmar::cli
