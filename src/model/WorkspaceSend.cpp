/*
 * Sends a request node through the sender registered for its kind and keeps one exchange per
 * request id. A send stores a running entry under a fresh serial, waits for the expansion
 * snapshot, then hands the sender two callbacks that record the sent request and the download
 * progress. Other work can run at each wait, so the entry is looked up again afterwards and a
 * differing serial makes the late result be dropped. Entries whose node has left the index can be
 * dropped in the meantime.
 */
#include "Workspace.h"

#include <QPointer>

namespace quillmar::model {

// The pointer is stored as it is and not deleted here, so the sender must outlive its
// registration. Null unregisters the kind, after which send() does nothing for it.
void Workspace::setRequestSender(NodeKind kind, RequestSender* sender) {
    if (sender) {
        m_senders[kind] = sender;
    } else {
        m_senders.erase(kind);
    }
}

const Exchange* Workspace::response(const std::string& requestId) const {
    auto found = m_responses.find(requestId);
    return found == m_responses.end() ? nullptr : &found->second.exchange;
}

void Workspace::dropOrphanedResponses() {
    std::erase_if(m_responses, [this](const auto& state) { return !m_index.contains(state.first); });
}

OnSentFunction Workspace::sentRecorder(std::string requestId, std::uint64_t sendSerial) {
    return [this, requestId = std::move(requestId), sendSerial](const SentRequest& sent) {
        auto state = m_responses.find(requestId);
        if (state == m_responses.end() || state->second.sendSerial != sendSerial) return;
        state->second.exchange.sent = sent;
        Q_EMIT responseChanged(requestId);
    };
}

host::DownloadProgress Workspace::progressRecorder(std::string requestId, std::uint64_t sendSerial) {
    // The host reports on its HTTP client's thread (in the program the main thread, and then this
    // runs at once); the record is changed on the workspace's thread only.
    return [self = QPointer<Workspace>(this), requestId = std::move(requestId), sendSerial](
               std::uint64_t received, std::uint64_t total) {
        if (!self) return;
        // Runs the lambda directly on the workspace's own thread and queues it from another, so
        // the workspace may be gone by then; hence the second check of self.
        QMetaObject::invokeMethod(self.data(), [self, requestId, sendSerial, received, total] {
            if (self) self->recordDownload(requestId, sendSerial, DownloadState{received, total});
        });
    };
}

void Workspace::recordDownload(const std::string& requestId, std::uint64_t sendSerial, DownloadState download) {
    auto state = m_responses.find(requestId);
    if (state == m_responses.end() || state->second.sendSerial != sendSerial || !state->second.exchange.running)
        return;
    state->second.exchange.download = download;
    Q_EMIT downloadChanged(requestId);
}

QCoro::Task<> Workspace::send(std::string nodeId) {
    const std::optional<Node> found = node(nodeId);
    if (!found || (found->kind != NodeKind::Request && found->kind != NodeKind::RestRequest)) co_return;
    if (!m_senders.contains(found->kind)) co_return;
    if (const Exchange* current = response(nodeId); current && current->running) co_return;

    const std::uint64_t sendSerial = m_nextSendSerial++;
    RequestState& fresh = m_responses[nodeId];
    fresh = RequestState{};
    fresh.exchange.running = true;
    fresh.sendSerial = sendSerial;
    Q_EMIT responseChanged(nodeId);

    std::string projectId = found->project->id;
    ExpansionSnapshot snapshot = co_await expansionSnapshot(std::move(projectId));
    // The node may have gone, or another send may have taken over, while the snapshot was read.
    const std::optional<Node> current = node(nodeId);
    auto state = m_responses.find(nodeId);
    if (!current || state == m_responses.end() || state->second.sendSerial != sendSerial) co_return;
    auto sender = m_senders.find(current->kind);
    if (sender == m_senders.end()) {
        // The sender was unregistered during the wait. Without the erase the entry would stay
        // running and block each later send of this node.
        m_responses.erase(state);
        Q_EMIT responseChanged(nodeId);
        co_return;
    }

    OnSentFunction onSent = sentRecorder(nodeId, sendSerial);
    host::DownloadProgress onProgress = progressRecorder(nodeId, sendSerial);
    Exchange result =
        co_await sender->second->send(*current, std::move(snapshot), std::move(onSent), std::move(onProgress));
    state = m_responses.find(nodeId);
    if (state == m_responses.end() || state->second.sendSerial != sendSerial) co_return;
    result.running = false;
    // Replaces the whole exchange, including what the two callbacks wrote into it.
    state->second.exchange = std::move(result);
    Q_EMIT responseChanged(nodeId);
}

}  // namespace quillmar::model
