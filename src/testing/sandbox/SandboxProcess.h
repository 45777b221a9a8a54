#pragma once

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>

#include <cstdint>

class QProcess;

namespace quillmar::testing {

// The program's end of one sandbox process (quillmar-sandbox): user code runs there, under a
// memory cap, so that no script can exhaust or stall the program itself. Requests are written as
// JSON lines and answered in order; the process is started on the first request, reused, and
// started anew after it ended or was killed. Use it from the thread that created it.
class SandboxProcess final : public QObject {
    Q_OBJECT
public:
    explicit SandboxProcess(QObject* parent = nullptr);
    ~SandboxProcess() override;

    // Writes one request (an object with its "id") and returns the generation of the process it
    // went to: every start of a process counts one up, from 1.
    std::uint64_t send(const nlohmann::json& request);

    // Kills the running process at once (even in the middle of one native allocation); the next
    // request starts a new one. Emits no ended signal.
    void kill();

    // Whether the running process has built its engines; requests sent before wait for that.
    bool isReady() const { return m_process != nullptr && m_ready; }

    // The generation of the running process, or 0 when none runs.
    std::uint64_t generation() const { return m_process ? m_generation : 0; }
    int processesStarted() const { return static_cast<int>(m_generation); }

    // Where quillmar-sandbox is looked for: beside the program, in the installed private program
    // folder, else in the build tree.
    static QString executablePath();

    // How long a process may take to get ready before it counts as failed to start.
    static constexpr int startupLimitMs = 20000;

Q_SIGNALS:
    // The running process has built its engines.
    void ready();
    void answered(const nlohmann::json& answer);
    // The process of that generation ended without being killed: it crashed, hit its memory cap,
    // or could not start (why holds the system's reason then, else is empty).
    void ended(std::uint64_t generation, const QString& why);

private:
    void start();
    void readAnswers();
    void finish(const QString& why);
    void drop();

    QProcess* m_process = nullptr;  // child of this object; none until the first request
    std::uint64_t m_generation = 0;
    bool m_ready = false;
};

}  // namespace quillmar::testing
