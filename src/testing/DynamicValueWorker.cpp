#include "DynamicValueWorker.h"

#include "DynamicValueEngine.h"

#include <QCoroFuture>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace quillmar::testing {
namespace detail {

struct Request {
    std::uint64_t id = 0;
    std::vector<std::string> texts;
    model::ExpansionSnapshot snapshot;
    model::Language language = model::Language::De;
};

// One worker: a thread with its own script engine, created on the thread at the first request.
// Requests arrive as queued calls on m_receiver and are served one at a time in arrival order.
class WorkerThread final : public QThread {
public:
    explicit WorkerThread(DynamicValueWorker* client)
        : m_client(client), m_receiver(std::make_unique<QObject>()) {
        m_receiver->moveToThread(this);
    }

    ~WorkerThread() override {
        stop();
        wait();
    }

    void post(Request request) {
        QMetaObject::invokeMethod(
            m_receiver.get(), [this, request = std::move(request)] { serve(request); }, Qt::QueuedConnection);
    }

    // Interrupts the running script, drops every request not yet answered and ends the thread.
    void stop() {
        {
            const std::lock_guard lock(m_engineMutex);
            m_stopped = true;
            if (m_engine) m_engine->interrupt();
        }
        quit();
    }

protected:
    void run() override {
        exec();
        const std::lock_guard lock(m_engineMutex);
        m_engine.reset();
    }

private:
    void serve(const Request& request) {
        DynamicValueEngine* engine = nullptr;
        {
            const std::lock_guard lock(m_engineMutex);
            if (m_stopped) return;
            if (!m_engine) m_engine = std::make_unique<DynamicValueEngine>();
            engine = m_engine.get();
        }
        DynamicValueWorker::Reply reply;
        reply.id = request.id;
        try {
            reply.results = engine->expandBatch(request.texts, request.snapshot, request.language);
            reply.ok = true;
        } catch (const std::exception& e) {
            reply.error = e.what();
        } catch (...) {
            reply.error.clear();
        }
        const std::lock_guard lock(m_engineMutex);
        if (m_stopped) return;
        DynamicValueWorker* client = m_client;
        QMetaObject::invokeMethod(
            client, [client, reply = std::move(reply)] { client->receive(reply); }, Qt::QueuedConnection);
    }

    DynamicValueWorker* m_client;
    std::unique_ptr<QObject> m_receiver;
    std::mutex m_engineMutex;
    std::unique_ptr<DynamicValueEngine> m_engine;  // guarded by m_engineMutex, used on this thread only
    bool m_stopped = false;                        // guarded by m_engineMutex
};

}  // namespace detail

DynamicValueWorker::DynamicValueWorker(QObject* parent) : QObject(parent) {}

DynamicValueWorker::~DynamicValueWorker() {
    for (auto& [id, pending] : m_pending) {
        pending.promise.addResult(BatchResult(Error{model::text("common.unknownError")}));
        pending.promise.finish();
    }
    m_pending.clear();
    if (m_current) m_current->stop();
    for (auto& worker : m_retired) worker->stop();
    // The threads end promptly once their engines are interrupted; the destructors join them.
    m_current.reset();
    m_retired.clear();
}

QCoro::Task<DynamicValueWorker::BatchResult> DynamicValueWorker::runBatch(std::vector<std::string> texts,
                                                                          model::ExpansionSnapshot snapshot) {
    QFuture<BatchResult> future = post(std::move(texts), std::move(snapshot));
    co_return co_await future;
}

QFuture<DynamicValueWorker::BatchResult> DynamicValueWorker::post(std::vector<std::string> texts,
                                                                  model::ExpansionSnapshot snapshot) {
    if (!m_current) {
        m_current = std::make_unique<detail::WorkerThread>(this);
        detail::WorkerThread* worker = m_current.get();
        connect(
            worker, &QThread::finished, this, [this, worker] { reap(worker); }, Qt::QueuedConnection);
        m_current->start();
        ++m_workersStarted;
    }
    const std::uint64_t id = m_nextId++;
    Pending& pending = m_pending[id];
    pending.worker = m_current.get();
    pending.promise.start();
    QFuture<BatchResult> future = pending.promise.future();

    detail::Request request{id, std::move(texts), std::move(snapshot),
                            model::MessageCatalogue::instance().language()};
    m_current->post(std::move(request));
    QTimer::singleShot(batchTimeout, this, [this, id] { timeOut(id); });
    return future;
}

void DynamicValueWorker::receive(const Reply& reply) {
    const auto it = m_pending.find(reply.id);
    if (it == m_pending.end()) return;
    if (reply.ok) {
        it->second.promise.addResult(BatchResult(reply.results));
    } else {
        it->second.promise.addResult(BatchResult(Error{reply.error}));
    }
    it->second.promise.finish();
    m_pending.erase(it);
}

void DynamicValueWorker::timeOut(std::uint64_t id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    detail::WorkerThread* worker = it->second.worker;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(batchTimeout).count();
    it->second.promise.addResult(
        BatchResult(Error{model::text("expansion.timeout", {{"s", std::to_string(seconds)}})}));
    it->second.promise.finish();
    m_pending.erase(it);
    retire(worker);
}

void DynamicValueWorker::retire(detail::WorkerThread* worker) {
    if (!m_current || m_current.get() != worker) return;  // already stopped by an earlier time-out
    m_current->stop();
    m_retired.push_back(std::move(m_current));
}

void DynamicValueWorker::reap(detail::WorkerThread* worker) {
    const auto it = std::find_if(m_retired.begin(), m_retired.end(),
                                 [worker](const auto& retired) { return retired.get() == worker; });
    // The thread has emitted its last signal; joining it now returns at once.
    if (it != m_retired.end()) m_retired.erase(it);
}

}  // namespace quillmar::testing
