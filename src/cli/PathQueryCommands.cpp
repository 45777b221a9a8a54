#include "CliCommand.h"
#include "host/BlockingWork.h"
#include "host/FileCommands.h"
#include "testing/PathCommands.h"

#include <QLocale>

#include <istream>
#include <iterator>
#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kJsonPathHelp =
    "Usage: quillmar-cli jsonpath PATH [FILE|-] [--lang de|en]\n"
    "\n"
    "Evaluates a JSONPath on a JSON text (a file, or standard input for - or no FILE) and prints\n"
    "the JSON array of the values it matches. A bad path or a text that is not JSON is reported on\n"
    "standard error with exit status 1.\n";

const char* const kXPathHelp =
    "Usage: quillmar-cli xpath EXPR [FILE|-] [--lang de|en]\n"
    "\n"
    "Evaluates an XPath 1.0 expression, optionally preceded by declarations such as\n"
    "\"declare namespace ns='urn:x';\", on an XML text (a file, or standard input for - or no FILE)\n"
    "and prints the JSON array of the matches as texts: one text per node (elements with element\n"
    "children as compact XML), or the one text of a number, string or boolean. A bad expression or a\n"
    "text that is not XML is reported on standard error with exit status 1.\n";

struct QueryArgs {
    std::string query;
    std::optional<std::string> path;  // nothing: standard input
    model::Language language = model::Language::De;
};

std::optional<QueryArgs> parseQueryArgs(const std::vector<std::string>& args, std::string_view command,
                                        std::string_view queryName, std::ostream& err) {
    QueryArgs parsed;
    parsed.language = model::resolveLanguage("auto", {}, QLocale::system().name().toStdString());
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang") {
            if (i + 1 >= args.size() || (args[i + 1] != "de" && args[i + 1] != "en")) {
                err << "quillmar-cli " << command << ": --lang expects de or en\n";
                return std::nullopt;
            }
            parsed.language = args[++i] == "de" ? model::Language::De : model::Language::En;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        err << "quillmar-cli " << command << ": expected " << queryName << " and an optional FILE\n";
        return std::nullopt;
    }
    parsed.query = positional[0];
    if (positional.size() == 2 && positional[1] != "-") parsed.path = positional[1];
    return parsed;
}

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<Result<std::string>> readInput(std::optional<std::string> path, std::istream& in) {
    if (!path) return host::runBlocking([&in]() -> Result<std::string> {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    return host::runBlocking([path = std::move(*path)] { return host::readTextFile(path); });
}

using Printer = int (*)(std::string_view, std::string_view, std::ostream&, std::ostream&);

QCoro::Task<int> runQuery(CliContext& context, std::vector<std::string> args, std::string command,
                          std::string queryName, const char* help, Printer print) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        context.out << help;
        co_return kExitOk;
    }
    auto parsed = parseQueryArgs(args, command, queryName, context.err);
    if (!parsed) co_return kExitUsage;
    model::MessageCatalogue::instance().setCurrentLanguage(parsed->language);
    Result<std::string> content = co_await readInput(parsed->path, context.in);
    if (!content) {
        context.err << content.error() << '\n';
        co_return kExitFailure;
    }
    co_return print(parsed->query, *content, context.out, context.err) == 0 ? kExitOk : kExitFailure;
}

QCoro::Task<int> runJsonPath(CliContext& context, std::vector<std::string> args) {
    return runQuery(context, std::move(args), "jsonpath", "PATH", kJsonPathHelp, testing::printJsonPathMatches);
}

QCoro::Task<int> runXPath(CliContext& context, std::vector<std::string> args) {
    return runQuery(context, std::move(args), "xpath", "EXPR", kXPathHelp, testing::printXPathMatches);
}

}  // namespace

CliCommand jsonpathCommand() {
    return CliCommand{"jsonpath", "Print the values a JSONPath matches in a JSON text.", kJsonPathHelp, runJsonPath};
}

CliCommand xpathCommand() {
    return CliCommand{"xpath", "Print the matches of an XPath in an XML text.", kXPathHelp, runXPath};
}

}  // namespace quillmar::cli
