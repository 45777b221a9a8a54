#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillmar::ui {

class PropertyTable;

// The view of a test suite: name, run all or cancel, the summary of the last suite run, its test
// cases with their last results, adding a case, and the suite's properties.
//
// Object names for tests: "suiteName", "suiteRun", "suiteSummary", "suiteCases", "suiteNoCases",
// "addCase", "suiteProperties".
class TestSuiteView : public QWidget {
    Q_OBJECT
public:
    TestSuiteView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& suiteId);
    const std::string& suiteId() const { return m_suiteId; }
    // Runs the suite, or cancels it while it runs.
    void send();

private:
    void refresh();
    void retranslate();

    WindowServices m_services;
    std::string m_suiteId;
    QLineEdit* m_name = nullptr;
    QPushButton* m_run = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_summaryIcon = nullptr;
    QLabel* m_summaryText = nullptr;
    QLabel* m_casesHeading = nullptr;
    QListWidget* m_cases = nullptr;
    QLabel* m_noCases = nullptr;
    QPushButton* m_addCase = nullptr;
    QLabel* m_propertiesHint = nullptr;
    PropertyTable* m_properties = nullptr;
};

}  // namespace quillmar::ui
