/*
 * Builds the tool's parser from the list of commands, parses the arguments and awaits the run of
 * the command they chose. Each command declares its options on its own subparser and hands back a
 * run, and parsing fills the values that run reads, so it may start only after a successful parse.
 * Help, version and usage errors end with an exit code before a run starts. The host is created
 * when a command first asks the context for it.
 */
#include "CliCommand.h"

#include <QLocale>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <istream>
#include <ostream>

namespace quillmar::cli {

// Only references to the streams are kept, so they must outlive the context. The factory is
// stored, not called.
CliContext::CliContext(std::istream& input, std::ostream& output, std::ostream& error, HostFactory factory)
    : in(input), out(output), err(error), m_factory(std::move(factory)) {}

host::Host* CliContext::host() {
    // A failure is remembered, so the factory is tried once and its message printed once; later
    // calls return nullptr at once. The context keeps ownership of the host.
    if (!m_host && !m_failed) {
        auto created = m_factory();
        if (created) {
            m_host = std::move(*created);
        } else {
            m_failed = true;
            err << created.error() << '\n';
        }
    }
    return m_host.get();
}

std::vector<CliCommand> allCommands() {
    return {hostCommand(),   checkCommand(),    formatCommand(),     expandCommand(), importCommand(),
            sampleCommand(), runCommand(),      loadCommand(),       sendCommand(),       validateCommand(), jsonpathCommand(),
            xpathCommand(),  curlCommand(),     mockCommand(),
            completionCommand(), manualCommand()};
}

model::Language systemLanguage() {
    return model::resolveLanguage("auto", {}, QLocale::system().name().toStdString());
}

void addLanguageOption(CLI::App& app, model::Language& language) {
    // Set before parsing, because the callback below runs only when --lang is given. It holds a
    // reference, so the variable must still exist at parse time.
    language = systemLanguage();
    app.add_option_function<std::string>(
           "--lang",
           [&language](const std::string& value) {
               // The check lets only de and en through, so anything other than de is en here.
               language = value == "de" ? model::Language::De : model::Language::En;
           },
           "Language of messages: de or en (default: the system's language)")
        ->check(CLI::IsMember({"de", "en"}).description(""))
        ->type_name("de|en");
}

void addFileAndArgument(CLI::App& app, FileAndArgument& values, const std::string& argumentName,
                        const std::string& argumentHelp) {
    // Names without dashes are positional and are filled in the order they are added, so FILE
    // comes first.
    app.add_option("FILE", values.path, "The project file")->required();
    app.add_option(argumentName, values.argument, argumentHelp)->required();
    app.add_option("--env", values.environment, "Expand with the environment NAME active")->type_name("NAME");
    addLanguageOption(app, values.language);
}

namespace {

const char* const kToolDetails =
    "Run 'quillmar-cli COMMAND --help' for the details of one command.\n"
    "Exit status: 0 success, 1 the command failed (its message is on standard error),\n"
    "2 the command line was not understood.";

}  // namespace

CommandLine buildCommandLine() {
    CommandLine line;
    line.app = std::make_unique<CLI::App>(
        "Quillmar's headless command line: the program's features without the window.", "quillmar-cli");
    CLI::App& app = *line.app;
    app.set_version_flag("--version", std::string("quillmar-cli ") + QUILLMAR_VERSION);
    // A command line without a command fails to parse and ends with kExitUsage.
    app.require_subcommand(1);
    app.footer(kToolDetails);
    app.get_formatter()->column_width(24);
    for (const CliCommand& command : allCommands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        if (!command.details.empty()) sub->footer(command.details);
        // The parser is owned by the app on the heap, so this pointer stays valid when the
        // CommandLine is moved.
        line.runs.emplace_back(sub, command.define(*sub));
    }
    return line;
}

namespace {

// Parses the arguments into the command line's values; the exit code when the tool is done
// already (help, version, or a command line it does not understand).
std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // CLI::Success derives from CLI::ParseError, so it must be caught first, or --help would be
    // reported as an error.
    try {
        app.parse(reversed);
    } catch (const CLI::Success& done) {
        // --help and --version
        app.exit(done, out, err);
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        err << "quillmar-cli: " << error.what() << '\n';
        std::string hint = "quillmar-cli";
        const CLI::App* deepest = &app;
        while (true) {
            // Follows the subcommands recognised before the error, so a bad option after run hints
            // at 'quillmar-cli run --help'.
            const auto chosen = deepest->get_subcommands();
            if (chosen.empty()) break;
            deepest = chosen.front();
            hint += ' ' + deepest->get_name();
        }
        err << "Run '" << hint << " --help' for more information.\n";
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<int> runCli(CliContext& context, std::vector<std::string> args) {
    // "help COMMAND" is the same as "COMMAND --help".
    if (!args.empty() && args[0] == "help") {
        // "help run" becomes "run --help", and "help" alone becomes "--help", the tool's own help.
        args.erase(args.begin());
        args.emplace_back("--help");
    }
    // Lives in the coroutine's frame, so parsers and runs remain until the awaited command has
    // finished.
    CommandLine line = buildCommandLine();
    if (const std::optional<int> done = parse(*line.app, args, context.out, context.err)) co_return *done;
    for (auto& [parser, run] : line.runs) {
        if (parser->parsed()) co_return co_await run(context);
    }
    co_return kExitUsage;
}

}  // namespace quillmar::cli
