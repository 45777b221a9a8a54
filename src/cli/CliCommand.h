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

struct CliCommand {
    std::string name;
    std::string summary;
    std::string help;  // the text of "quillmar-cli NAME --help"
    std::function<QCoro::Task<int>(CliContext&, std::vector<std::string>)> run;
};

// Every command of the tool; a new command is one more entry here.
std::vector<CliCommand> allCommands();

CliCommand hostCommand();
CliCommand checkCommand();
CliCommand curlCommand();
CliCommand formatCommand();
CliCommand expandCommand();
CliCommand importCommand();
CliCommand sampleCommand();
CliCommand sendCommand();
CliCommand validateCommand();

// Reads and parses a project file, messages in the given language; prints the failure and
// returns nothing.
QCoro::Task<std::optional<model::Project>> loadProjectFile(CliContext& context, std::string path,
                                                           model::Language language);

// FILE, one more argument, and the options --env NAME and --lang de|en (default: the system's
// language); prints why and returns nothing when the arguments do not fit.
struct FileAndArgument {
    std::string path;
    std::string argument;
    std::optional<std::string> environment;
    model::Language language = model::Language::De;
};
std::optional<FileAndArgument> parseFileAndArgument(const std::vector<std::string>& args, std::string_view command,
                                                    std::string_view argumentName, std::ostream& err);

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
