#pragma once

#include "model/PropertyExpansion.h"

#include <nlohmann/json_fwd.hpp>

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <map>

namespace quillmar::testing {

class SandboxProcess;

// The dynamic-value worker as seen from the caller's thread: expands batches with inline scripts
// in a sandbox process of its own, one batch at a time in arrival order. A batch not answered
// within batchTimeout (counted once the process is ready) fails with expansion.timeout; the process is then killed, the batches
// still waiting on it fail the same way, and the next batch starts a new process. A batch whose
// process ends under it (memory cap) fails with expansion.crashed. Use it from one thread (the
// one that created it); callers resume there.
class DynamicValueWorker final : public QObject, public model::DynamicValueClient {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds batchTimeout{1000};

    explicit DynamicValueWorker(QObject* parent = nullptr);
    ~DynamicValueWorker() override;

    QCoro::Task<Result<std::vector<model::ExpansionResult>>> runBatch(
        std::vector<std::string> texts, model::ExpansionSnapshot snapshot) override;

    // How many sandbox processes were started so far (one more after each time-out that needed one).
    int workersStarted() const;

    using BatchResult = Result<std::vector<model::ExpansionResult>>;

private:
    struct Pending {
        QPromise<BatchResult> promise;
        std::uint64_t generation = 0;  // the process the batch went to
        bool timing = false;           // its timer runs (from the moment its process was ready)
    };

    QFuture<BatchResult> post(std::vector<std::string> texts, const model::ExpansionSnapshot& snapshot);
    void startTimer(std::uint64_t id);
    void receive(const nlohmann::json& answer);
    void timeOut(std::uint64_t id);
    void failAll(std::uint64_t generation, const std::string& error);
    void settle(std::map<std::uint64_t, Pending>::iterator it, BatchResult result);

    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Pending> m_pending;
    SandboxProcess* m_process;  // child of this object
};

}  // namespace quillmar::testing
