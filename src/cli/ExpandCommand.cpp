/*
 * Expands the placeholders of a text against a project file and prints the result as JSON. The
 * coroutine loads the project, looks up the optional environment, gathers the project, system and
 * environment values in a snapshot, and passes text and snapshot to the model's expansion. The
 * environment lookup and the snapshot have external linkage so that other commands can use them;
 * the load command calls findEnvironment.
 */
#include "CliCommand.h"
#include "host/CommandDispatch.h"
#include "model/PropertyExpansion.h"
#include "model/PropertyScopes.h"
#include "testing/DynamicValueWorker.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace quillmar::cli {
namespace {

const char* const kExpandDetails =
    "Expands the ${...} placeholders of TEXT against the project in FILE: its properties (with the\n"
    "environment NAME active), the machine's system properties and environment variables, and inline\n"
    "scripts ${=...}. Prints {\"text\", \"unresolved\", \"errors\"} as JSON.";

model::ValueMap toValueMap(const std::map<std::string, std::string>& values) {
    return model::ValueMap(values.begin(), values.end());
}

QCoro::Task<int> runExpand(CliContext& context, FileAndArgument args) {
    const FileAndArgument* parsed = &args;
    std::string path = parsed->path;
    std::optional<model::Project> project =
        co_await loadProjectFile(context, std::move(path), parsed->language);
    if (!project) co_return kExitFailure;

    // Points into the loaded project, which therefore has to stay in place until the snapshot is
    // built. Null means that no environment was asked for; an unknown name ends the command with
    // kExitUsage.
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
    // The client is a global pointer to a local object. It must be set before the expansion starts
    // and cleared before worker is destroyed, or later expansions would use a dangling pointer.
    model::setDynamicValueClient(&worker);
    std::string text = parsed->argument;
    model::ExpansionResult result = co_await model::expandOne(std::move(text), std::move(*snapshot));
    model::setDynamicValueClient(nullptr);

    host::Json json;
    json["text"] = result.text;
    json["unresolved"] = result.unresolved;
    json["errors"] = result.errors;
    // The replace handler puts the Unicode replacement character where a value is not valid UTF-8;
    // the default handler would throw. Unresolved names and script errors are part of the output
    // and leave the exit status at kExitOk.
    context.out << json.dump(2, ' ', false, host::Json::error_handler_t::replace) << '\n';
    co_return kExitOk;
}

}  // namespace

const model::Environment* findEnvironment(const model::Project& project, const std::string& name) {
    // The loop does not stop at a match, so the last of several environments with the same name
    // wins. The result is null when none matches, and otherwise points into project.environments,
    // so it is valid only as long as that list is unchanged.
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
    // Nothing is printed here when there is no host. The empty result makes runExpand end with
    // kExitFailure, as does a failed system query, whose message is printed first.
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
    return CliCommand{"expand", "Expand ${...} placeholders against a project.", kExpandDetails,
                      [](CLI::App& app) -> CommandRun {
                          auto args = std::make_shared<FileAndArgument>();
                          addFileAndArgument(app, *args, "TEXT", "The text to expand");
                          return [args](CliContext& context) { return runExpand(context, *args); };
                      }};
}

}  // namespace quillmar::cli
