#pragma once

#include "host/Host.h"
#include "model/Messages.h"
#include "model/ProjectRecords.h"
#include "model/PropertyExpansion.h"

#include <QCoroTask>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace quillmar::cli {

// What a command of the command line may use; the host is created on first use.
class CliContext {
public:
    using HostFactory = std::function<Result<std::unique_ptr<host::Host>>()>;

    CliContext(std::istream& in, std::ostream& out, std::ostream& err, HostFactory factory);

    std::istream& in;
    std::ostream& out;
    std::ostream& err;

    // The host, or nullptr after printing why it could not be created.
    host::Host* host();

private:
    HostFactory m_factory;
    std::unique_ptr<host::Host> m_host;
    bool m_failed = false;
};

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line itself was wrong

// A command's work, bound to the values its arguments and options were parsed into.
using CommandRun = std::function<QCoro::Task<int>(CliContext&)>;

// One command of the tool. Its arguments and options are declared once, in `define`; the usage,
// --help, the shell completions and the manual page are all generated from those declarations.
struct CliCommand {
    std::string name;
    std::string summary;  // one line, in the tool's list of commands
    std::string details;  // paragraphs printed after the generated usage, arguments and options
    // Declares the arguments and options on the command's own parser and returns how to run the
    // command with the values they receive. Values live in state the returned run shares.
    std::function<CommandRun(CLI::App&)> define;
};

// Every command of the tool; a new command is one more entry here.
std::vector<CliCommand> allCommands();

// The whole command line: the tool's parser with every command as a subcommand, and each
// command's run by its parser.
struct CommandLine {
    std::unique_ptr<CLI::App> app;
    std::vector<std::pair<const CLI::App*, CommandRun>> runs;
};
CommandLine buildCommandLine();

// --lang de|en, the language of messages; the default is the system's language.
void addLanguageOption(CLI::App& app, model::Language& language);
// The system's language, as --lang uses it by default.
model::Language systemLanguage();

CliCommand hostCommand();
CliCommand checkCommand();
CliCommand curlCommand();
CliCommand mockCommand();
CliCommand formatCommand();
CliCommand expandCommand();
CliCommand importCommand();
CliCommand sampleCommand();
CliCommand runCommand();
CliCommand loadCommand();
CliCommand sendCommand();
CliCommand validateCommand();
CliCommand jsonpathCommand();
CliCommand xpathCommand();
CliCommand completionCommand();
CliCommand manualCommand();

// The shell completion script for bash or zsh, and the manual page in roff, generated from the
// command line's declarations.
std::string completionScript(const CLI::App& app, std::string_view shell);
std::string manualPage(const CLI::App& app, const std::vector<CliCommand>& commands);

// Reads and parses a project file, messages in the given language; prints the failure and
// returns nothing.
QCoro::Task<std::optional<model::Project>> loadProjectFile(CliContext& context, std::string path,
                                                           model::Language language);

// FILE, one more argument, and the options --env NAME and --lang de|en.
struct FileAndArgument {
    std::string path;
    std::string argument;
    std::optional<std::string> environment;
    model::Language language = model::Language::De;
};
void addFileAndArgument(CLI::App& app, FileAndArgument& values, const std::string& argumentName,
                        const std::string& argumentHelp);

// The environment of that name (the last one when several share it), or null.
const model::Environment* findEnvironment(const model::Project& project, const std::string& name);
// The project's expansion snapshot with the environment active (null: none), and the machine's
// system properties and environment variables; prints why and returns nothing when the host
// cannot answer.
QCoro::Task<std::optional<model::ExpansionSnapshot>> projectSnapshot(CliContext& context,
                                                                     const model::Project& project,
                                                                     const model::Environment* environment);

// Runs the tool with its arguments (without the program name); returns the exit code.
QCoro::Task<int> runCli(CliContext& context, std::vector<std::string> args);

}  // namespace quillmar::cli
