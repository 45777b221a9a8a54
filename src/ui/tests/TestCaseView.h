#pragma once

#include "ui/shell/WindowServices.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quillmar::testing {
struct TestCaseResult;
}

namespace quillmar::ui {

class PropertyTable;
class RequestPicker;

namespace tests {
class StepListModel;
}

// The view of a test case: name, run or cancel, options, the summary of the last result, the
// numbered steps (status, kind, name, duration, row actions, drag to reorder), the add bar, the
// load tests, the result log and the case's properties. It follows the records and the running
// result; updates during a run are gathered so that fast steps do not hold up the window.
//
// Object names for tests: "caseName", "caseRun", "caseAbortOnError", "caseEnabled",
// "caseSummary", "caseSteps" (the list), "caseNoSteps", "addRequestStep", "addStep:KIND",
// "caseLog", "caseLoadTests", "addLoadTest", "caseProperties".
class TestCaseView : public QWidget {
    Q_OBJECT
public:
    TestCaseView(WindowServices services, QWidget* parent = nullptr);
    ~TestCaseView() override;

    void showNode(const std::string& caseId);
    const std::string& caseId() const { return m_caseId; }
    // Runs the case, or cancels it while it runs (Mod+Enter runs).
    void send();
    QListView& stepList() const { return *m_steps; }
    // The row actions of the step list by name: "insertAfter", "moveUp", "moveDown", "toggle",
    // "run", "remove".
    void stepAction(int row, const QString& action);
    // Adds a step of the kind after the given step (or at the end) and selects it.
    void addStep(model::StepType type, const std::optional<std::string>& afterId = std::nullopt);
    // Opens the request picker; a pick adds a request step after afterId (or at the end).
    RequestPicker* openPicker(const std::optional<std::string>& afterId = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshResult();
    void scheduleResult();
    void editCase(const std::function<void(model::TestCase&)>& change);
    void showInsertMenu(int row);
    void retranslate();

    WindowServices m_services;
    std::string m_caseId;
    std::shared_ptr<const testing::TestCaseResult> m_shownResult;  // whose log rows are listed
    std::size_t m_shownLog = 0;

    QLineEdit* m_name = nullptr;
    QPushButton* m_run = nullptr;
    QCheckBox* m_abortOnError = nullptr;
    QCheckBox* m_enabled = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_summaryIcon = nullptr;
    QLabel* m_summaryText = nullptr;
    QLabel* m_stepsHeading = nullptr;
    tests::StepListModel* m_model = nullptr;
    QListView* m_steps = nullptr;
    QLabel* m_noSteps = nullptr;
    QPushButton* m_addRequest = nullptr;
    std::vector<QPushButton*> m_addKinds;
    QLabel* m_loadHeading = nullptr;
    QListWidget* m_loadTests = nullptr;
    QPushButton* m_addLoadTest = nullptr;
    QLabel* m_logHeading = nullptr;
    QListWidget* m_log = nullptr;
    QLabel* m_propertiesHeading = nullptr;
    QLabel* m_propertiesHint = nullptr;
    PropertyTable* m_properties = nullptr;
    QTimer* m_resultTimer = nullptr;
    QPointer<RequestPicker> m_picker;
    int m_dragRow = -1;  // the step row pressed, while the button is down
    bool m_dragging = false;
    QPoint m_pressPos;
};

}  // namespace quillmar::ui
