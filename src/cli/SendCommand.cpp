/*
 * Looks up one named request of a project, sends it through the host and writes the whole exchange
 * to standard output as one JSON object. The command's setup declares the arguments and hands back
 * a run function, which prepares the request, gets a host, awaits the send and streams the result
 * of toJson. A preparation that fails ends the command with its own exit code before a host is
 * asked for.
 */
#include "CliCommand.h"
#include "NamedRequests.h"
#include "host/CommandDispatch.h"
#include "model/Exchange.h"
#include "model/HostBridge.h"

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

// Takes the response over: a large body is then held once, in the JSON.
host::Json toJson(model::Exchange&& exchange) {
    host::Json json = host::Json::object();
    // Room for every member: growing the ordered object would copy its members, the body with them.
    json.get_ref<host::Json::object_t&>().reserve(7);
    json["sent"] = nullptr;
    if (exchange.sent) {
        const model::SentRequest& sent = *exchange.sent;
        host::Json headers = host::Json::array();
        // Header pairs stay two-element arrays, so their order and repeated names survive; an
        // object would keep one value per name.
        for (const auto& [name, value] : sent.headers) headers.push_back(host::Json::array({name, value}));
        json["sent"] = {{"method", sent.method}, {"url", sent.url}, {"headers", headers}, {"body", sent.body}};
        // Present only when the request carried it, unlike the top-level members, which are null
        // when empty.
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
    std::variant<NamedRequest, int> prepared = co_await prepareNamedRequest(context, args, "send");
    if (const int* code = std::get_if<int>(&prepared)) co_return *code;
    const NamedRequest& named = std::get<NamedRequest>(prepared);
    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    model::HostBridge bridge(*host);
    model::Exchange exchange = co_await sendNamedRequest(named, model::standardDependencies(bridge));
    // Read before the exchange is moved into toJson. Only a send error counts: a fault alone
    // leaves the status at kExitOk.
    const bool failed = exchange.error.has_value();
    // Streamed: a large answer body is not copied into one more text first.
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
                          // The parser fills *args after this setup has returned, so the shared
                          // pointer in the lambda keeps the target alive; runSend then holds its
                          // own copy in the coroutine frame.
                          return [args](CliContext& context) { return runSend(context, *args); };
                      }};
}

}  // namespace quillmar::cli
