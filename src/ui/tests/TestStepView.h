#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace quillmar::ui {

class AssertionsPanel;
class CodeEditor;
class ResponseView;
class PropertyTable;
class TransferEditor;

// The view of a test step of a kind without a request view (transfer, properties, delay, goto,
// script) and of a request step whose interface or operation is gone: the name, the run button,
// the last result and the kind's editor. Every change is a workspace edit.
//
// Object names for tests: "stepName", "stepRun", "stepResult", "stepWait", "stepProperties",
// "transferEditor", "scriptEditor", "scriptLog", "scriptToJs", "gotoCondition:INDEX" with
// "conditionName", "conditionTarget", "conditionExpression", "conditionRemove" inside,
// "addCondition", "targetMissing", "removeStep".
class TestStepView : public QWidget {
    Q_OBJECT
public:
    TestStepView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& stepId);
    const std::string& stepId() const { return m_stepId; }
    // Runs the step (Mod+Enter).
    void send();

private:
    void refresh();
    void refreshResult();
    void rebuildGoto();
    void editStep(const std::function<void(model::TestStep&)>& change);
    void retranslate();

    WindowServices m_services;
    std::string m_stepId;
    std::string m_builtFor;  // the step id and kind the kind's editor was last filled for

    QLabel* m_icon = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_kind = nullptr;
    QPushButton* m_run = nullptr;
    QWidget* m_resultRow = nullptr;
    QLabel* m_resultIcon = nullptr;
    QLabel* m_resultText = nullptr;
    QStackedWidget* m_body = nullptr;

    QWidget* m_missingPage = nullptr;
    QWidget* m_restPage = nullptr;
    QLabel* m_restRequest = nullptr;
    AssertionsPanel* m_restAssertions = nullptr;
    ResponseView* m_restResponse = nullptr;
    QWidget* m_transferPage = nullptr;
    TransferEditor* m_transfers = nullptr;
    QWidget* m_propertiesPage = nullptr;
    QLabel* m_propertiesHint = nullptr;
    PropertyTable* m_properties = nullptr;
    QWidget* m_delayPage = nullptr;
    QSpinBox* m_wait = nullptr;
    QWidget* m_gotoPage = nullptr;
    QVBoxLayout* m_gotoRows = nullptr;
    QWidget* m_scriptPage = nullptr;
    QWidget* m_groovyNotice = nullptr;
    QLabel* m_scriptApi = nullptr;
    CodeEditor* m_script = nullptr;
    QLabel* m_scriptLog = nullptr;
};

}  // namespace quillmar::ui
