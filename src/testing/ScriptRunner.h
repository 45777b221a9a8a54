#pragma once

#include "sandbox/ScriptRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace quillmar::testing {

class SandboxProcess;

// runScript as the runner and the mock dispatch call it: a script request and its limit in,
// the script's answer out, never a failure.
using RunScript = std::function<QCoro::Task<ScriptOutput>(ScriptRequest request, std::chrono::milliseconds limit)>;

// The script worker: one sandbox process for all scripts of the application, which runs them one
// after another in the order they were posted. A script's limit counts from the moment it was
// posted (or, when that process was still starting, from the moment it was ready). When it runs out the process is killed: that script fails with script.timeout, every
// other waiting one with script.aborted, and the next script starts a new process. A script that
// ends the process (memory cap) fails with script.crashed, the waiting ones with script.aborted.
// Use it from one thread (the one that created it); callers resume there.
class ScriptRunner final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLimit{5000};

    explicit ScriptRunner(QObject* parent = nullptr);
    ~ScriptRunner() override;

    QCoro::Task<ScriptOutput> runScript(ScriptRequest request, std::chrono::milliseconds limit = defaultLimit);
    QFuture<ScriptOutput> post(const ScriptRequest& request, std::chrono::milliseconds limit = defaultLimit);

    // This runner as the function the test runner and the mock dispatch take.
    RunScript function();

    // How many sandbox processes were started so far.
    int workersStarted() const;

private:
    struct Pending {
        QPromise<ScriptOutput> promise;
        std::uint64_t generation = 0;
        std::chrono::milliseconds limit{0};
        bool timing = false;  // its timer runs (from the moment its process was ready)
    };

    void startTimer(std::uint64_t id);
    void receive(const nlohmann::json& answer);
    void timeOut(std::uint64_t id, std::chrono::milliseconds limit);
    void processEnded(std::uint64_t generation, const QString& why);
    void abortAll(const std::string& error);
    void settle(std::map<std::uint64_t, Pending>::iterator it, ScriptOutput output);

    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Pending> m_pending;
    SandboxProcess* m_process;  // child of this object
};

}  // namespace quillmar::testing
