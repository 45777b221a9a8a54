#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace quillmar::ui {

class CodeEditor;
class HeaderTable;
class ProjectSnapshot;

// The main view of a mock response: name, make-default and duplicate, status, content type, delay,
// headers and the body (with placeholder help).
//
// Object names for tests: "title", "makeDefault", "duplicate", "status", "mediaType", "delay",
// "headerTable", "body", "formatBody".
class MockResponseView : public QWidget {
    Q_OBJECT
public:
    MockResponseView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }
    CodeEditor& bodyEditor() { return *m_body; }

private:
    void refresh();
    void retranslate();
    void editResponse(const std::function<void(model::MockResponseDef&)>& change);
    void formatBody();

    WindowServices m_services;
    std::string m_nodeId;
    ProjectSnapshot* m_snapshot = nullptr;

    QLineEdit* m_title = nullptr;
    QPushButton* m_makeDefault = nullptr;
    QPushButton* m_duplicate = nullptr;
    QSpinBox* m_status = nullptr;
    QComboBox* m_mediaType = nullptr;
    QLabel* m_delayLabel = nullptr;
    QSpinBox* m_delay = nullptr;
    QLabel* m_headersHeading = nullptr;
    HeaderTable* m_headers = nullptr;
    QToolButton* m_format = nullptr;
    CodeEditor* m_body = nullptr;
};

}  // namespace quillmar::ui
