/*
 * Turns a request named on the command line into something that can be sent, and sends it.
 * Preparation loads the project, looks the name up among the SOAP and then the REST requests,
 * resolves the environment and takes the snapshot; any failure ends it with an exit code. Sending
 * reads the prepared bundle and picks the SOAP or REST path by which reference is set.
 */
#include "NamedRequests.h"

#include "model/RequestAuth.h"
#include "model/RequestTls.h"
#include "soap/SoapSend.h"
#include "testing/DynamicValueWorker.h"

#include <ostream>

namespace quillmar::cli {
namespace {

// The first match in project order wins, by id or by full path. The path is built and compared
// whole, so for interface "Orders", operation "Get" and request "First" the argument must be
// exactly "Orders/Get/First"; case counts and a slash inside a name does no harm. The result
// points into the project, which must outlive it.
std::optional<SoapRequestRef> findSoapRequest(const model::Project& project, const std::string& wanted) {
    for (const auto& iface : project.interfaces) {
        for (const auto& operation : iface.operations) {
            for (const auto& request : operation.requests) {
                const std::string path = iface.name + "/" + operation.name + "/" + request.name;
                if (request.id == wanted || path == wanted) return SoapRequestRef{&iface, &operation, &request};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::variant<NamedRequest, int>> prepareNamedRequest(CliContext& context, const FileAndArgument& args,
                                                                 std::string commandName) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    std::string path = args.path;
    std::optional<model::Project> loaded = co_await loadProjectFile(context, std::move(path), args.language);
    if (!loaded) co_return kExitFailure;
    NamedRequest named;
    // On the heap, so that the project keeps its address when the bundle is moved and the
    // references found below stay valid.
    named.project = std::make_unique<model::Project>(std::move(*loaded));
    const model::Project& project = *named.project;
    named.soap = findSoapRequest(project, args.argument);
    // REST is searched only when no SOAP request matched, so a SOAP request wins if both kinds
    // share a name, and at most one reference is set.
    if (!named.soap) named.rest = rest::findRestRequest(project, args.argument);
    if (!named.soap && !named.rest) {
        context.err << "quillmar-cli " << commandName << ": the project has no SOAP or REST request '"
                    << args.argument << "'\n";
        co_return kExitUsage;
    }
    // Stays null when no environment was asked for; an unknown name is a usage error instead of a
    // silent fallback.
    const model::Environment* environment = nullptr;
    if (args.environment) {
        environment = findEnvironment(project, *args.environment);
        if (!environment) {
            context.err << "quillmar-cli " << commandName << ": the project has no environment named '"
                        << *args.environment << "'\n";
            co_return kExitUsage;
        }
    }
    std::optional<model::ExpansionSnapshot> snapshot = co_await projectSnapshot(context, project, environment);
    if (!snapshot) co_return kExitFailure;
    named.snapshot = std::move(*snapshot);
    co_return std::move(named);
}

QCoro::Task<model::Exchange> sendNamedRequest(const NamedRequest& named, model::SendDependencies dependencies) {
    // Inline scripts run in the sandboxed worker, as in the program.
    testing::DynamicValueWorker worker;
    // The model is given a pointer to a local object, so it is reset below before the worker goes
    // out of scope.
    model::setDynamicValueClient(&worker);
    model::Exchange exchange;
    if (named.soap) {
        const SoapRequestRef& found = *named.soap;
        soap::SoapSendContext sendContext;
        sendContext.soapVersion = found.iface->soapVersion;
        sendContext.soapAction = found.operation->soapAction;
        // A null result leaves the context's default authentication in place.
        if (const model::AuthSettings* auth = model::effectiveAuth(found.request->auth, *named.project)) {
            sendContext.auth = *auth;
        }
        sendContext.tls = named.project->tls;
        sendContext.maxResponseBytes = model::maxResponseBytes();
        exchange = co_await soap::sendSoap(*found.request, std::move(sendContext), named.snapshot,
                                           std::move(dependencies));
    } else {
        QCoro::Task<model::Exchange> sending =
            rest::sendProjectRestRequest(*named.project, *named.rest, named.snapshot, std::move(dependencies));
        exchange = co_await std::move(sending);
    }
    model::setDynamicValueClient(nullptr);
    co_return exchange;
}

}  // namespace quillmar::cli
