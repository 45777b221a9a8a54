/*
 * Turns a node status into its fixed word and derives a request's status from its last exchange,
 * testing for the most severe outcome first.
 */
#include "NodeStatus.h"

namespace quillmar::model {

std::string_view nodeStatusName(NodeStatus status) {
    switch (status) {
        case NodeStatus::Running: return "running";
        case NodeStatus::Ok: return "ok";
        case NodeStatus::Warn: return "warn";
        case NodeStatus::Bad: return "bad";
        case NodeStatus::Live: return "live";
    }
    return "ok";
}

std::optional<NodeStatus> requestStatus(const Exchange* exchange) {
    if (!exchange) return std::nullopt;
    if (exchange->running) return NodeStatus::Running;
    // Without a response the status counts as 0, so neither threshold below matches and the other
    // fields decide.
    const int status = exchange->response ? exchange->response->status : 0;
    if (exchange->error || exchange->fault || status >= 500) return NodeStatus::Bad;
    if (status >= 400 || !exchange->unresolved.empty()) return NodeStatus::Warn;
    return NodeStatus::Ok;
}

}  // namespace quillmar::model
