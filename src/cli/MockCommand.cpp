/*
 * Defines the command that serves a project's mock services. Parsing fills a shared options
 * object, and the returned run function hands it, with the host and the output streams, to
 * mock::serveMocks, whose task yields the exit status.
 */
#include "CliCommand.h"
#include "mock/MockServe.h"

#include <CLI/CLI.hpp>

namespace quillmar::cli {
namespace {

const char* const kMockDetails =
    "Serves the mock services of the project FILE (those named with --mock, else all of them) on\n"
    "their ports until the process receives SIGINT or SIGTERM. Prints one line per service with its\n"
    "address, then one line per request: time, method, path, matched operation -> response, status\n"
    "and milliseconds. Requests are answered as in the program's window: matching, dispatch and\n"
    "placeholders against the project (with the environment NAME active).\n"
    "Exit status: 0 after a clean stop, 1 when a port cannot be opened, 2 for a wrong command line,\n"
    "project, mock name or environment.";

}  // namespace

CliCommand mockCommand() {
    return CliCommand{
        "mock", "Serve a project's mock services until stopped.", kMockDetails, [](CLI::App& app) -> CommandRun {
            // Shared, because CLI11 keeps references to these fields and writes them while
            // parsing, after this function has returned. The run function's capture then keeps
            // them alive.
            auto options = std::make_shared<mock::ServeOptions>();
            app.add_option("FILE", options->projectPath, "The project file")->required();
            // An option bound to a vector would otherwise take several values in a row, so "--mock
            // A FILE" would swallow FILE as a second name.
            app.add_option("--mock", options->mockNames, "Serve the mock service NAME (repeatable; default: all)")
                ->type_name("NAME")
                ->allow_extra_args(false);
            app.add_option("--env", options->environment, "Expand with the environment NAME active")
                ->type_name("NAME");
            app.add_option("--port-offset", options->portOffset, "Add N to every configured port other than 0")
                ->type_name("N");
            addLanguageOption(app, options->language);
            return [options](CliContext& context) -> QCoro::Task<int> {
                host::Host* host = context.host();
                // This lambda is no coroutine, so the failure must be wrapped in a task. The inner
                // one captures nothing its coroutine could lose.
                if (!host) return []() -> QCoro::Task<int> { co_return kExitFailure; }();
                return mock::serveMocks(*host, *options, context.out, context.err);
            };
        }};
}

}  // namespace quillmar::cli
