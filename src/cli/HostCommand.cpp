/*
 * Makes the native commands callable from the command line, with JSON in and JSON out. The setup
 * creates one subcommand for each entry of the host's catalogue, so a new entry appears without a
 * change here. Parsing records the chosen name and the argument text, and runHost parses the text,
 * dispatches the command and prints its result or its error.
 */
#include "CliCommand.h"
#include "host/CommandDispatch.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>


namespace quillmar::cli {
namespace {

const char* const kHostDetails =
    "Calls one native command with its JSON argument object and prints the JSON result.\n"
    "ARGS-JSON '-' reads the object from standard input; without it the command gets {}.\n"
    "On failure the command's message is printed on standard error and the exit status is 1.\n"
    "\n"
    "Example:\n"
    "  quillmar-cli host http_request '{\"request\": {\"url\": \"http://localhost:8080/\", "
    "\"method\": \"GET\", \"headers\": []}}'";

struct HostArgs {
    std::string command;
    // Remains as it is when ARGS-JSON is not given, since the parser writes to it only for an
    // argument that is present.
    std::string argsText = "{}";
};

std::string commandDetails(const host::CommandInfo& info) {
    std::ostringstream text;
    text << "Arguments:\n  " << info.arguments << "\n\nResult:\n  " << info.result;
    return text.str();
}

QCoro::Task<int> runHost(CliContext& context, HostArgs args) {
    std::string argsText = args.argsText;
    if (argsText == "-") {
        argsText.assign(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
    }
    // With exceptions turned off, a syntax error gives a discarded value, tested below. Empty
    // standard input is such an error and ends with kExitUsage, before the host is asked for. Only
    // the syntax is judged here: a valid number or array also goes on to dispatchCommand.
    host::Json argsJson = host::Json::parse(argsText, nullptr, false);
    if (argsJson.is_discarded()) {
        context.err << "quillmar-cli host: ARGS-JSON is not valid JSON\n";
        co_return kExitUsage;
    }

    host::Host* target = context.host();
    if (!target) co_return kExitFailure;
    Result<host::Json> result = co_await host::dispatchCommand(*target, args.command, std::move(argsJson));
    if (!result) {
        context.err << result.error() << '\n';
        co_return kExitFailure;
    }
    // Streamed: a large answer body is not copied into one more text first.
    host::writeJson(context.out, *result);
    context.out << '\n';
    co_return kExitOk;
}

}  // namespace

CliCommand hostCommand() {
    return CliCommand{"host", "Call one of the native host's commands with a JSON argument object.", kHostDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<HostArgs>();
                          app.require_subcommand(1);
                          for (const auto& info : host::commandCatalogue()) {
                              // The callback below runs when parsing is complete, long after this
                              // loop, so it captures a string of its own. The same text names the
                              // subcommand and later goes to dispatchCommand.
                              const std::string name(info.name);
                              CLI::App* command = app.add_subcommand(name, std::string(info.summary));
                              command->footer(commandDetails(info));
                              // The subcommands share one argsText, which is enough because
                              // exactly one of them is required.
                              command->add_option("ARGS-JSON", args->argsText,
                                                  "The argument object as JSON, or - to read it from "
                                                  "standard input (default: {})");
                              command->parse_complete_callback([args, name] { args->command = name; });
                          }
                          return [args](CliContext& context) { return runHost(context, *args); };
                      }};
}

}  // namespace quillmar::cli
