/*
 * Connects the workspace's REST request nodes to the REST send by registering itself as their
 * sender for as long as it lives. Both references are borrowed, so the workspace and the bridge
 * must outlive it.
 */
#include "RestWorkspace.h"

#include "RestSend.h"

namespace quillmar::rest {

RestWorkspace::RestWorkspace(model::Workspace& workspace, model::HostBridge& bridge)
    : m_workspace(workspace), m_bridge(bridge) {
    m_workspace.setRequestSender(model::NodeKind::RestRequest, this);
}

RestWorkspace::~RestWorkspace() { m_workspace.setRequestSender(model::NodeKind::RestRequest, nullptr); }

QCoro::Task<model::Exchange> RestWorkspace::send(model::Node node, model::ExpansionSnapshot snapshot,
                                                 model::OnSentFunction onSent, host::DownloadProgress onProgress) {
    // The service is not checked because the send reads only the method, resource and request
    // records.
    if (!node.restRequest || !node.restMethod || !node.restResource || !node.project) {
        // The lambda captures nothing, so its coroutine does not depend on the temporary closure.
        return []() -> QCoro::Task<model::Exchange> { co_return model::Exchange{}; }();
    }
    const RestRequestRef found{node.restService, node.restResource, node.restMethod, node.restRequest};
    model::SendDependencies dependencies = model::standardDependencies(m_bridge);
    dependencies.onProgress = std::move(onProgress);
    return sendProjectRestRequest(*node.project, found, std::move(snapshot), std::move(dependencies),
                                  std::move(onSent));
}

}  // namespace quillmar::rest
