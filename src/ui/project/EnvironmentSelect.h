#pragma once

#include "ui/shell/WindowServices.h"

#include <QComboBox>

#include <string>

namespace quillmar::ui {

// The choice of a project's active environment: "No environment", then each environment by name.
// It shows itself only while the project has environments and follows the workspace's changes.
class EnvironmentSelect : public QComboBox {
    Q_OBJECT
public:
    EnvironmentSelect(WindowServices services, QWidget* parent = nullptr);

    // Offers the environments of the project the node belongs to.
    void showNode(const std::string& nodeId);
    const std::string& projectId() const { return m_projectId; }

private:
    void refresh();
    void choose(int index);

    WindowServices m_services;
    std::string m_projectId;
};

}  // namespace quillmar::ui
