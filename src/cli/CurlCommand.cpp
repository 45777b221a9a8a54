#include "CliCommand.h"
#include "model/HostBridge.h"
#include "rest/CurlCommands.h"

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
    "A command that cannot be read is reported on standard error with exit status 1.";

struct CurlArgs {
    std::string action;  // "parse" or "add"
    std::string file;
    std::string text;
    std::optional<std::string> output;
    model::Language language = model::Language::De;
};

std::string commandText(CliContext& context, const std::string& given) {
    if (given != "-") return given;
    return std::string(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
}

QCoro::Task<int> runCurl(CliContext& context, CurlArgs args) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    if (args.action == "parse") {
        co_return rest::runCurlParse(commandText(context, args.text), context.out, context.err);
    }
    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    model::HostBridge bridge(*host);
    co_return co_await rest::runCurlAdd(bridge, args.file, commandText(context, args.text), args.output,
                                        context.out, context.err);
}

}  // namespace

CliCommand curlCommand() {
    return CliCommand{
        "curl", "Read a cURL command line, or add its request to a project.", kCurlDetails,
        [](CLI::App& app) -> CommandRun {
            auto args = std::make_shared<CurlArgs>();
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
            return [args](CliContext& context) { return runCurl(context, *args); };
        }};
}

}  // namespace quillmar::cli
