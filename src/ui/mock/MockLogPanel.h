#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace quillmar::ui {

// The request log of a mock service, newest first: time, method, path, status and the outcome per
// row (failures marked); the selected row's request or response in full below.
//
// Object names for tests: "logRows", "clearLog", "noRequests", "logTabs", "logSummary", "logError",
// "logLines", "logText".
class MockLogPanel : public QWidget {
    Q_OBJECT
public:
    MockLogPanel(WindowServices& services, QWidget* parent = nullptr);

    void showMock(const std::string& mockId);
    QTreeWidget& rows() { return *m_rows; }

private:
    void refresh();
    void showSelected();
    void retranslate();

    WindowServices& m_services;
    std::string m_mockId;
    std::uint64_t m_selectedEntry = 0;  // the log id of the selected row, 0 for none

    QLabel* m_heading = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_empty = nullptr;
    QTreeWidget* m_rows = nullptr;
    QWidget* m_detail = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_lines = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

}  // namespace quillmar::ui
