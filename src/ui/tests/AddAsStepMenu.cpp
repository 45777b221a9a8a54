/*
 * Builds a popup of places a request can be added to and carries out the choice through the tests
 * store. A listed test case and the first case of a newly made suite both end in the same addTo
 * function, which adds the step, announces it and selects it. The actions hold copied ids instead
 * of references into the project, because they run later, when its suites may have moved in
 * memory.
 */
#include "ui/tests/AddAsStepMenu.h"

#include "model/Messages.h"
#include "testing/TestsStore.h"
#include "ui/common/Icons.h"
#include "ui/common/UiText.h"

#include <QEvent>
#include <QMenu>

namespace quillmar::ui {
namespace {

// Closes the menu once the pointer has been in it and leaves it.
class CloseOnLeave : public QObject {
public:
    // The filter is a child of the menu it watches and is deleted with it.
    explicit CloseOnLeave(QMenu* menu) : QObject(menu) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The menu opens below the anchor, so the pointer may start outside it; a Leave without an
        // earlier Enter is ignored.
        if (event->type() == QEvent::Enter) m_entered = true;
        if (event->type() == QEvent::Leave && m_entered) static_cast<QMenu*>(watched)->close();
        return false;
    }

private:
    bool m_entered = false;
};

}  // namespace

void popupAddAsStepMenu(WindowServices& services, const std::string& requestId, QWidget& anchor) {
    testing::TestsStore* tests = services.tests;
    const auto node = services.workspace.node(requestId);
    if (!tests || !node) return;
    if (node->kind != model::NodeKind::Request && node->kind != model::NodeKind::RestRequest) return;
    const std::string projectId = node->project->id;
    auto* menu = new QMenu(&anchor);
    menu->setObjectName(QStringLiteral("addAsStepMenu"));
    // A new menu is made per call, so closing has to delete it or they would pile up on the
    // anchor.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(ui::tr("request.addAsStep.menu"));
    // The menu is a child of the anchor, so the services it was given outlive its actions.
    WindowServices* shared = &services;
    const auto addTo = [shared, requestId](const std::string& caseId) {
        testing::TestsStore::StepOptions options;
        options.requestId = requestId;
        // An empty result means no step was added: no notice, and the selection stays.
        const auto stepId = shared->tests->addStep(caseId, model::StepType::Request, options);
        if (!stepId) return;
        if (const auto step = shared->workspace.node(*stepId); step && step->step) {
            shared->dialogs.notify(model::text("request.addedAsStep", {{"name", step->step->name}}));
        }
        shared->workspace.select(*stepId);
    };
    for (const model::TestSuite& suite : node->project->testSuites) {
        for (const model::TestCase& testCase : suite.testCases) {
            const std::string caseId = testCase.id;
            menu->addAction(icons::icon("testCase"), qs(suite.name + " › " + testCase.name), menu,
                            [addTo, caseId] { addTo(caseId); });
        }
    }
    menu->addAction(icons::icon("suite"), ui::tr("project.newSuite"), menu, [shared, addTo, projectId] {
        if (!shared->tests->addSuite(projectId)) return;
        const model::ProjectEntry* entry = shared->workspace.entry(projectId);
        // The suite just added is taken to be the project's last one; without a case in it there
        // is nowhere to put the step.
        if (!entry || entry->project.testSuites.empty() || entry->project.testSuites.back().testCases.empty()) return;
        addTo(entry->project.testSuites.back().testCases.front().id);
    });
    new CloseOnLeave(menu);
    menu->popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
}

}  // namespace quillmar::ui
