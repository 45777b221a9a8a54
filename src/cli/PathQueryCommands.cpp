/*
 * Runs a JSONPath or an XPath over a text and prints the matches. Both commands share one
 * definition and one coroutine and differ only in their help texts and in the printer function
 * they pass. The text is read whole, off a file or standard input, before the printer sees it, and
 * the printer's result decides the exit status.
 */
#include "CliCommand.h"
#include "host/BlockingWork.h"
#include "host/FileCommands.h"
#include "testing/PathCommands.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <iterator>
#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kJsonPathDetails =
    "Evaluates a JSONPath on a JSON text (a file, or standard input for - or no FILE) and prints\n"
    "the JSON array of the values it matches. A bad path or a text that is not JSON is reported on\n"
    "standard error with exit status 1.";

const char* const kXPathDetails =
    "Evaluates an XPath 1.0 expression, optionally preceded by declarations such as\n"
    "\"declare namespace ns='urn:x';\", on an XML text (a file, or standard input for - or no FILE)\n"
    "and prints the JSON array of the matches as texts: one text per node (elements with element\n"
    "children as compact XML), or the one text of a number, string or boolean. A bad expression or a\n"
    "text that is not XML is reported on standard error with exit status 1.";

struct QueryArgs {
    std::string query;
    // Parsing leaves this default in place when no FILE is given, so a missing FILE and an
    // explicit "-" take the same branch in readInput.
    std::string file = "-";  // -: standard input
    model::Language language = model::Language::De;
};

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<Result<std::string>> readInput(std::string path, std::istream& in) {
    // Reads up to end of input, so at a terminal it waits until the user closes the stream. The
    // buffer iterators keep whitespace and line breaks, which formatted extraction would skip. The
    // stream is captured by reference and must outlive the task.
    if (path == "-") return host::runBlocking([&in]() -> Result<std::string> {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    return host::runBlocking([path = std::move(path)] { return host::readTextFile(path); });
}

using Printer = int (*)(std::string_view, std::string_view, std::ostream&, std::ostream&);

// The arguments come by value, so the coroutine owns its copy across the wait for input. The
// printer gets views into that copy and into the content, both of which live until it returns.
QCoro::Task<int> runQuery(CliContext& context, QueryArgs args, Printer print) {
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    Result<std::string> content = co_await readInput(args.file, context.in);
    if (!content) {
        context.err << content.error() << '\n';
        co_return kExitFailure;
    }
    // Any result of the printer other than 0 becomes the one failure status. The printer is given
    // the error stream to report on, so nothing is added here.
    co_return print(args.query, *content, context.out, context.err) == 0 ? kExitOk : kExitFailure;
}

CommandRun defineQuery(CLI::App& app, const std::string& queryName, const std::string& queryHelp,
                       const std::string& textHelp, Printer print) {
    // The options are bound to this object now but filled during parsing; the run function shares
    // ownership and copies the values when it is called.
    auto args = std::make_shared<QueryArgs>();
    app.add_option(queryName, args->query, queryHelp)->required();
    app.add_option("FILE", args->file, textHelp + ", or - for standard input (the default)");
    addLanguageOption(app, args->language);
    return [args, print](CliContext& context) { return runQuery(context, *args, print); };
}

}  // namespace

CliCommand jsonpathCommand() {
    return CliCommand{"jsonpath", "Print the values a JSONPath matches in a JSON text.", kJsonPathDetails,
                      [](CLI::App& app) {
                          return defineQuery(app, "PATH", "The JSONPath", "The JSON text",
                                             testing::printJsonPathMatches);
                      }};
}

CliCommand xpathCommand() {
    return CliCommand{"xpath", "Print the matches of an XPath in an XML text.", kXPathDetails,
                      [](CLI::App& app) {
                          return defineQuery(app, "EXPR", "The XPath expression, with its declarations",
                                             "The XML text", testing::printXPathMatches);
                      }};
}

}  // namespace quillmar::cli
