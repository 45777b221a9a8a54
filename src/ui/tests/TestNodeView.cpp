/*
 * Routes a test node to the page that can show it and forwards the send action to whichever page
 * is current. showNode creates pages lazily and stores them in the members that send later
 * compares with the current widget. All pages work on the same services, whose referenced objects
 * must outlive this view.
 */
#include "ui/tests/TestNodeView.h"

#include "ui/request/RequestView.h"
#include "ui/rest/RestRequestView.h"
#include "ui/tests/TestCaseView.h"
#include "ui/tests/TestStepView.h"
#include "ui/tests/TestSuiteView.h"

namespace quillmar::ui {

TestNodeView::TestNodeView(WindowServices services, QWidget* parent) : QStackedWidget(parent), m_services(services) {}

// Must list the same kinds as the switch in showNode, which leaves the current page untouched for
// others.
bool TestNodeView::shows(model::NodeKind kind) {
    return kind == model::NodeKind::TestSuite || kind == model::NodeKind::TestCase || kind == model::NodeKind::TestStep;
}

void TestNodeView::showNode(const std::string& nodeId) {
    const auto node = m_services.workspace.node(nodeId);
    if (!node) return;
    // view is a reference to the member pointer, so the page made here is found again next time.
    const auto show = [this, &nodeId]<typename View>(View*& view, auto showIn) {
        if (!view) {
            view = new View(m_services, this);
            addWidget(view);
        }
        setCurrentWidget(view);
        (view->*showIn)(nodeId);
    };
    switch (node->kind) {
        case model::NodeKind::TestSuite: show(m_suite, &TestSuiteView::showNode); break;
        case model::NodeKind::TestCase: show(m_case, &TestCaseView::showNode); break;
        case model::NodeKind::TestStep:
            if (node->step->type == model::StepType::Request && RequestView::canShowStep(*node)) {
                show(m_request, &RequestView::showStep);
            } else if (node->step->type == model::StepType::RestRequest && RestRequestView::canShowStep(*node)) {
                show(m_restRequest, &RestRequestView::showStep);
            } else {
                show(m_step, &TestStepView::showNode);
            }
            break;
        default: break;
    }
}

void TestNodeView::send() {
    QWidget* current = currentWidget();
    // Before the first showNode both current and the members are null and compare equal, hence the
    // second test.
    if (current == m_suite && m_suite) m_suite->send();
    if (current == m_case && m_case) m_case->send();
    if (current == m_step && m_step) m_step->send();
    if (current == m_request && m_request) m_request->send();
    if (current == m_restRequest && m_restRequest) m_restRequest->send();
}

}  // namespace quillmar::ui
