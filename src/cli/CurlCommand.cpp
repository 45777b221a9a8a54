/*
 * Implements the curl command: reading a cURL command line into JSON, adding its request to a
 * project, and writing the cURL command of a project's request. The parser setup fills shared
 * argument objects and records the chosen subcommand, and the returned function then starts one of
 * two coroutines. Parse and add hand their text to the rest module. Export runs the normal sending
 * path with an HTTP function that stores the request instead of sending it, then formats what was
 * stored.
 */
#include "CliCommand.h"
#include "NamedRequests.h"
#include "model/HostBridge.h"
#include "rest/CurlCommands.h"
#include "rest/CurlExport.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <iterator>
#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kCurlDetails =
    "parse: reads a cURL command line (TEXT, or standard input for -) and prints the request it\n"
    "describes as one JSON object: method, url, headers ([name, value] pairs), body, basicAuth\n"
    "({username, password} or null; with authType basic, digest or ntlm) and ignored (the options\n"
    "that were not taken over).\n"
    "add: adds that request to the project FILE as the new-REST-request dialog does (service,\n"
    "resource and method found or created from the address) and writes the project to OUT (- for\n"
    "standard output), by default back into FILE.\n"
    "export: prints the cURL command of the SOAP or REST request REQUEST of FILE as it would be sent\n"
    "now (placeholders expanded with the environment NAME active, the authentication that applies).\n"
    "Credentials are left out (a comment line names the kind and the user) unless\n"
    "--with-credentials is given. Nothing is sent.\n"
    "A command that cannot be read is reported on standard error with exit status 1.";

// Shared by the three subcommands, which bind their options to the same fields. That works because
// one command line selects exactly one of them; export keeps its file and request name in a
// separate FileAndArgument.
struct CurlArgs {
    std::string action;  // "parse", "add" or "export"
    std::string file;
    std::string text;
    std::optional<std::string> output;
    bool withCredentials = false;
    model::Language language = model::Language::De;
};

std::string commandText(CliContext& context, const std::string& given) {
    if (given != "-") return given;
    // Reads to the end of the input and keeps whitespace and line breaks. The input is used up
    // afterwards, so this can be called once per run.
    return std::string(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
}

// Keeps the request that would go out instead of sending it.
QCoro::Task<Result<host::HttpResponse>> keepUnsent(std::shared_ptr<std::optional<host::HttpRequest>> into,
                                                   host::HttpRequest request) {
    *into = std::move(request);
    // The sending code expects an answer, so it gets an error. The request has been stored by
    // then, and runCurlExport does not treat this error as a failure.
    co_return Error{"not sent"};
}

QCoro::Task<int> runCurlExport(CliContext& context, FileAndArgument args, bool withCredentials) {
    std::variant<NamedRequest, int> prepared = co_await prepareNamedRequest(context, args, "curl export");
    // The preparation yields either the request or an exit code, which is passed on unchanged.
    if (const int* code = std::get_if<int>(&prepared)) co_return *code;
    // The slot is shared between this coroutine and the HTTP function. It stays empty when sending
    // stops before the HTTP step, for example because no request could be built.
    auto unsent = std::make_shared<std::optional<host::HttpRequest>>();
    model::SendDependencies dependencies;
    dependencies.expandAll = model::standardExpandAll();
    dependencies.http = [unsent](host::HttpRequest request) { return keepUnsent(unsent, std::move(request)); };
    const model::Exchange exchange = co_await sendNamedRequest(std::get<NamedRequest>(prepared), dependencies);
    // Success is judged by the recorded request and the filled slot, not by exchange.error, since
    // keepUnsent answers with an error even when all went well.
    if (!exchange.sent || !*unsent) {
        context.err << "quillmar-cli curl export: " << exchange.error.value_or("the request cannot be built") << '\n';
        co_return kExitFailure;
    }
    // Unresolved placeholders are reported on standard error but do not stop the export: the
    // command is still printed and the exit status stays kExitOk.
    for (const std::string& name : exchange.unresolved) {
        context.err << "quillmar-cli curl export: unresolved placeholder ${" << name << "}\n";
    }
    // The credentials come from the request caught at the HTTP step. Without the flag toCurl
    // receives none, so they cannot reach the output from here.
    const std::optional<host::Auth> credentials = withCredentials ? (*unsent)->auth : std::nullopt;
    context.out << rest::toCurl(*exchange.sent, credentials) << '\n';
    co_return kExitOk;
}

QCoro::Task<int> runCurl(CliContext& context, CurlArgs args) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    // Parsing needs neither a project nor the host, so it finishes before the host is asked for.
    if (args.action == "parse") {
        co_return rest::runCurlParse(commandText(context, args.text), context.out, context.err);
    }
    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    // The bridge refers to the host and has to exist until runCurlAdd has finished, which holding
    // it in the coroutine's frame ensures.
    model::HostBridge bridge(*host);
    co_return co_await rest::runCurlAdd(bridge, args.file, commandText(context, args.text), args.output,
                                        context.out, context.err);
}

}  // namespace

CliCommand curlCommand() {
    return CliCommand{
        "curl", "Read a cURL command line, add its request to a project, or write one for a request.", kCurlDetails,
        [](CLI::App& app) -> CommandRun {
            auto args = std::make_shared<CurlArgs>();
            // Exactly one subcommand must be given, so action is set when the command runs.
            // runCurl relies on this: whatever is not "parse" is handled as add.
            app.require_subcommand(1);
            CLI::App* parse = app.add_subcommand("parse", "Print the request a cURL command describes, as JSON.");
            parse->add_option("TEXT", args->text, "The command line, or - to read it from standard input")
                ->required();
            addLanguageOption(*parse, args->language);
            parse->parse_complete_callback([args] { args->action = "parse"; });
            CLI::App* add = app.add_subcommand("add", "Add the request of a cURL command to a project file.");
            add->add_option("FILE", args->file, "The project file")->required();
            add->add_option("TEXT", args->text, "The command line, or - to read it from standard input")
                ->required();
            add->add_option("-o", args->output, "Write the project here (- for standard output)")->type_name("OUT");
            addLanguageOption(*add, args->language);
            add->parse_complete_callback([args] { args->action = "add"; });
            CLI::App* exporting =
                app.add_subcommand("export", "Print the cURL command of a project's request, as it would be sent.");
            auto exported = std::make_shared<FileAndArgument>();
            addFileAndArgument(*exporting, *exported, "REQUEST", "The request: its path of names, or its id");
            exporting->add_flag("--with-credentials", args->withCredentials,
                                "Put the credentials into the command (curl options or a header)");
            exporting->parse_complete_callback([args] { args->action = "export"; });
            // Both argument objects are shared with the parser's options and copied into the
            // coroutine when the command runs, after parsing has filled them.
            return [args, exported](CliContext& context) {
                if (args->action == "export") return runCurlExport(context, *exported, args->withCredentials);
                return runCurl(context, *args);
            };
        }};
}

}  // namespace quillmar::cli
