#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillmar::ui {

class CodeEditor;

// The main view of a mock operation: name and kind, how requests are matched (SOAPAction and body
// element, or method and path), how a response is chosen (sequence, random, rules, expression,
// script), the default response and the responses.
//
// Object names for tests: "title", "kindBadge", "soapAction", "bodyElement", "method", "path",
// "dispatch", "dispatchHint", "rules", "addRule", "expression", "script", "defaultResponse",
// "responses", "addResponse".
class MockOperationView : public QWidget {
    Q_OBJECT
public:
    MockOperationView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }

private:
    void refresh();
    void refreshRules(const model::MockOperation& operation);
    void refreshResponses(const model::MockOperation& operation);
    void retranslate();
    void editOperation(const std::function<void(model::MockOperation&)>& change);
    void setDispatch(model::Dispatch dispatch);

    WindowServices m_services;
    std::string m_nodeId;
    std::string m_rulesShownFor;  // the operation whose rule rows exist

    QLineEdit* m_title = nullptr;
    QLabel* m_kindBadge = nullptr;
    QLabel* m_matchHeading = nullptr;
    QWidget* m_soapMatch = nullptr;
    QLineEdit* m_soapAction = nullptr;
    QLabel* m_bodyElementLabel = nullptr;
    QLineEdit* m_bodyElement = nullptr;
    QLabel* m_soapHint = nullptr;
    QWidget* m_restMatch = nullptr;
    QLabel* m_methodPathLabel = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_restHint = nullptr;

    QLabel* m_selectionHeading = nullptr;
    QComboBox* m_dispatch = nullptr;
    QLabel* m_dispatchHint = nullptr;
    QWidget* m_rulesSection = nullptr;
    QGridLayout* m_rules = nullptr;
    QPushButton* m_addRule = nullptr;
    QLineEdit* m_expression = nullptr;
    CodeEditor* m_script = nullptr;

    QLabel* m_defaultLabel = nullptr;
    QComboBox* m_default = nullptr;
    QLabel* m_defaultHint = nullptr;
    QLabel* m_responsesHeading = nullptr;
    QWidget* m_responses = nullptr;
    QVBoxLayout* m_responseRows = nullptr;
    QPushButton* m_addResponse = nullptr;
};

}  // namespace quillmar::ui
