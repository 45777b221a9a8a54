#pragma once

#include "ui/shell/WindowServices.h"

#include <QObject>

#include <string>

class QMenu;
class QStackedWidget;
class QWidget;

namespace quillmar::ui {

class InterfaceView;
class MockOperationView;
class MockResponseView;
class MockServiceView;
class ProjectTree;

// The mock services' part of the window: the views of mock nodes, the creation and start/stop
// entries of the tree's hover buttons and context menus, the running mark in the tree, and the
// interface view's "create mock service" button.
class MockFeature : public QObject {
    Q_OBJECT
public:
    MockFeature(WindowServices& services, QStackedWidget& stack, ProjectTree& tree, QObject* parent);

    // Shows the node in its mock view (made on first use) and answers the view; null for a node that
    // is no mock node.
    QWidget* showNode(const std::string& nodeId);
    // The context-menu entries the mocks own for the node's kind (project, interface, REST service,
    // mock service, mock operation).
    void addMenuEntries(QMenu& menu, const model::Node& node);
    // Lets the interface view create a mock service from its WSDL.
    void connectInterfaceView(InterfaceView& view);
    // Mod+Enter on a mock service starts or stops it; true when the node is one.
    bool submit(const std::string& nodeId);

    MockServiceView* serviceView() const { return m_serviceView; }
    MockOperationView* operationView() const { return m_operationView; }
    MockResponseView* responseView() const { return m_responseView; }

private:
    void toggleRunning(const std::string& mockId);

    WindowServices& m_services;
    QStackedWidget& m_stack;
    ProjectTree& m_tree;
    MockServiceView* m_serviceView = nullptr;
    MockOperationView* m_operationView = nullptr;
    MockResponseView* m_responseView = nullptr;
};

}  // namespace quillmar::ui
