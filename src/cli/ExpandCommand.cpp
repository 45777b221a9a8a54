#include "CliCommand.h"
#include "host/CommandDispatch.h"
#include "model/PropertyExpansion.h"
#include "model/PropertyScopes.h"
#include "testing/DynamicValueWorker.h"

#include <QLocale>

#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kExpandHelp =
    "Usage: quillmar-cli expand FILE TEXT [--env NAME] [--lang de|en]\n"
    "\n"
    "Expands the ${...} placeholders of TEXT against the project in FILE: its properties (with the\n"
    "environment NAME active), the machine's system properties and environment variables, and inline\n"
    "scripts ${=...}. Prints {\"text\", \"unresolved\", \"errors\"} as JSON.\n"
    "--lang chooses the language of messages (default: the system's language).\n";

model::ValueMap toValueMap(const std::map<std::string, std::string>& values) {
    return model::ValueMap(values.begin(), values.end());
}

QCoro::Task<int> runExpand(CliContext& context, std::vector<std::string> args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        context.out << kExpandHelp;
        co_return kExitOk;
    }
    const auto parsed = parseFileAndArgument(args, "expand", "TEXT", context.err);
    if (!parsed) co_return kExitUsage;
    std::string path = parsed->path;
    std::optional<model::Project> project =
        co_await loadProjectFile(context, std::move(path), parsed->language);
    if (!project) co_return kExitFailure;

    const model::Environment* environment = nullptr;
    if (parsed->environment) {
        environment = findEnvironment(*project, *parsed->environment);
        if (!environment) {
            context.err << "quillmar-cli expand: the project has no environment named '"
                        << *parsed->environment << "'\n";
            co_return kExitUsage;
        }
    }
    std::optional<model::ExpansionSnapshot> snapshot = co_await projectSnapshot(context, *project, environment);
    if (!snapshot) co_return kExitFailure;

    // Inline scripts run in the sandboxed worker, as in the program.
    testing::DynamicValueWorker worker;
    model::setDynamicValueClient(&worker);
    std::string text = parsed->argument;
    model::ExpansionResult result = co_await model::expandOne(std::move(text), std::move(*snapshot));
    model::setDynamicValueClient(nullptr);

    host::Json json;
    json["text"] = result.text;
    json["unresolved"] = result.unresolved;
    json["errors"] = result.errors;
    context.out << json.dump(2, ' ', false, host::Json::error_handler_t::replace) << '\n';
    co_return kExitOk;
}

}  // namespace

std::optional<FileAndArgument> parseFileAndArgument(const std::vector<std::string>& args, std::string_view command,
                                                    std::string_view argumentName, std::ostream& err) {
    FileAndArgument parsed;
    parsed.language = model::resolveLanguage("auto", {}, QLocale::system().name().toStdString());
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--env" && args[i] != "--lang") {
            positional.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) {
            err << "quillmar-cli " << command << ": " << args[i] << " expects a value\n";
            return std::nullopt;
        }
        const std::string& value = args[i + 1];
        if (args[i] == "--env") {
            parsed.environment = value;
        } else if (value == "de" || value == "en") {
            parsed.language = value == "de" ? model::Language::De : model::Language::En;
        } else {
            err << "quillmar-cli " << command << ": --lang expects de or en\n";
            return std::nullopt;
        }
        ++i;
    }
    if (positional.size() != 2) {
        err << "quillmar-cli " << command << ": expected FILE and " << argumentName << "\n";
        return std::nullopt;
    }
    parsed.path = positional[0];
    parsed.argument = positional[1];
    return parsed;
}

const model::Environment* findEnvironment(const model::Project& project, const std::string& name) {
    const model::Environment* found = nullptr;
    for (const auto& candidate : project.environments) {
        if (candidate.name == name) found = &candidate;
    }
    return found;
}

QCoro::Task<std::optional<model::ExpansionSnapshot>> projectSnapshot(CliContext& context,
                                                                     const model::Project& project,
                                                                     const model::Environment* environment) {
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project =
        model::projectScopeValues(project.properties, environment ? &environment->properties : nullptr);
    host::Host* host = context.host();
    if (!host) co_return std::nullopt;
    Result<host::SystemInfo> system = co_await host->system_info();
    if (!system) {
        context.err << system.error() << '\n';
        co_return std::nullopt;
    }
    snapshot.system = toValueMap(system->properties);
    snapshot.env = toValueMap(system->env);
    co_return snapshot;
}

CliCommand expandCommand() {
    return CliCommand{"expand", "Expand ${...} placeholders against a project.", kExpandHelp, runExpand};
}

}  // namespace quillmar::cli
