#include "CliCommand.h"
#include "model/HostBridge.h"
#include "rest/CurlCommands.h"

#include <QLocale>

#include <istream>
#include <iterator>
#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kCurlHelp =
    "Usage: quillmar-cli curl parse (TEXT|-) [--lang de|en]\n"
    "       quillmar-cli curl add FILE (TEXT|-) [-o OUT] [--lang de|en]\n"
    "\n"
    "parse: reads a cURL command line (TEXT, or standard input for -) and prints the request it\n"
    "describes as one JSON object: method, url, headers ([name, value] pairs), body, basicAuth\n"
    "({username, password} or null; with authType basic, digest or ntlm) and ignored (the options\n"
    "that were not taken over).\n"
    "add: adds that request to the project FILE as the new-REST-request dialog does (service,\n"
    "resource and method found or created from the address) and writes the project to OUT (- for\n"
    "standard output), by default back into FILE.\n"
    "A command that cannot be read is reported on standard error with exit status 1.\n";

struct CurlArgs {
    std::vector<std::string> positional;
    std::optional<std::string> output;
    model::Language language = model::Language::De;
};

std::optional<CurlArgs> parseCurlArgs(const std::vector<std::string>& args, std::ostream& err) {
    CurlArgs parsed;
    parsed.language = model::resolveLanguage("auto", {}, QLocale::system().name().toStdString());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--lang") {
            if (i + 1 >= args.size()) {
                err << "quillmar-cli curl: " << arg << " expects a value\n";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (arg == "-o") {
                parsed.output = value;
            } else if (value == "de" || value == "en") {
                parsed.language = value == "de" ? model::Language::De : model::Language::En;
            } else {
                err << "quillmar-cli curl: --lang expects de or en\n";
                return std::nullopt;
            }
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

std::string commandText(CliContext& context, const std::string& given) {
    if (given != "-") return given;
    return std::string(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
}

QCoro::Task<int> runCurl(CliContext& context, std::vector<std::string> args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? context.err : context.out) << kCurlHelp;
        co_return args.empty() ? kExitUsage : kExitOk;
    }
    const std::string sub = args[0];
    args.erase(args.begin());
    const auto parsed = parseCurlArgs(args, context.err);
    if (!parsed) co_return kExitUsage;
    model::MessageCatalogue::instance().setCurrentLanguage(parsed->language);
    const std::vector<std::string>& positional = parsed->positional;
    if (sub == "parse" && positional.size() == 1 && !parsed->output) {
        co_return rest::runCurlParse(commandText(context, positional[0]), context.out, context.err);
    }
    if (sub == "add" && positional.size() == 2) {
        host::Host* host = context.host();
        if (!host) co_return kExitFailure;
        model::HostBridge bridge(*host);
        co_return co_await rest::runCurlAdd(bridge, positional[0], commandText(context, positional[1]),
                                            parsed->output, context.out, context.err);
    }
    context.err << "quillmar-cli curl: expected 'parse (TEXT|-)' or 'add FILE (TEXT|-)'\n"
                << "Run 'quillmar-cli curl --help' for the details.\n";
    co_return kExitUsage;
}

}  // namespace

CliCommand curlCommand() {
    return {"curl", "reads a cURL command line, or adds its request to a project", kCurlHelp, runCurl};
}

}  // namespace quillmar::cli
