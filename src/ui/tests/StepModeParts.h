#pragma once

#include "ui/shell/WindowServices.h"

#include <QObject>

#include <functional>
#include <string>

class QPushButton;
class QTabWidget;
class QWidget;

namespace quillmar::ui {

class AssertionsPanel;
class ResponseView;

// What the SOAP and REST request views do alike while they show a request step: the "Assertions"
// tab with the step's assertions and the results of its last run, the step's last exchange in the
// response view, the run button's state and the run itself.
class StepModeParts : public QObject {
    Q_OBJECT
public:
    // Adds the tab (hidden) as the last tab; rest: the REST assertion kinds only. runChanged is called
    // when a run changes results or the active run while owner shows a step and is visible (a hidden
    // view catches up when it shows a step again).
    StepModeParts(WindowServices& services, QTabWidget& tabs, bool rest, QWidget& owner, std::function<void()> runChanged);

    // The step shown (empty: step mode is off; the tab goes, and fallbackTab replaces it if current).
    void setStep(const std::string& stepId, int fallbackTab);
    // The step's assertions, their last results and the tab's title with their count.
    void refresh();
    // The step's last exchange into response, and the run button: disabled while the step runs and,
    // as long as the step has no exchange, while any run is active.
    void showExchange(ResponseView& response, QPushButton& run, bool shown);
    // Runs the step unless the run button is disabled (the store ignores a press during another run).
    void run(const QPushButton& runButton, bool shown);

private:
    WindowServices& m_services;
    QTabWidget& m_tabs;
    int m_tab = -1;
    bool m_rest = false;
    AssertionsPanel* m_panel = nullptr;
    std::string m_stepId;
};

}  // namespace quillmar::ui
