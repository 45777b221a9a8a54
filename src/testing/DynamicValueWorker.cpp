/*
 * Turns each batch of texts into a JSON request for the sandbox process and keeps its promise in
 * m_pending, under a fresh id, until an outcome is known. An answer, a time-out, the end of the
 * process or the destruction of this object settles it. Each entry also records the generation
 * that send returned, so a failure reaches only batches of that process and leaves those sent to a
 * newer one waiting.
 */
#include "DynamicValueWorker.h"

#include "sandbox/SandboxProcess.h"
#include "sandbox/SandboxProtocol.h"

#include <QCoroFuture>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <utility>

namespace quillmar::testing {

DynamicValueWorker::DynamicValueWorker(QObject* parent)
    : QObject(parent), m_process(new SandboxProcess(this)) {
    connect(m_process, &SandboxProcess::answered, this, &DynamicValueWorker::receive);
    // Starting the process does not count against the batches' time.
    connect(m_process, &SandboxProcess::ready, this, [this] {
        for (auto& [id, pending] : m_pending) {
            // Batches already timed are skipped, so none gets a second timer.
            if (!pending.timing && pending.generation == m_process->generation()) startTimer(id);
        }
    });
    connect(m_process, &SandboxProcess::ended, this, [this](std::uint64_t generation, const QString& why) {
        // An empty reason counts as a crash; any other text is passed on as the cause of an
        // unavailable sandbox.
        failAll(generation, why.isEmpty() ? model::text("expansion.crashed")
                                          : model::text("sandbox.unavailable", {{"error", why.toStdString()}}));
    });
}

DynamicValueWorker::~DynamicValueWorker() {
    m_process->kill();
    // Whoever still awaits a batch gets an error result instead of a future without one.
    for (auto& [id, pending] : m_pending) {
        pending.promise.addResult(BatchResult(Error{model::text("common.unknownError")}));
        pending.promise.finish();
    }
    m_pending.clear();
}

int DynamicValueWorker::workersStarted() const {
    return m_process->processesStarted();
}

QCoro::Task<DynamicValueWorker::BatchResult> DynamicValueWorker::runBatch(std::vector<std::string> texts,
                                                                          model::ExpansionSnapshot snapshot) {
    QFuture<BatchResult> future = post(std::move(texts), snapshot);
    co_return co_await future;
}

QFuture<DynamicValueWorker::BatchResult> DynamicValueWorker::post(std::vector<std::string> texts,
                                                                  const model::ExpansionSnapshot& snapshot) {
    const std::uint64_t id = m_nextId++;
    const nlohmann::json request{
        {"id", id},
        {"kind", "expand"},
        {"texts", std::move(texts)},
        {"snapshot", sandbox::toJson(snapshot)},
        {"locale", sandbox::localeName(model::MessageCatalogue::instance().language())}};
    Pending& pending = m_pending[id];
    pending.promise.start();
    QFuture<BatchResult> future = pending.promise.future();
    pending.generation = m_process->send(request);
    // Otherwise the ready handler starts the timer later.
    if (m_process->isReady()) startTimer(id);
    return future;
}

void DynamicValueWorker::startTimer(std::uint64_t id) {
    // The id must still be pending, since operator[] would otherwise add an empty entry. The timer
    // is not cancelled when an answer comes; timeOut then finds no entry and returns.
    m_pending[id].timing = true;
    QTimer::singleShot(batchTimeout, this, [this, id] { timeOut(id); });
}

void DynamicValueWorker::receive(const nlohmann::json& answer) {
    // An answer without an id reads as 0, which matches no batch because ids start at 1. Answers
    // to batches already settled are dropped here too.
    const auto it = m_pending.find(answer.value("id", std::uint64_t{0}));
    if (it == m_pending.end()) return;
    // Copied now because settle erases the entry, and the restart branch still needs it.
    const std::uint64_t generation = it->second.generation;
    if (const auto results = answer.find("results"); results != answer.end() && results->is_array()) {
        std::vector<model::ExpansionResult> expanded;
        for (const auto& result : *results) expanded.push_back(sandbox::expansionResultFromJson(result));
        settle(it, BatchResult(std::move(expanded)));
    } else {
        settle(it, BatchResult(Error{answer.value("error", std::string())}));
    }
    if (answer.value("restart", false)) {
        // The process ran out of memory and ends: the batches queued behind it are dropped.
        if (generation == m_process->generation()) m_process->kill();
        failAll(generation, model::text("expansion.crashed"));
    }
}

void DynamicValueWorker::timeOut(std::uint64_t id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    const std::uint64_t generation = it->second.generation;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(batchTimeout).count();
    const std::string error = model::text("expansion.timeout", {{"s", std::to_string(seconds)}});
    // A newer process must not be killed for a batch of an older one.
    if (generation == m_process->generation()) m_process->kill();
    // The batches queued behind it would time out in turn on the killed process: say so now.
    failAll(generation, error);
}

void DynamicValueWorker::failAll(std::uint64_t generation, const std::string& error) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Taken before settle erases the current entry; erasing from a std::map leaves other
        // iterators valid.
        auto next = std::next(it);
        if (it->second.generation == generation) settle(it, BatchResult(Error{error}));
        it = next;
    }
}

// The result must be added before finish, which closes the promise to further results. The
// iterator is invalid afterwards.
void DynamicValueWorker::settle(std::map<std::uint64_t, Pending>::iterator it, BatchResult result) {
    it->second.promise.addResult(std::move(result));
    it->second.promise.finish();
    m_pending.erase(it);
}

}  // namespace quillmar::testing
