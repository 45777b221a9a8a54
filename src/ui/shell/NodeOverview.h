#pragma once

#include "model/Workspace.h"

#include <QWidget>

class QLabel;
class QFormLayout;
class QVBoxLayout;

namespace quillmar::ui {

// The main view of a selected node until its own editor exists: a project's name, file and
// statistics, an interface's version, operations, stored WSDL files and endpoints, and for other
// nodes their kind and path.
class NodeOverview : public QWidget {
    Q_OBJECT
public:
    explicit NodeOverview(model::Workspace& workspace, QWidget* parent = nullptr);
    void show(const std::string& nodeId);
    void refresh();

private:
    void addRow(const QString& label, const QString& value);

    model::Workspace& m_workspace;
    std::string m_nodeId;
    QLabel* m_title;
    QLabel* m_subtitle;
    QFormLayout* m_facts;
};

}  // namespace quillmar::ui
