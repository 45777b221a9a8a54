#include "CliCommand.h"
#include "host/CommandDispatch.h"
#include "model/Exchange.h"
#include "model/HostBridge.h"
#include "model/RequestAuth.h"
#include "model/RequestTls.h"
#include "rest/RestSend.h"
#include "soap/SoapSend.h"
#include "testing/DynamicValueWorker.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kSendDetails =
    "Sends a SOAP or REST request of the project FILE and prints the exchange as JSON: sent,\n"
    "response, error, fault, unresolved, expansionErrors. REQUEST is Interface/Operation/Request\n"
    "(SOAP) or Service/Resource/Method/Request (REST) by names, or a request id. Placeholders are\n"
    "expanded against the project with the environment NAME active. The exit status is 0 when a\n"
    "response arrived (a SOAP fault or an error status included), 1 when the send failed.";

struct FoundRequest {
    const model::Interface* iface = nullptr;
    const model::Operation* operation = nullptr;
    const model::SoapRequest* request = nullptr;
};

// "Interface/Operation/Request" by names, or a request id.
std::optional<FoundRequest> findRequest(const model::Project& project, const std::string& wanted) {
    for (const auto& iface : project.interfaces) {
        for (const auto& operation : iface.operations) {
            for (const auto& request : operation.requests) {
                const std::string path = iface.name + "/" + operation.name + "/" + request.name;
                if (request.id == wanted || path == wanted) return FoundRequest{&iface, &operation, &request};
            }
        }
    }
    return std::nullopt;
}

// Takes the response over: a large body is then held once, in the JSON.
host::Json toJson(model::Exchange&& exchange) {
    host::Json json = host::Json::object();
    // Room for every member: growing the ordered object would copy its members, the body with them.
    json.get_ref<host::Json::object_t&>().reserve(7);
    json["sent"] = nullptr;
    if (exchange.sent) {
        const model::SentRequest& sent = *exchange.sent;
        host::Json headers = host::Json::array();
        for (const auto& [name, value] : sent.headers) headers.push_back(host::Json::array({name, value}));
        json["sent"] = {{"method", sent.method}, {"url", sent.url}, {"headers", headers}, {"body", sent.body}};
        if (sent.auth) json["sent"]["auth"] = *sent.auth;
    }
    json["response"] = exchange.response ? host::toJson(std::move(*exchange.response)) : host::Json(nullptr);
    json["error"] = exchange.error ? host::Json(*exchange.error) : host::Json(nullptr);
    json["fault"] = nullptr;
    if (exchange.fault) {
        json["fault"] = {{"code", exchange.fault->code}, {"message", exchange.fault->message}};
        if (exchange.fault->detail) json["fault"]["detail"] = *exchange.fault->detail;
    }
    json["unresolved"] = exchange.unresolved;
    json["expansionErrors"] = exchange.expansionErrors;
    return json;
}

QCoro::Task<int> runSend(CliContext& context, FileAndArgument args) {
    const FileAndArgument* parsed = &args;
    model::MessageCatalogue::instance().setCurrentLanguage(parsed->language);
    std::string path = parsed->path;
    std::optional<model::Project> project = co_await loadProjectFile(context, std::move(path), parsed->language);
    if (!project) co_return kExitFailure;
    const std::optional<FoundRequest> found = findRequest(*project, parsed->argument);
    const std::optional<rest::RestRequestRef> foundRest =
        found ? std::nullopt : rest::findRestRequest(*project, parsed->argument);
    if (!found && !foundRest) {
        context.err << "quillmar-cli send: the project has no SOAP or REST request '" << parsed->argument << "'\n";
        co_return kExitUsage;
    }
    const model::Environment* environment = nullptr;
    if (parsed->environment) {
        environment = findEnvironment(*project, *parsed->environment);
        if (!environment) {
            context.err << "quillmar-cli send: the project has no environment named '" << *parsed->environment
                        << "'\n";
            co_return kExitUsage;
        }
    }
    std::optional<model::ExpansionSnapshot> snapshot = co_await projectSnapshot(context, *project, environment);
    if (!snapshot) co_return kExitFailure;

    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    model::HostBridge bridge(*host);
    // Inline scripts run in the sandboxed worker, as in the program.
    testing::DynamicValueWorker worker;
    model::setDynamicValueClient(&worker);
    model::SendDependencies dependencies = model::standardDependencies(bridge);
    model::Exchange exchange;
    if (found) {
        model::SoapRequest request = *found->request;
        soap::SoapSendContext sendContext;
        sendContext.soapVersion = found->iface->soapVersion;
        sendContext.soapAction = found->operation->soapAction;
        const model::AuthSettings* auth = model::effectiveAuth(found->request->auth, *project);
        if (auth) sendContext.auth = *auth;
        sendContext.tls = project->tls;
        sendContext.maxResponseBytes = model::maxResponseBytes();
        exchange = co_await soap::sendSoap(std::move(request), std::move(sendContext), std::move(*snapshot),
                                           std::move(dependencies));
    } else {
        QCoro::Task<model::Exchange> sending =
            rest::sendProjectRestRequest(*project, *foundRest, std::move(*snapshot), std::move(dependencies));
        exchange = co_await std::move(sending);
    }
    model::setDynamicValueClient(nullptr);

    const bool failed = exchange.error.has_value();
    host::writeJson(context.out, toJson(std::move(exchange)));
    context.out << '\n';
    co_return failed ? kExitFailure : kExitOk;
}

}  // namespace

CliCommand sendCommand() {
    return CliCommand{"send", "Send a SOAP or REST request of a project and print the exchange.", kSendDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<FileAndArgument>();
                          addFileAndArgument(app, *args, "REQUEST", "The request: its path of names, or its id");
                          return [args](CliContext& context) { return runSend(context, *args); };
                      }};
}

}  // namespace quillmar::cli
