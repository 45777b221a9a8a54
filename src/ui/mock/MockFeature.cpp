/*
 * Ties the mock store to the rest of the window without keeping any running state of its own. The
 * constructor hands the tree callbacks that ask the store anew when they are called, and the
 * store's runningChanged signal makes the tree ask for its decorations again. Hover buttons, menu
 * entries and the send shortcut end in calls on the store; starting and stopping go through one
 * toggle that reads the current state first. The node views are made on demand, live in the stack
 * and are reused for later nodes of the same kind.
 */
#include "ui/mock/MockFeature.h"

#include "model/Messages.h"
#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/mock/MockOperationView.h"
#include "ui/mock/MockResponseView.h"
#include "ui/mock/MockServiceView.h"
#include "ui/project/InterfaceView.h"
#include "ui/shell/ProjectTree.h"

#include <QMenu>
#include <QStackedWidget>

namespace quillmar::ui {
namespace {

using K = model::NodeKind;

// Takes the id by value because the coroutine can suspend at co_await and outlive the caller's
// string; a reference could dangle by then. The store is held by reference, so it must live until
// the start has finished.
QCoro::Task<> startMock(mock::Mocks& mocks, std::string mockId) {
    Result<std::uint16_t> started =
        co_await mocks.start(std::move(mockId));  // failures are shown by the store
    (void)started;
}

}  // namespace

MockFeature::MockFeature(WindowServices& services, QStackedWidget& stack, ProjectTree& tree, QObject* parent)
    : QObject(parent), m_services(services), m_stack(stack), m_tree(tree) {
    mock::Mocks& mocks = m_services.mocks;
    // A running mock service gets the live mark and a badge built from its entry in running(), so
    // a value of 8080 shows as ":8080". A project goes live as soon as one of its mock services
    // runs, but gets no badge. Other nodes keep the default decoration.
    m_tree.treeModel().addDecorator([&mocks](const model::Node& node) {
        ProjectTreeModel::Decoration decoration;
        if (node.kind == K::MockService) {
            const auto running = mocks.running().find(node.mock->id);
            if (running != mocks.running().end()) {
                decoration.status = model::NodeStatus::Live;
                decoration.badge = ":" + std::to_string(running->second);
            }
        } else if (node.kind == K::Project) {
            for (const model::MockService& mock : node.project->mockServices)
                if (mocks.isRunning(mock.id)) decoration.status = model::NodeStatus::Live;
        }
        return decoration;
    });
    // Starting or stopping a mock changes what the decorator above would answer, so the tree has
    // to be told to ask again.
    connect(&mocks, &mock::Mocks::runningChanged, this, [this] { m_tree.treeModel().refreshDecorations(); });

    ProjectTree::RowExtension extension;
    extension.actions = [&mocks](const model::Node& node) {
        std::vector<ProjectTree::RowAction> actions;
        switch (node.kind) {
            case K::Interface:
                actions.push_back({"mockFromWsdl", QStringLiteral("server"), ui::tr("tree.mockFromWsdl")});
                break;
            case K::RestService:
                actions.push_back({"mockFromRest", QStringLiteral("server"), ui::tr("tree.mockFromRest")});
                break;
            case K::MockService:
                if (mocks.isRunning(node.mock->id)) {
                    actions.push_back({"mockStop", QStringLiteral("mockStop"), ui::tr("tree.mockStop")});
                } else {
                    actions.push_back({"mockStart", QStringLiteral("mockStart"), ui::tr("tree.mockStart")});
                }
                actions.push_back({"addOperation", QStringLiteral("add"), ui::tr("tree.addOperation")});
                break;
            case K::MockOperation:
                actions.push_back({"addResponse", QStringLiteral("add"), ui::tr("mockOp.addResponse")});
                break;
            default:
                break;
        }
        return actions;
    };
    // The action strings must match those set in the actions callback above; an unknown one
    // matches no branch and does nothing.
    extension.run = [this](const std::string& nodeId, const std::string& action) {
        if (action == "mockFromWsdl") m_services.mocks.createFromInterface(nodeId);
        if (action == "mockFromRest") m_services.mocks.createFromRestService(nodeId);
        // Both buttons share the toggle, which decides by the state at the click and not by which
        // of the two was shown.
        if (action == "mockStart" || action == "mockStop") toggleRunning(nodeId);
        if (action == "addOperation") m_services.mocks.addOperation(nodeId, model::MockKind::Rest);
        if (action == "addResponse") m_services.mocks.addResponse(nodeId);
    };
    m_tree.addRowExtension(std::move(extension));
}

QWidget* MockFeature::showNode(const std::string& nodeId) {
    const auto node = m_services.workspace.node(nodeId);
    if (!node) return nullptr;
    // View is deduced from the member pointer passed in. Taking that pointer by reference stores
    // the new view in the member, so the next call finds it. The stack is the parent and therefore
    // deletes the view.
    const auto show = [this, &nodeId]<typename View>(View*& view) -> QWidget* {
        if (!view) {
            view = new View(m_services, &m_stack);
            m_stack.addWidget(view);
        }
        view->showNode(nodeId);
        return view;
    };
    switch (node->kind) {
        case K::MockService:
            return show(m_serviceView);
        case K::MockOperation:
            return show(m_operationView);
        case K::MockResponse:
            return show(m_responseView);
        default:
            return nullptr;
    }
}

void MockFeature::addMenuEntries(QMenu& menu, const model::Node& node) {
    mock::Mocks& mocks = m_services.mocks;
    switch (node.kind) {
        case K::Project:
            // The id is copied into the lambda, as the action fires after this call has returned
            // and node may be gone by then. The entries below do the same.
            menu.addAction(icons::icon("server"), ui::tr("project.newMock"), this,
                           [&mocks, projectId = node.project->id] { mocks.createEmpty(projectId); });
            break;
        case K::Interface:
            menu.addAction(icons::icon("server"), ui::tr("menu.mockFromWsdl"), this,
                           [&mocks, ifaceId = node.iface->id] { mocks.createFromInterface(ifaceId); });
            break;
        case K::RestService:
            menu.addAction(
                icons::icon("server"), ui::tr("tree.mockFromRest"), this,
                [&mocks, serviceId = node.restService->id] { mocks.createFromRestService(serviceId); });
            break;
        case K::MockService:
            menu.addAction(
                icons::icon("add"), ui::tr("menu.newRestOperation"), this,
                [&mocks, mockId = node.mock->id] { mocks.addOperation(mockId, model::MockKind::Rest); });
            menu.addAction(
                icons::icon("add"), ui::tr("menu.newSoapOperation"), this,
                [&mocks, mockId = node.mock->id] { mocks.addOperation(mockId, model::MockKind::Soap); });
            break;
        case K::MockOperation:
            menu.addAction(
                icons::icon("add"), ui::tr("menu.newResponse"), this,
                [&mocks, operationId = node.mockOperation->id] { mocks.addResponse(operationId); });
            break;
        default:
            break;
    }
}

void MockFeature::connectInterfaceView(InterfaceView& view) {
    view.setMockFromWsdl([&mocks = m_services.mocks](const std::string& interfaceId) {
        mocks.createFromInterface(interfaceId);
    });
}

bool MockFeature::submit(const std::string& nodeId) {
    const auto node = m_services.workspace.node(nodeId);
    if (!node || node->kind != K::MockService) return false;
    // A start that fails later still answers true here, since the toggle does not wait for the
    // coroutine.
    toggleRunning(nodeId);
    return true;
}

void MockFeature::toggleRunning(const std::string& mockId) {
    if (m_services.mocks.isRunning(mockId)) {
        m_services.mocks.stop(mockId);
    } else {
        // Dropping the returned task does not cancel the start: a QCoro coroutine runs on by
        // itself once it is suspended.
        startMock(m_services.mocks, mockId);
    }
}

}  // namespace quillmar::ui
