/*
 * Ties the assertions tab of a request view to one step of the workspace, which is looked up by
 * its id at each refresh. Edits made in the panel are written to the step and read back by
 * refresh(), while results and the last exchange come from the tests store, which may be absent.
 * setStep() stores the id and shows or hides the tab but fills nothing; refresh() or
 * showExchange(), which ends in refresh(), has to follow.
 */
#include "ui/tests/StepModeParts.h"

#include "testing/TestsStore.h"
#include "ui/request/ResponseView.h"
#include "ui/tests/AssertionsPanel.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillmar::ui {

// As a child of owner this object goes when the view goes, and its connections, made with this as
// context, end with it. That is why the lambdas may hold owner by reference.
StepModeParts::StepModeParts(WindowServices& services, QTabWidget& tabs, bool rest, QWidget& owner,
                             std::function<void()> runChanged)
    : QObject(&owner), m_services(services), m_tabs(tabs), m_rest(rest) {
    m_panel = new AssertionsPanel(&owner);
    m_panel->setObjectName(QStringLiteral("assertionsPanel"));
    auto* scroll = new QScrollArea(&owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(12, 10, 12, 10);
    holderColumn->addWidget(m_panel);
    holderColumn->addStretch();
    scroll->setWidget(holder);
    m_tab = m_tabs.addTab(scroll, QStringLiteral("Assertions"));
    m_tabs.setTabVisible(m_tab, false);

    QObject::connect(m_panel, &AssertionsPanel::edited, this, [this](const std::vector<model::Assertion>& list) {
        if (m_stepId.empty()) return;
        m_services.workspace.edit(m_stepId, [&list](const model::EditableNode& node) {
            if (node.step) node.step->assertions = list;
        });
        refresh();
    });
    if (m_services.tests) {
        const auto caughtUp = [this, &owner, runChanged] {
            // Both signals also come for other cases and runs; runChanged gets no arguments, so
            // the owner reads the state anew.
            if (!m_stepId.empty() && owner.isVisible()) runChanged();
        };
        QObject::connect(m_services.tests, &testing::TestsStore::caseResultChanged, this, caughtUp);
        QObject::connect(m_services.tests, &testing::TestsStore::activeChanged, this, caughtUp);
    }
}

void StepModeParts::setStep(const std::string& stepId, int fallbackTab) {
    m_stepId = stepId;
    m_tabs.setTabVisible(m_tab, !m_stepId.empty());
    if (m_stepId.empty() && m_tabs.currentIndex() == m_tab) m_tabs.setCurrentIndex(fallbackTab);
}

void StepModeParts::refresh() {
    if (m_stepId.empty()) return;
    const auto node = m_services.workspace.node(m_stepId);
    if (!node || !node->step) return;
    m_panel->setAssertions(node->step->assertions, m_rest);
    const testing::TestStepResult* result = m_services.tests ? m_services.tests->stepResult(m_stepId) : nullptr;
    // Without a result an empty list is set, so results of the step shown before don't stay in the
    // panel.
    m_panel->setResults(result ? result->assertions : std::vector<testing::AssertionResult>{});
    const QString count = m_panel->countText();
    m_tabs.setTabText(m_tab, count.isEmpty() ? QStringLiteral("Assertions") : QStringLiteral("Assertions (%1)").arg(count));
}

void StepModeParts::showExchange(ResponseView& response, QPushButton& run, bool shown) {
    testing::TestsStore* tests = m_services.tests;
    const testing::TestStepResult* result = tests ? tests->stepResult(m_stepId) : nullptr;
    const model::Exchange* exchange = result ? result->exchange.get() : nullptr;
    const bool running = result && result->status == testing::RunStatus::Running;
    response.setExchange(m_stepId, exchange);
    // tests is checked before running() is called on it, so without a store the button is simply
    // disabled.
    run.setEnabled(shown && tests && !running && (exchange || !tests->running()));
    refresh();
}

void StepModeParts::run(const QPushButton& runButton, bool shown) {
    if (m_services.tests && shown && runButton.isEnabled()) m_services.tests->runStep(m_stepId);
}

}  // namespace quillmar::ui
