/*
 * Adds the buttons for running, cancelling, duplicating and creating test nodes to the rows of the
 * project tree. The constructor registers one extension with two callbacks: one builds a row's
 * buttons from the node's kind and the store's state, the other carries out a pressed button. They
 * are tied together by the action id strings, so an id has to change in both. Without a tests
 * store nothing is registered.
 */
#include "ui/tests/TestTreeActions.h"

#include "testing/TestsStore.h"
#include "ui/common/UiText.h"
#include "ui/shell/ProjectTree.h"

namespace quillmar::ui {

using K = model::NodeKind;

TestTreeActions::TestTreeActions(WindowServices& services, ProjectTree& tree, QObject* parent)
    : QObject(parent), m_services(services) {
    testing::TestsStore* store = m_services.tests;
    if (!store) return;
    ProjectTree::RowExtension extension;
    extension.actions = [store](const model::Node& node) {
        std::vector<ProjectTree::RowAction> actions;
        const bool runnable =
            node.kind == K::TestSuite || node.kind == K::TestCase || node.kind == K::TestStep || node.kind == K::LoadTest;
        if (runnable) {
            const bool active = store->active() && store->active()->id == node.id();
            if (active) {
                actions.push_back({"testCancel", QStringLiteral("stop"), ui::tr("tree.runningCancel")});
            } else {
                ProjectTree::RowAction run{"testRun", QStringLiteral("run"), ui::tr("step.run")};
                // During another node's run the button stays in place but is disabled.
                run.enabled = !store->running();
                actions.push_back(std::move(run));
            }
        }
        if (node.kind == K::TestSuite) actions.push_back({"testNewCase", QStringLiteral("add"), ui::tr("tree.newCase")});
        if (node.kind == K::TestCase || node.kind == K::TestStep) {
            actions.push_back({"testDuplicate", QStringLiteral("duplicate"), ui::tr("common.duplicate")});
        }
        if (node.kind == K::Project) actions.push_back({"testNewSuite", QStringLiteral("suite"), ui::tr("project.newSuite")});
        return actions;
    };
    extension.run = [this](const std::string& nodeId, const std::string& action) {
        testing::TestsStore& tests = *m_services.tests;
        // The node is looked up again by id, since it may have gone after the buttons were built.
        const auto node = m_services.workspace.node(nodeId);
        if (!node) return;
        if (action == "testCancel") {
            tests.cancel();
        } else if (action == "testRun" && !tests.running()) {
            switch (node->kind) {
                case K::TestSuite: tests.runSuite(nodeId); break;
                case K::TestCase: tests.runCase(nodeId); break;
                case K::TestStep: tests.runStep(nodeId); break;
                case K::LoadTest: tests.runLoad(nodeId); break;
                default: break;
            }
        } else if (action == "testNewCase") {
            tests.addCase(nodeId);
        } else if (action == "testDuplicate") {
            tests.duplicate(nodeId);
        } else if (action == "testNewSuite") {
            tests.addSuite(nodeId);
        }
    };
    tree.addRowExtension(std::move(extension));
}

}  // namespace quillmar::ui
