/*
 * Loads project files for the command line and implements the commands that check and reformat
 * them. Both commands go through the same loader, which reads the text, parses it and prints the
 * reason for a failure, so they only have to turn an empty result into an exit status. Other
 * commands reach that loader through loadProjectFile. Nothing is written back to the project file:
 * the summary and the formatted text go to the output stream.
 */
#include "CliCommand.h"
#include "host/BlockingWork.h"
#include "host/FileCommands.h"
#include "model/Messages.h"
#include "model/ProjectFile.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <sstream>

namespace quillmar::cli {
namespace {

const char* const kCheckDetails =
    "Reads a project file and reports whether it is sound. Prints \"ok\" and a summary of what the\n"
    "project holds; otherwise prints the reason on standard error and exits with status 1.";

const char* const kFormatDetails =
    "Reads a project file and prints it in the layout Quillmar writes, on standard output.\n"
    "A file that cannot be read is reported on standard error with exit status 1.";

// What both commands take from the command line. The language stays German unless the language
// option changes it.
struct ProjectArgs {
    std::string path;
    model::Language language = model::Language::De;
};

void addProjectArgs(CLI::App& app, ProjectArgs& args) {
    app.add_option("FILE", args.path, "The project file")->required();
    addLanguageOption(app, args.language);
}

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<Result<std::string>> readFile(std::string path) {
    return host::runBlocking([path = std::move(path)] { return host::readTextFile(path); });
}

// Builds the one-line summary by walking the project's nested lists. One interface with two
// operations holding 1 and 3 requests gives "1 interfaces, 2 operations, 4 SOAP requests"; the
// nouns don't change with the number, and an empty project lists zeros.
std::string summary(const model::Project& project) {
    std::size_t operations = 0, soapRequests = 0, restRequests = 0, testCases = 0, steps = 0, loadTests = 0,
                mockOperations = 0, documents = 0;
    for (const auto& iface : project.interfaces) {
        operations += iface.operations.size();
        // Requests sit one level below the operations, so they are summed per operation while the
        // operations are counted per interface.
        for (const auto& operation : iface.operations) soapRequests += operation.requests.size();
    }
    for (const auto& service : project.restServices) {
        for (const auto& resource : service.resources) {
            // REST requests hang three levels down, under service, resource and method; only the
            // services and the requests appear in the summary.
            for (const auto& method : resource.methods) restRequests += method.requests.size();
        }
    }
    for (const auto& suite : project.testSuites) {
        testCases += suite.testCases.size();
        for (const auto& test : suite.testCases) {
            steps += test.steps.size();
            loadTests += test.loadTests.size();
        }
    }
    for (const auto& mock : project.mockServices) mockOperations += mock.operations.size();
    // Counts the entries of each list, not the addresses: two addresses with 1 and 3 entries give
    // 4.
    for (const auto& [url, list] : project.definitions) documents += list.size();

    std::ostringstream text;
    text << "project \"" << project.name << "\": " << project.interfaces.size() << " interfaces, "
         << operations << " operations, " << soapRequests << " SOAP requests, " << project.restServices.size()
         << " REST services, " << restRequests << " REST requests, " << project.testSuites.size()
         << " test suites, " << testCases << " test cases, " << steps << " steps, " << loadTests
         << " load tests, " << project.mockServices.size() << " mock services, " << mockOperations
         << " mock operations, " << documents << " stored definitions";
    return text.str();
}

// Reads and parses the file named by the arguments; prints the failure and returns nullopt.
QCoro::Task<std::optional<model::Project>> loadProject(CliContext& context, const ProjectArgs& args) {
    // The arguments are held by reference across the wait below, so the caller must keep them
    // alive until this task has finished. The callers here do so by awaiting it from a coroutine
    // that owns them.
    std::string path = args.path;
    Result<std::string> content = co_await readFile(std::move(path));
    if (!content) {
        context.err << content.error() << '\n';
        co_return std::nullopt;
    }
    model::MessageCatalogue::instance().setCurrentLanguage(args.language);
    // Text that was read without trouble can still be rejected here. Both kinds of failure look
    // the same to the caller, an empty optional, and the message has already been printed by then.
    Result<model::Project> project = model::readProject(*content);
    if (!project) {
        context.err << project.error() << '\n';
        co_return std::nullopt;
    }
    co_return std::move(*project);
}

QCoro::Task<int> runCheck(CliContext& context, ProjectArgs args) {
    auto project = co_await loadProject(context, args);
    if (!project) co_return kExitFailure;
    // Reached only with a parsed project, so "ok" is not printed for a file that failed. The
    // summary carries no line break of its own.
    context.out << "ok\n" << summary(*project) << '\n';
    co_return kExitOk;
}

QCoro::Task<int> runFormat(CliContext& context, ProjectArgs args) {
    auto project = co_await loadProject(context, args);
    if (!project) co_return kExitFailure;
    // Written exactly as the model returns it, with no line break added, so the output can stand
    // as a project file.
    context.out << model::writeProject(*project);
    co_return kExitOk;
}

}  // namespace

QCoro::Task<std::optional<model::Project>> loadProjectFile(CliContext& context, std::string path,
                                                           model::Language language) {
    // A named local rather than a temporary built in the call, as the loader keeps a reference to
    // it while it is suspended.
    const ProjectArgs args{std::move(path), language};
    co_return co_await loadProject(context, args);
}

CliCommand checkCommand() {
    return CliCommand{"check", "Check a project file and summarise what it holds.", kCheckDetails,
                      [](CLI::App& app) -> CommandRun {
                          // Outlives this setup function, since CLI11 fills the fields later and
                          // the run function reads them later still. The run function passes a
                          // copy to the coroutine.
                          auto args = std::make_shared<ProjectArgs>();
                          addProjectArgs(app, *args);
                          return [args](CliContext& context) { return runCheck(context, *args); };
                      }};
}

CliCommand formatCommand() {
    return CliCommand{"format", "Print a project file in the layout Quillmar writes.", kFormatDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<ProjectArgs>();
                          addProjectArgs(app, *args);
                          return [args](CliContext& context) { return runFormat(context, *args); };
                      }};
}

}  // namespace quillmar::cli
