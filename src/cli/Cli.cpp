#include "CliCommand.h"

#include <istream>
#include <ostream>

namespace quillmar::cli {

CliContext::CliContext(std::istream& input, std::ostream& output, std::ostream& error, HostFactory factory)
    : in(input), out(output), err(error), m_factory(std::move(factory)) {}

host::Host* CliContext::host() {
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
    return {hostCommand(),   checkCommand(),  curlCommand(),  formatCommand(), expandCommand(),
            importCommand(), sampleCommand(), sendCommand(),  validateCommand()};
}

namespace {

void printToolHelp(std::ostream& out) {
    out << "Usage: quillmar-cli COMMAND [ARGS...]\n"
           "\n"
           "Quillmar's headless command line: the program's features without the window.\n"
           "\n"
           "Commands:\n";
    for (const auto& command : allCommands()) {
        out << "  " << command.name
            << std::string(command.name.size() < 10 ? 10 - command.name.size() : 1, ' ') << command.summary
            << '\n';
    }
    out << "\n"
           "Run 'quillmar-cli COMMAND --help' for the details of one command.\n"
           "Exit status: 0 success, 1 the command failed (its message is on standard error),\n"
           "2 the command line was not understood.\n";
}

}  // namespace

QCoro::Task<int> runCli(CliContext& context, std::vector<std::string> args) {
    if (args.empty()) {
        printToolHelp(context.err);
        co_return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.size() > 1) {
            for (const auto& command : allCommands()) {
                if (command.name == args[1]) {
                    context.out << command.help;
                    co_return kExitOk;
                }
            }
        }
        printToolHelp(context.out);
        co_return kExitOk;
    }
    for (auto& command : allCommands()) {
        if (command.name == args[0]) {
            args.erase(args.begin());
            co_return co_await command.run(context, std::move(args));
        }
    }
    context.err << "quillmar-cli: unknown command '" << args[0] << "'\n"
                << "Run 'quillmar-cli --help' for the list of commands.\n";
    co_return kExitUsage;
}

}  // namespace quillmar::cli
