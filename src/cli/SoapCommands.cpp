/*
 * Implements three commands on project files: one imports a service description, one prints sample
 * envelopes, one checks a response. The import fetches the root document, decides from its text
 * which importer gets it, and writes the project only after that importer succeeded. The other two
 * share storedOperation, which loads the project, finds the operation and rebuilds its WSDL model
 * from the stored definitions. Results go to standard output and failure messages to standard
 * error, so that output can be piped; each step that fails ends the command with an exit code.
 */
#include "CliCommand.h"
#include "host/BlockingWork.h"
#include "host/FileCommands.h"
#include "model/HostBridge.h"
#include "model/ProjectFile.h"
#include "rest/OpenApiImport.h"
#include "rest/soapui/SoapUiImport.h"
#include "soap/DefinitionFetch.h"
#include "soap/SampleWriter.h"
#include "soap/SchemaValidator.h"
#include "soap/WsdlImport.h"

#include <QFileInfo>
#include <CLI/CLI.hpp>

#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kImportDetails =
    "Imports a WSDL (a URL or a file) with every document it references, or an OpenAPI 3 or\n"
    "Swagger 2.0 description (JSON or YAML) as a REST service, into the project FILE, or into a new\n"
    "project, and writes the result to OUT: by default back into FILE, or to standard output for a\n"
    "new project. On failure the message goes to standard error, nothing is written, and the exit\n"
    "status is 1.\n\n"
    "A SoapUI project file becomes a new project of its own (--project is refused; give OUT, or\n"
    "read it from standard output). The report of what was imported (lines starting with a check\n"
    "mark) and skipped (lines starting with a dash) is printed: to standard output when the project\n"
    "goes to OUT, else to standard error.";

const char* const kSampleDetails =
    "Prints the sample request (or, with --response, response) envelope of an operation of the\n"
    "project FILE, rebuilt offline from the project's stored definitions. OPERATION is\n"
    "Interface/Operation by names, or an operation id.";

const char* const kValidateDetails =
    "Checks the SOAP response in RESPONSE-FILE against the output message of an operation of the\n"
    "project FILE and its XML Schemas, rebuilt offline from the project's stored definitions.\n"
    "OPERATION is Interface/Operation by names, or an operation id. Prints one error per line and\n"
    "exits with status 1; prints nothing and exits with 0 when the response is valid. A file that\n"
    "cannot be read or an operation without a stored WSDL is reported on standard error (status 1);\n"
    "an operation the project does not have is a usage error (status 2), as for 'sample'.";

struct ImportArgs {
    std::string location;
    // Both the project to merge into and, when output is empty, the file the result is written
    // back to.
    std::optional<std::string> project;
    std::optional<std::string> output;
    model::Language language = model::Language::De;
};

struct OperationArgs {
    std::string path;
    std::string operation;
    std::string responseFile;  // validate only
    bool response = false;     // sample only
    model::Language language = model::Language::De;
};

void addOperationArgs(CLI::App& app, OperationArgs& args) {
    // Positional arguments are filled in the order they are added, so FILE has to be declared
    // before OPERATION.
    app.add_option("FILE", args.path, "The project file")->required();
    app.add_option("OPERATION", args.operation, "The operation: Interface/Operation, or its id")->required();
    addLanguageOption(app, args.language);
}

// A SoapUI project is a whole project: it is written on its own, never merged into another one.
QCoro::Task<int> runSoapUiImport(CliContext& context, std::string text, std::optional<std::string> output,
                                 bool intoProject) {
    // Refused before the text is parsed, and as a usage error, since the fault lies in the options
    // and not in the file.
    if (intoProject) {
        context.err << "quillmar-cli import: a SoapUI project becomes a new project; give -o OUT instead of "
                       "--project\n";
        co_return kExitUsage;
    }
    Result<rest::SoapUiImport> imported = co_await rest::importSoapUiText(std::move(text));
    if (!imported) {
        context.err << imported.error() << '\n';
        co_return kExitFailure;
    }
    const std::string projectText = model::writeProject(imported->project);
    // Without an output file the project itself takes standard output; the report then moves to
    // standard error so that it does not end up inside the project text.
    std::ostream& report = output ? context.out : context.err;
    if (output) {
        // A host is needed only for writing a file; printing to standard output works without one.
        host::Host* host = context.host();
        if (!host) co_return kExitFailure;
        model::HostBridge bridge(*host);
        std::string path = *output;
        std::string content = projectText;
        Result<void> written = co_await bridge.write_text_file(std::move(path), std::move(content));
        // Returns before the report, so no line claims an import whose project was not written.
        if (!written) {
            context.err << written.error() << '\n';
            co_return kExitFailure;
        }
    } else {
        context.out << projectText;
    }
    for (const auto& line : imported->imported) report << "✓ " << line << '\n';
    for (const auto& line : imported->skipped) report << "– " << line << '\n';
    co_return kExitOk;
}

// Loads or creates the target project, fetches the root, then tries the formats in a fixed order:
// SoapUI, OpenAPI, and WSDL for whatever is left. The project is changed in memory only; the
// target file is not touched until the text is complete, so a failed import leaves it as it was.
QCoro::Task<int> runImport(CliContext& context, ImportArgs args) {
    const ImportArgs* options = &args;
    // Set on the shared catalogue before the first step that can print, because model::text below
    // takes no language of its own.
    model::MessageCatalogue::instance().setCurrentLanguage(options->language);

    model::Project project = model::newProject();
    if (options->project) {
        std::string path = *options->project;
        // Loaded before anything is fetched, so an unreadable project file ends the command
        // without a request being made.
        std::optional<model::Project> read =
            co_await loadProjectFile(context, std::move(path), options->language);
        if (!read) co_return kExitFailure;
        project = std::move(*read);
    }
    host::Host* host = context.host();
    if (!host) co_return kExitFailure;
    model::HostBridge bridge(*host);
    std::string given = options->location;
    // A relative path names a file from the current folder, as in any command line tool.
    if (const QFileInfo file(QString::fromStdString(given)); file.isRelative() && file.exists()) {
        given = file.absoluteFilePath().toStdString();
    }
    // Checked on the path before it is turned into a location; a message here means the path
    // cannot be imported and nothing is fetched.
    if (std::optional<std::string> composite = rest::compositeProjectMessage(given)) {
        context.err << *composite << '\n';
        co_return kExitFailure;
    }
    std::string location = soap::importLocation(given);
    soap::FetchFunction fetch = soap::resourceFetcher(bridge);
    // The root is fetched once to tell an OpenAPI description from a WSDL.
    std::string rootLocation = location;
    Result<std::string> root = co_await fetch(std::move(rootLocation));
    if (!root) {
        context.err << root.error() << '\n';
        co_return kExitFailure;
    }
    // Asked first: a SoapUI file leaves this function here and the project prepared above is
    // dropped, as such a file is written as a project of its own.
    if (rest::sniffSoapUiFile(*root) != rest::SoapUiFileKind::None) {
        std::string text = std::move(root).value();
        co_return co_await runSoapUiImport(context, std::move(text), options->output, options->project.has_value());
    }
    std::string apiLocation = location;
    // Three outcomes: an empty optional means the text is no OpenAPI description and is tried as a
    // WSDL, an error inside it means a description that could not be imported, and a value is the
    // service to add. Testing only the outer optional would take a broken description for an
    // imported one.
    std::optional<Result<rest::OpenApiImport>> openApi =
        co_await rest::importOpenApiText(std::move(root).value(), std::move(apiLocation));
    if (openApi) {
        if (!*openApi) {
            context.err << openApi->error() << '\n';
            co_return kExitFailure;
        }
        // A notice, not a failure: the import goes on, and the count goes to standard error to
        // keep the project text on standard output intact.
        if ((*openApi)->shortenedBodies > 0) {
            context.err << model::text("openapi.bodiesShortened",
                                       {{"n", std::to_string((*openApi)->shortenedBodies)}})
                        << '\n';
        }
        rest::addToProject(project, std::move(**openApi));
    } else {
        // The WSDL import gets the location and the fetch function instead of the text, since it
        // has to load the referenced documents too. Both are used here for the last time and can
        // be moved.
        Result<soap::ImportedWsdl> imported = co_await soap::importWsdl(std::move(location), std::move(fetch));
        if (!imported) {
            context.err << imported.error() << '\n';
            co_return kExitFailure;
        }
        soap::addToProject(project, std::move(imported).value());
    }
    const std::string text = model::writeProject(project);

    // OUT wins over FILE: with --project a.xml -o b.xml the merged project goes to b.xml and a.xml
    // keeps its content. With neither, the target stays empty and the text is printed.
    const std::optional<std::string> target = options->output ? options->output : options->project;
    if (!target) {
        context.out << text;
        co_return kExitOk;
    }
    std::string targetPath = *target;
    std::string content = text;
    Result<void> written = co_await bridge.write_text_file(std::move(targetPath), std::move(content));
    if (!written) {
        context.err << written.error() << '\n';
        co_return kExitFailure;
    }
    co_return kExitOk;
}

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<Result<std::string>> readResponseFile(std::string path) {
    // The lambda owns the path, so the work on the pool thread refers to nothing in the caller's
    // frame.
    return host::runBlocking([path = std::move(path)] { return host::readTextFile(path); });
}

// "Interface/Operation" by names, or an operation id.
std::optional<std::pair<const model::Interface*, const model::Operation*>> findOperation(
    const model::Project& project, const std::string& wanted) {
    // Only the first slash separates: "Shop/Get/Item" means interface "Shop" and operation
    // "Get/Item". A text without a slash can match an id only.
    const auto slash = wanted.find('/');
    for (const auto& interface : project.interfaces) {
        for (const auto& operation : interface.operations) {
            const bool byId = operation.id == wanted;
            const bool byName = slash != std::string::npos && interface.name == wanted.substr(0, slash) &&
                                operation.name == wanted.substr(slash + 1);
            // The first match in project order wins, also when names occur twice. The pointers
            // lead into the project passed in and are valid only while it lives unchanged.
            if (byId || byName) return std::make_pair(&interface, &operation);
        }
    }
    return std::nullopt;
}

// An operation of the project named on the command line, with its WSDL model rebuilt offline
// from the stored definitions.
struct StoredOperation {
    soap::ParsedInterface parsed;  // holds the model
    // Points into the model that parsed holds, so it must not be used after parsed is gone.
    const soap::WsdlOperation* operation = nullptr;
    // The version as text, the form in which the sample writer and the validator take it.
    std::string soapVersion;
};

// The stored operation of the project file, or nothing after printing why; exitCode tells a usage
// error (no such operation) from a failure (file, definitions missing or broken).
QCoro::Task<std::optional<StoredOperation>> storedOperation(CliContext& context, std::string path, std::string wanted,
                                                            std::string command, model::Language language,
                                                            int& exitCode) {
    // Preset for the failure paths; only an unknown operation changes it. It is not reset on
    // success, so callers may read it only when the result is empty. The reference stays valid
    // because they await this call with the variable in their own frame.
    exitCode = kExitFailure;
    std::optional<model::Project> loaded = co_await loadProjectFile(context, std::move(path), language);
    if (!loaded) co_return std::nullopt;
    const model::Project& project = *loaded;
    const auto found = findOperation(project, wanted);
    if (!found) {
        context.err << "quillmar-cli " << command << ": the project has no operation '" << wanted << "'\n";
        exitCode = kExitUsage;
        co_return std::nullopt;
    }
    const model::Interface& interface = *found->first;
    // The model is searched by this name and not by the wanted text, which may be an id that the
    // WSDL does not know.
    const std::string operationName = found->second->name;
    // An error means the stored definitions could not be rebuilt; an empty optional inside a
    // success means that there is no model for this interface.
    Result<std::optional<soap::ParsedInterface>> parsed = co_await soap::parsedInterfaceFromDefinitions(project, interface);
    if (!parsed) {
        context.err << parsed.error() << '\n';
        co_return std::nullopt;
    }
    // Null covers both cases that are reported alike: no model at all, or a model without an
    // operation of this name.
    const soap::WsdlOperation* operation = *parsed ? soap::modelOperation(*(*parsed)->iface, operationName) : nullptr;
    if (!operation) {
        context.err << "quillmar-cli " << command << ": no stored WSDL describes '" << wanted << "'\n";
        co_return std::nullopt;
    }
    co_return StoredOperation{**parsed, operation, std::string(model::soapVersionName(interface.soapVersion))};
}

QCoro::Task<int> runSample(CliContext& context, OperationArgs args) {
    const OperationArgs* options = &args;
    int exitCode = kExitOk;
    std::string path = options->path;
    std::string wanted = options->operation;
    std::string command = "sample";
    std::optional<StoredOperation> stored = co_await storedOperation(
        context, std::move(path), std::move(wanted), std::move(command), options->language, exitCode);
    // The reason is already on standard error; only the exit code is left to pass on.
    if (!stored) co_return exitCode;
    const soap::WsdlModel& wsdl = *stored->parsed.wsdl;
    context.out << (options->response ? soap::sampleResponse(wsdl, stored->soapVersion, *stored->operation)
                                      : soap::sampleRequest(wsdl, stored->soapVersion, *stored->operation))
                << '\n';
    co_return kExitOk;
}

QCoro::Task<int> runValidate(CliContext& context, OperationArgs args) {
    const OperationArgs* options = &args;
    int exitCode = kExitOk;
    std::string path = options->path;
    std::string wanted = options->operation;
    std::string command = "validate";
    std::optional<StoredOperation> stored = co_await storedOperation(
        context, std::move(path), std::move(wanted), std::move(command), options->language, exitCode);
    if (!stored) co_return exitCode;
    std::string responsePath = options->responseFile;
    // Read after the operation was found, so an unknown operation is reported as a usage error
    // even if the response file is missing too.
    Result<std::string> response = co_await readResponseFile(std::move(responsePath));
    if (!response) {
        context.err << response.error() << '\n';
        co_return kExitFailure;
    }
    const std::vector<std::string> errors =
        soap::validateSoapResponse(*response, *stored->parsed.wsdl, *stored->operation, stored->soapVersion);
    // The validation errors are the command's result and go to standard output, unlike the
    // messages about a file or project that could not be used.
    for (const auto& error : errors) context.out << error << '\n';
    // An invalid response and an unreadable file share this status; the stream that got the text
    // tells them apart.
    co_return errors.empty() ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand importCommand() {
    return CliCommand{"import", "Import a WSDL, an OpenAPI description or a SoapUI project.", kImportDetails,
                      [](CLI::App& app) -> CommandRun {
                          // Shared with the returned function, because the parser writes the
                          // values only after this setup has ended.
                          auto args = std::make_shared<ImportArgs>();
                          app.add_option("LOCATION", args->location, "A URL or a file")->required();
                          // An optional target stays empty when the option is not given, which is
                          // how runImport tells a merge from a new project.
                          app.add_option("--project", args->project, "Import into this project file")
                              ->type_name("FILE");
                          app.add_option("-o", args->output, "Write the result here")->type_name("OUT");
                          addLanguageOption(app, args->language);
                          return [args](CliContext& context) { return runImport(context, *args); };
                      }};
}

CliCommand sampleCommand() {
    return CliCommand{"sample", "Print the sample envelope of an operation.", kSampleDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<OperationArgs>();
                          addOperationArgs(app, *args);
                          app.add_flag("--response", args->response, "The response envelope instead of the request");
                          return [args](CliContext& context) { return runSample(context, *args); };
                      }};
}

CliCommand validateCommand() {
    return CliCommand{"validate", "Check a SOAP response against an operation's schema.", kValidateDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<OperationArgs>();
                          // Declared in the order of the command line: project, operation,
                          // response file. Swapping two of these calls would swap the meaning of
                          // the arguments.
                          app.add_option("FILE", args->path, "The project file")->required();
                          app.add_option("OPERATION", args->operation,
                                         "The operation: Interface/Operation, or its id")
                              ->required();
                          app.add_option("RESPONSE-FILE", args->responseFile, "The SOAP response to check")
                              ->required();
                          addLanguageOption(app, args->language);
                          return [args](CliContext& context) { return runValidate(context, *args); };
                      }};
}

}  // namespace quillmar::cli
