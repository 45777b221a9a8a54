/*
 * Passes scripts to a sandbox process and completes a future for each once its answer comes, its
 * time runs out, the process ends or the runner is destroyed. post() files the call in m_pending
 * under a rising id, and every ending goes through settle(), which completes the promise and
 * removes the entry. The generation stored with a call tells which sandbox process it was sent to.
 */
#include "ScriptRunner.h"

#include "sandbox/SandboxProcess.h"
#include "sandbox/SandboxProtocol.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace quillmar::testing {
namespace {

// Failures travel as ordinary outputs with the error set, so callers need no exception handling
// for them.
ScriptOutput failedWith(std::string error) {
    ScriptOutput output;
    output.error = std::move(error);
    return output;
}

}  // namespace

ScriptRunner::ScriptRunner(QObject* parent) : QObject(parent), m_process(new SandboxProcess(this)) {
    connect(m_process, &SandboxProcess::answered, this, &ScriptRunner::receive);
    connect(m_process, &SandboxProcess::ended, this, &ScriptRunner::processEnded);
    // Starting the process does not count against the scripts' limits.
    connect(m_process, &SandboxProcess::ready, this, [this] {
        // startTimer finds an existing entry for each id, so the map does not change during the
        // loop.
        for (auto& [id, pending] : m_pending) {
            if (!pending.timing && pending.generation == m_process->generation()) startTimer(id);
        }
    });
}

ScriptRunner::~ScriptRunner() {
    m_process->kill();
    // Completes the remaining calls, so that no caller is left waiting on a promise nobody will
    // finish.
    abortAll(model::text("script.aborted"));
}

int ScriptRunner::workersStarted() const {
    return m_process->processesStarted();
}

// The request is taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<ScriptOutput> ScriptRunner::runScript(ScriptRequest request, std::chrono::milliseconds limit) {
    QFuture<ScriptOutput> future = post(request, limit);
    co_return co_await future;
}

namespace {

// A plain coroutine rather than a capturing coroutine lambda: the lambda may be gone while the
// call waits.
QCoro::Task<ScriptOutput> runOn(QPointer<ScriptRunner> runner, ScriptRequest request,
                                std::chrono::milliseconds limit) {
    if (!runner) co_return failedWith(model::text("script.aborted"));
    QFuture<ScriptOutput> future = runner->post(request, limit);
    co_return co_await future;
}

}  // namespace

RunScript ScriptRunner::function() {
    // The returned function may outlive the runner: the QPointer then becomes null and calls end
    // with the aborted error.
    return [runner = QPointer<ScriptRunner>(this)](ScriptRequest request, std::chrono::milliseconds limit) {
        return runOn(runner, std::move(request), limit);
    };
}

QFuture<ScriptOutput> ScriptRunner::post(const ScriptRequest& request, std::chrono::milliseconds limit) {
    const std::uint64_t id = m_nextId++;
    const nlohmann::json message{{"id", id},
                                 {"kind", "script"},
                                 {"input", sandbox::toJson(request)},
                                 {"locale", sandbox::localeName(model::MessageCatalogue::instance().language())}};
    // References into a std::map survive changes to other entries, so this one can be used until
    // its own entry is erased.
    Pending& pending = m_pending[id];
    pending.promise.start();
    QFuture<ScriptOutput> future = pending.promise.future();
    pending.generation = m_process->send(message);
    pending.limit = limit;
    // If the process is still starting, the ready handler starts the timer instead.
    if (m_process->isReady()) startTimer(id);
    return future;
}

void ScriptRunner::startTimer(std::uint64_t id) {
    Pending& pending = m_pending[id];
    pending.timing = true;
    // The timer is not stopped when an answer arrives. It carries only the id and limit, and
    // timeOut does nothing if the entry is gone.
    QTimer::singleShot(pending.limit, this, [this, id, limit = pending.limit] { timeOut(id, limit); });
}

void ScriptRunner::receive(const nlohmann::json& answer) {
    const auto it = m_pending.find(answer.value("id", std::uint64_t{0}));
    // An answer to a call already settled, for instance by a timeout, is dropped.
    if (it == m_pending.end()) return;
    settle(it, sandbox::scriptOutputFromJson(answer.value("output", nlohmann::json::object())));
    if (answer.value("restart", false)) {
        // The process ran out of memory and ends: the scripts queued behind are dropped.
        m_process->kill();
        abortAll(model::text("script.aborted"));
    }
}

void ScriptRunner::timeOut(std::uint64_t id, std::chrono::milliseconds limit) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    if (it->second.generation == m_process->generation()) m_process->kill();
    const QString seconds = QString::number(static_cast<double>(limit.count()) / 1000.0);
    // The late call is settled before the rest, so it gets the timeout message, with 1500 ms shown
    // as 1.5, and the others get the aborted one.
    settle(it, failedWith(model::text("script.timeout", {{"s", seconds.toStdString()}})));
    abortAll(model::text("script.aborted"));
}

void ScriptRunner::processEnded(std::uint64_t generation, const QString& why) {
    if (!why.isEmpty()) {
        abortAll(model::text("sandbox.unavailable", {{"error", why.toStdString()}}));
        return;
    }
    // The process answers in order: the first call still waiting on it is the one it was running.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // With calls 7, 8 and 9 waiting on this generation, 7 is reported as crashed and 8 and 9
        // as aborted.
        if (it->second.generation == generation) {
            settle(it, failedWith(model::text("script.crashed")));
            break;
        }
    }
    abortAll(model::text("script.aborted"));
}

// Takes the first entry anew each time, since settle() erases it; that removal also ends the loop.
void ScriptRunner::abortAll(const std::string& error) {
    while (!m_pending.empty()) settle(m_pending.begin(), failedWith(error));
}

// The result must be added before finish(), which wakes the waiting caller. The iterator is
// invalid afterwards.
void ScriptRunner::settle(std::map<std::uint64_t, Pending>::iterator it, ScriptOutput output) {
    it->second.promise.addResult(std::move(output));
    it->second.promise.finish();
    m_pending.erase(it);
}

}  // namespace quillmar::testing
