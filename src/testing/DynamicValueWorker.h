#pragma once

#include "model/PropertyExpansion.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quillmar::testing {

namespace detail {
class WorkerThread;
}

// The dynamic-value worker as seen from the caller's thread: expands batches with inline scripts
// on a thread of its own, one batch at a time in arrival order. A batch not answered within
// batchTimeout fails with expansion.timeout; its worker thread is then stopped and the next batch
// starts a new one. Batches still queued on a stopped worker time out in turn. Use it from one
// thread (the one that created it); callers resume there.
class DynamicValueWorker final : public QObject, public model::DynamicValueClient {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds batchTimeout{1000};

    explicit DynamicValueWorker(QObject* parent = nullptr);
    ~DynamicValueWorker() override;

    QCoro::Task<Result<std::vector<model::ExpansionResult>>> runBatch(
        std::vector<std::string> texts, model::ExpansionSnapshot snapshot) override;

    // How many worker threads were started so far (one more after each time-out that needed one).
    int workersStarted() const { return m_workersStarted; }

    using BatchResult = Result<std::vector<model::ExpansionResult>>;

    // One answer of a worker thread: results in the order of the texts, or an error text.
    struct Reply {
        std::uint64_t id = 0;
        bool ok = false;
        std::vector<model::ExpansionResult> results;
        std::string error;
    };

private:
    struct Pending {
        QPromise<BatchResult> promise;
        detail::WorkerThread* worker = nullptr;
    };

    QFuture<BatchResult> post(std::vector<std::string> texts, model::ExpansionSnapshot snapshot);
    void receive(const Reply& reply);
    void timeOut(std::uint64_t id);
    void retire(detail::WorkerThread* worker);
    void reap(detail::WorkerThread* worker);

    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Pending> m_pending;
    std::unique_ptr<detail::WorkerThread> m_current;
    // Stopped threads that have not finished yet; joined when they do, or on destruction.
    std::vector<std::unique_ptr<detail::WorkerThread>> m_retired;
    int m_workersStarted = 0;

    friend class detail::WorkerThread;
};

}  // namespace quillmar::testing
