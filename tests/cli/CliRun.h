#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>

// The real quillmar-cli executable, run as a build server or a user would run it.
namespace quillmar::cli {

struct CliRun {
    int exitCode = -1;  // -1 when it crashed or did not start
    std::string out;
    std::string err;
};

inline std::unique_ptr<QProcess> startCli(const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(QUILLMAR_CLI_PATH), args);
    process->closeWriteChannel();
    return process;
}

// Waits (at most two minutes, then kills) and collects what it printed.
inline CliRun finishCli(QProcess& process) {
    if (!process.waitForFinished(120'000)) process.kill();
    return CliRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

inline CliRun runCli(const QStringList& args) { return finishCli(*startCli(args)); }

inline std::string readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace quillmar::cli
