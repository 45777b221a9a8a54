#pragma once

#include "ui/shell/WindowServices.h"

#include <QStackedWidget>

#include <string>

namespace quillmar::ui {

class RequestView;
class RestRequestView;
class TestCaseView;
class TestStepView;
class TestSuiteView;

// The main view of test suites, cases and steps: picks the view for the node's kind (a request
// step whose operation exists is shown by the SOAP request view in step mode, a restRequest step by
// the REST request view). Each view is made on first use and kept.
class TestNodeView : public QStackedWidget {
    Q_OBJECT
public:
    TestNodeView(WindowServices services, QWidget* parent = nullptr);

    // Whether the node is one this view shows.
    static bool shows(model::NodeKind kind);
    void showNode(const std::string& nodeId);
    // The shown view's send action (Mod+Enter): runs the suite, case or step.
    void send();

    TestSuiteView* suiteView() const { return m_suite; }
    TestCaseView* caseView() const { return m_case; }
    TestStepView* stepView() const { return m_step; }
    RequestView* requestView() const { return m_request; }
    RestRequestView* restRequestView() const { return m_restRequest; }

private:
    WindowServices m_services;
    TestSuiteView* m_suite = nullptr;
    TestCaseView* m_case = nullptr;
    TestStepView* m_step = nullptr;
    RequestView* m_request = nullptr;
    RestRequestView* m_restRequest = nullptr;
};

}  // namespace quillmar::ui
