#pragma once

#include "model/HostBridge.h"
#include "model/Workspace.h"

namespace quillmar::rest {

// The REST side of the workspace store: sends the workspace's REST request nodes while it lives
// (the workspace in model cannot reach the REST send itself). Main thread only.
class RestWorkspace : public model::RequestSender {
public:
    RestWorkspace(model::Workspace& workspace, model::HostBridge& bridge);
    ~RestWorkspace() override;
    RestWorkspace(const RestWorkspace&) = delete;
    RestWorkspace& operator=(const RestWorkspace&) = delete;

    // Sends a REST request node with its method node's HTTP method, its resource's path and the
    // authentication that applies, through the host bridge.
    QCoro::Task<model::Exchange> send(model::Node node, model::ExpansionSnapshot snapshot,
                                      model::OnSentFunction onSent, host::DownloadProgress onProgress) override;

private:
    model::Workspace& m_workspace;
    model::HostBridge& m_bridge;
};

}  // namespace quillmar::rest
