#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace quillmar::ui {

class MockLogPanel;

// The main view of a mock service: the name as title, start and stop, where it runs, the port,
// path and reachability (locked while running), the operations and the request log.
//
// Object names for tests: "title", "startStop", "status", "url", "copyUrl", "port", "path",
// "public", "locked", "operations", "addRest", "addSoap", "log" (the MockLogPanel).
class MockServiceView : public QWidget {
    Q_OBJECT
public:
    MockServiceView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }
    MockLogPanel& logPanel() { return *m_log; }
    // Starts the mock when stopped, else stops it (the button and Mod+Enter).
    void toggleRunning();

private:
    void refresh();
    void refreshOperations();
    void retranslate();
    void editMock(const std::function<void(model::MockService&)>& change);

    WindowServices m_services;
    std::string m_nodeId;
    bool m_starting = false;

    QLineEdit* m_title = nullptr;
    QPushButton* m_startStop = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_url = nullptr;
    QToolButton* m_copyUrl = nullptr;
    QLabel* m_portLabel = nullptr;
    QSpinBox* m_port = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QCheckBox* m_public = nullptr;
    QLabel* m_locked = nullptr;
    QLabel* m_operationsHeading = nullptr;
    QLabel* m_operationsHint = nullptr;
    QWidget* m_operations = nullptr;
    QVBoxLayout* m_operationRows = nullptr;
    QPushButton* m_addRest = nullptr;
    QPushButton* m_addSoap = nullptr;
    MockLogPanel* m_log = nullptr;
};

}  // namespace quillmar::ui
