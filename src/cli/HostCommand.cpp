#include "CliCommand.h"
#include "host/CommandDispatch.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

namespace quillmar::cli {
namespace {

std::string hostHelp() {
    std::ostringstream text;
    text << "Usage: quillmar-cli host COMMAND [ARGS-JSON]\n"
            "       quillmar-cli host COMMAND --help\n"
            "\n"
            "Calls one native command with its JSON argument object and prints the JSON result.\n"
            "ARGS-JSON '-' reads the object from standard input; without it the command gets {}.\n"
            "On failure the command's message is printed on standard error and the exit status is 1.\n"
            "\n"
            "Commands:\n";
    for (const auto& info : host::commandCatalogue()) {
        text << "  " << info.name << std::string(info.name.size() < 16 ? 16 - info.name.size() : 1, ' ')
             << info.summary << '\n';
    }
    text << "\n"
            "Example:\n"
            "  quillmar-cli host http_request '{\"request\": {\"url\": \"http://localhost:8080/\", "
            "\"method\": \"GET\", \"headers\": []}}'\n";
    return text.str();
}

std::string commandHelp(const host::CommandInfo& info) {
    std::ostringstream text;
    text << "Usage: quillmar-cli host " << info.name << " [ARGS-JSON | -]\n\n"
         << info.summary << "\n\n"
         << "Arguments:\n  " << info.arguments << "\n\n"
         << "Result:\n  " << info.result << '\n';
    return text.str();
}

QCoro::Task<int> runHost(CliContext& context, std::vector<std::string> args) {
    if (args.empty()) {
        context.err << hostHelp();
        co_return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        context.out << hostHelp();
        co_return kExitOk;
    }
    const host::CommandInfo* info = host::findCommand(args[0]);
    if (!info) {
        context.err << "quillmar-cli host: unknown command '" << args[0] << "'\n"
                    << "Run 'quillmar-cli host --help' for the list of commands.\n";
        co_return kExitUsage;
    }
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
        context.out << commandHelp(*info);
        co_return kExitOk;
    }
    if (args.size() > 2) {
        context.err << "quillmar-cli host: expected one ARGS-JSON argument, got " << args.size() - 1 << '\n';
        co_return kExitUsage;
    }

    std::string argsText = args.size() > 1 ? args[1] : std::string("{}");
    if (argsText == "-") {
        argsText.assign(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
    }
    host::Json argsJson = host::Json::parse(argsText, nullptr, false);
    if (argsJson.is_discarded()) {
        context.err << "quillmar-cli host: ARGS-JSON is not valid JSON\n";
        co_return kExitUsage;
    }

    host::Host* target = context.host();
    if (!target) co_return kExitFailure;
    Result<host::Json> result =
        co_await host::dispatchCommand(*target, std::string(info->name), std::move(argsJson));
    if (!result) {
        context.err << result.error() << '\n';
        co_return kExitFailure;
    }
    context.out << result->dump(2, ' ', false, host::Json::error_handler_t::replace) << '\n';
    co_return kExitOk;
}

}  // namespace

CliCommand hostCommand() {
    return CliCommand{"host", "Call one of the native host's commands with a JSON argument object.",
                      hostHelp(), runHost};
}

}  // namespace quillmar::cli
