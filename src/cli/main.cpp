/*
 * Runs the command line inside a Qt event loop: the command starts as a coroutine, gets a host
 * through a factory, and its result becomes the exit status.
 */
#include "CliCommand.h"
#include "host/NativeHost.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    quillmar::cli::CliContext context(std::cin, std::cout, std::cerr,
                                      []() -> quillmar::Result<std::unique_ptr<quillmar::host::Host>> {
                                          auto created = quillmar::host::NativeHost::create();
                                          if (!created) return quillmar::Error{created.error()};
                                          return std::unique_ptr<quillmar::host::Host>(std::move(*created));
                                      });
    // Delayed until the loop runs, since exit() has no effect before exec(). The captured locals
    // outlive the coroutine's callback because main waits in exec().
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(quillmar::cli::runCli(context, std::move(args)), &app, [&](int code) {
            std::cout.flush();
            app.exit(code);
        });
    });
    return app.exec();
}
