/*
 * Checks the main window's commands against the workspace behind it: title, tree, quick open,
 * dragging, sending, menus, crumbs, saving and closing. Each test gets fresh stores and a fresh
 * window, and many load a small three-operation project written to a temporary folder. An answer
 * for a dialog or file chooser has to be queued before the action that asks for it. Opening,
 * closing, saving and sending may finish later, so the tests poll for the resulting state before
 * they go on.
 */
#include "ui/shell/MainWindow.h"
#include "ui/rest/RestNewDialog.h"

#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "model/NodeStatus.h"
#include "ui/shell/ProjectTree.h"
#include "ui/shell/NavMenu.h"
#include "ui/shell/QuickOpenDialog.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTest>

namespace quillmar::ui {
namespace {

// The real window, offscreen, on the real stores; dialogs and file choosers answer from a script.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is built, because the tests compare titles and menu entries with
        // their English texts.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window = std::make_unique<MainWindow>(stores.services());
        window->show();
    }
    void TearDown() override {
        window.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Writes a project with one interface and three operations of one request each, and returns
    // the file's path. The ids come from the operation names, so "getCustomer" gives
    // "op-getCustomer" and "r-getCustomer"; the tests use these ids literally.
    QString writeProject() {
        model::Project project = model::newProject("Shop");
        model::Interface iface;
        iface.id = "if";
        iface.name = "ShopSoap";
        for (const char* name : {"getCustomer", "placeOrder", "cancelOrder"}) {
            model::Operation operation;
            operation.id = std::string("op-") + name;
            operation.name = name;
            model::SoapRequest request;
            request.id = std::string("r-") + name;
            request.name = "Request 1";
            operation.requests.push_back(request);
            iface.operations.push_back(operation);
        }
        project.interfaces.push_back(iface);
        const QString path = directory.filePath(QStringLiteral("shop.quillmar.yaml"));
        // The file is closed when this local object goes out of scope on return, so the content is
        // on disk before a caller opens the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(model::writeProject(project)));
        return path;
    }

    // Deletes the folder and the files written into it when the fixture is destroyed.
    QTemporaryDir directory;
    test::UiStores stores;
    // These references are shortcuts into stores and must stay declared after it. The one to the
    // workspace refers to the owning pointer itself, not to the object.
    test::ScriptedDialogService& dialogs = stores.dialogs;
    test::ScriptedFileDialogs& fileDialogs = stores.fileDialogs;
    std::unique_ptr<model::Workspace>& workspace = stores.workspace;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, titleFollowsTheSelectedProjectAndItsSaveState) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar"));
    window->newProject();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("New project • – Quillmar"));
    // The project stays open here; with nothing selected the title falls back to the bare
    // application name.
    workspace->select(std::nullopt);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar"));
}

TEST_F(MainWindowTest, opensAProjectFiltersTheTreeAndOpensTabs) {
    fileDialogs.answer(writeProject().toStdString());
    window->openProject();
    // The file is loaded asynchronously, so the entry may appear only after events have been
    // processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(workspace->entries().size()) == 1; }, 5000));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shop – Quillmar"));
    ProjectTree& tree = window->tree();
    EXPECT_EQ(tree.treeModel().rowCount(), 2);  // the project is expanded: it and its interface

    QTest::keyClicks(&tree.filterField(), QStringLiteral("order"));
    std::vector<std::string> shown;
    // "order" matches placeOrder and cancelOrder regardless of case and drops getCustomer. The
    // project and the interface do not contain the word, but stay as the parents of the matches.
    for (const auto& row : tree.treeModel().rows()) shown.push_back(row.id);
    EXPECT_EQ(shown, (std::vector<std::string>{workspace->entries()[0]->project.id, "if", "op-placeOrder", "op-cancelOrder"}));

    // Enter in the filter selects the first operation; it has one request, so that one is selected,
    // as a click does, and Mod+Enter would send it.
    QTest::keyClick(&tree.filterField(), Qt::Key_Return);
    EXPECT_EQ(workspace->selectedId(), "r-placeOrder");
    const QModelIndex operation = tree.treeModel().index(tree.treeModel().rowOf("op-cancelOrder"));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // itself.
    QTest::mouseClick(tree.view().viewport(), Qt::LeftButton, {}, tree.view().visualRect(operation).center());
    EXPECT_EQ(workspace->selectedId(), "r-cancelOrder");
    EXPECT_GE(window->tabBar().count(), 2);
}

TEST_F(MainWindowTest, renamesAndDeletesFromTheTree) {
    fileDialogs.answer(writeProject().toStdString());
    window->openProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(workspace->entries().size()) == 1; }, 5000));
    workspace->toggle("if", true);
    ProjectTree& tree = window->tree();
    const QModelIndex iface = tree.treeModel().index(tree.treeModel().rowOf("if"));
    // This is the call an inline editor makes when it commits. The spaces around the name must be
    // trimmed before it is stored.
    EXPECT_TRUE(tree.treeModel().setData(iface, QStringLiteral("  Renamed  "), Qt::EditRole));
    EXPECT_EQ(workspace->node("if")->iface->name, "Renamed");
    // Not every row can be renamed: the interface above can, an operation cannot.
    EXPECT_FALSE(tree.canRename("op-getCustomer"));

    // The request has a row in the tree only while its operation is expanded, and the key below
    // acts on the tree.
    workspace->toggle("op-getCustomer", true);
    workspace->select("r-getCustomer");
    tree.focusTree();
    QTest::keyClick(&tree.view(), Qt::Key_Delete, Qt::MetaModifier);
    EXPECT_FALSE(workspace->node("r-getCustomer"));
    // The selection must not stay on the deleted node; it moves up to the operation that held the
    // request.
    EXPECT_EQ(workspace->selectedId(), "op-getCustomer");
}

TEST_F(MainWindowTest, quickOpenFindsANodeByScatteredLetters) {
    fileDialogs.answer(writeProject().toStdString());
    window->openProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(workspace->entries().size()) == 1; }, 5000));
    window->quickOpen();
    auto* dialog = window->findChild<QuickOpenDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->results().count(), 3);  // the requests, for an empty query
    // The letters c, n, c, l occur in this order in "cancelOrder", though not side by side.
    QTest::keyClicks(&dialog->queryField(), QStringLiteral("cncl"));
    ASSERT_GE(dialog->results().count(), 1);
    EXPECT_TRUE(dialog->results().item(0)->text().startsWith(QStringLiteral("cancelOrder")));
    QTest::keyClick(&dialog->queryField(), Qt::Key_Return);
    // Quick open selects the operation itself, unlike the tree, where choosing an operation with
    // one request leads on to that request.
    EXPECT_EQ(workspace->selectedId(), "op-cancelOrder");
}

TEST_F(MainWindowTest, hiddenTabsCloseTheProjectWithModW) {
    window->newProject();
    stores.view->setShowTabs(false);
    // The new project has never been saved, so closing it asks first; the answer discards it.
    dialogs.answer("dontSave");
    window->closeTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->entries().empty(); }, 5000));
}

TEST_F(MainWindowTest, dragsAStepBehindAnotherOfItsCase) {
    window->newProject();
    const std::string projectId = workspace->entries()[0]->project.id;
    // Adds the steps through the workspace's edit call rather than by writing to the project
    // directly, so the change takes the same way as any other edit.
    ASSERT_TRUE(workspace->edit(projectId, [](const model::EditableNode& node) {
        model::TestSuite suite;
        suite.id = "suite";
        suite.name = "Suite";
        model::TestCase testCase;
        testCase.id = "case";
        testCase.name = "Case";
        for (const char* id : {"s1", "s2", "s3"}) {
            model::TestStep step;
            step.id = id;
            step.name = id;
            testCase.steps.push_back(step);
        }
        suite.testCases.push_back(testCase);
        node.project->testSuites.push_back(suite);
    }));
    // Both parents have to be expanded, or the steps have no rows whose rectangles could be asked
    // for.
    workspace->toggle("suite", true);
    workspace->toggle("case", true);
    ProjectTreeView& rows = window->tree().view();
    const auto centre = [&](const char* id) {
        return rows.visualRect(window->tree().treeModel().index(window->tree().treeModel().rowOf(id))).center();
    };
    const QPoint from = centre("s1");
    // A drop on the lower half means "behind this row". Taking s1 out of s1, s2, s3 and putting it
    // behind s3 gives s2, s3, s1; a drop on the upper half would mean a place before s3.
    const QPoint to = centre("s3") + QPoint(0, 6);  // the lower half of s3
    QTest::mousePress(rows.viewport(), Qt::LeftButton, {}, from);
    // A move changes no button, so the first button argument is NoButton, while the second says
    // that the left one is still held. Without that state the view would see a hover and not a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), rows.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows.viewport(), &move);
    QTest::mouseRelease(rows.viewport(), Qt::LeftButton, {}, to);
    std::vector<std::string> order;
    for (const auto& step : workspace->entries()[0]->project.testSuites[0].testCases[0].steps) order.push_back(step.id);
    EXPECT_EQ(order, (std::vector<std::string>{"s2", "s3", "s1"}));
    EXPECT_NE(workspace->selectedId(), "s1");  // the drag did not click
}

TEST_F(MainWindowTest, modEnterSendsTheSelectedRequestAndTheRowShowsItsState) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    fileDialogs.answer(writeProject().toStdString());
    window->openProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(workspace->entries().size()) == 1; }, 5000));
    ASSERT_TRUE(workspace->edit("r-getCustomer", [&server](const model::EditableNode& node) {
        // The status is read as Running right after the key press, so the answer must not come
        // back before that; the delaying path leaves room for it.
        node.request->endpoint = server.url("/delay/300");
    }));
    workspace->toggle("if", true);
    workspace->toggle("op-getCustomer", true);
    workspace->select("r-getCustomer");
    // Qt delivers window shortcuts only to an active window, so the test waits for activation
    // before it sends the key.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    ProjectTreeModel& rows = window->tree().treeModel();
    const auto status = [&] {
        // The role stores the status plus one, so one is taken off here. A row without a value
        // reads as 0 and gives -1. The row is looked up on each call, because its position may
        // change between polls.
        return rows.index(rows.rowOf("r-getCustomer")).data(ProjectTreeModel::StatusRole).toInt() - 1;
    };
    // Checked without waiting: the row has to show the running state as soon as the key press
    // returns.
    EXPECT_EQ(status(), static_cast<int>(model::NodeStatus::Running));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == static_cast<int>(model::NodeStatus::Ok); }, 10000));
    EXPECT_EQ(workspace->response("r-getCustomer")->response->status, 200);
}

TEST_F(MainWindowTest, closingWithUnsavedChangesAsksFirst) {
    window->newProject();
    dialogs.answer("cancel");
    window->close();
    // The question comes up asynchronously, so the test waits until it has been recorded before it
    // checks that the window is still there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(dialogs.asked.size()) == 1; }, 5000));
    EXPECT_TRUE(window->isVisible());

    dialogs.answer("dontSave");
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    // Each close must ask exactly once: "cancel" was the first question, "dontSave" the second.
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].buttons.size(), 3u);
}


// The texts of the context menu the tree opens for a node, enabled ones and disabled ones apart.
struct MenuTexts {
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
};

MenuTexts contextMenuOf(ProjectTree& tree, const std::string& nodeId) {
    // Emits the tree's signal directly instead of simulating a right click. The handler has to
    // open the menu without blocking, since the popup is read right after the emit returns.
    Q_EMIT tree.contextMenuRequested(nodeId, QPoint(10, 10));
    MenuTexts texts;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // If no menu opened, both lists stay empty and the caller's comparison fails.
    if (!menu) return texts;
    for (QAction* action : menu->actions()) {
        // Qt shows the shortcut after a tab in an action's text, so only the part before it is
        // kept: "Remove\tDel" would become "Remove".
        if (action->isSeparator()) continue;
        (action->isEnabled() ? texts.enabled : texts.disabled)
            .push_back(action->text().section(QLatin1Char('\t'), 0, 0).toStdString());
    }
    // Closed before returning, so that the next call does not find this menu as the active popup.
    menu->close();
    return texts;
}

TEST_F(MainWindowTest, contextMenusOfferWhatEachKindCanDo) {
    window->newProject();
    const std::string projectId = workspace->entries()[0]->project.id;
    ASSERT_TRUE(workspace->edit(projectId, [](const model::EditableNode& node) {
        model::RestService service;
        service.id = "rs";
        service.name = "Catalog";
        service.endpoints = {"https://api.example.com"};
        node.project->restServices.push_back(service);
        model::TestSuite suite;
        suite.id = "suite";
        suite.name = "Suite";
        model::TestCase testCase;
        testCase.id = "case";
        testCase.name = "Case";
        suite.testCases.push_back(testCase);
        node.project->testSuites.push_back(suite);
    }));
    // The lists are compared exactly, order included. An added, moved or renamed menu entry
    // therefore needs a change here, as does one that switches between enabled and disabled.
    const struct {
        std::string nodeId;
        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
    } cases[] = {
        {projectId,
         {"Rename", "New REST request …", "Import WSDL / OpenAPI …", "New mock service", "New project",
          "New collection …"},
         {"New test suite"}},
        {"rs",
         {"Rename", "New REST request …", "Create mock service from the REST service", "Remove", "New project",
          "New collection …"},
         {}},
        {"case",
         // Without a tests store (this window has none) the case offers no step or load-test entries.
         {"Rename", "Add to collection …", "Remove", "New project", "New collection …"},
         {}},
    };
    for (const auto& expected : cases) {
        // Names the node in the failure message, since the same two checks run for each case.
        SCOPED_TRACE(expected.nodeId);
        const MenuTexts texts = contextMenuOf(window->tree(), expected.nodeId);
        EXPECT_EQ(texts.enabled, expected.enabled);
        EXPECT_EQ(texts.disabled, expected.disabled);
    }

    // The service's entry starts the new request from its first endpoint.
    Q_EMIT window->tree().contextMenuRequested("rs", QPoint(10, 10));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("New REST request …")) action->trigger();
    }
    menu->close();
    // Lets pending events run, so that a dialog opened after the menu has closed exists before it
    // is looked up.
    QTest::qWait(10);
    auto* dialog = window->findChild<RestNewDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("address"))->text(),
              QStringLiteral("https://api.example.com"));
    dialog->close();
}

TEST_F(MainWindowTest, aCrumbOpensTheNavigationMenuAndADoubleClickSelectsIt) {
    // Given a path, openProject needs no file chooser, so no answer is queued here.
    window->openProject(writeProject().toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(workspace->entries().size()) == 1; }, 5000));
    workspace->select("r-getCustomer");
    // Lets the crumbs for the new selection be built before they are searched.
    QApplication::processEvents();
    // The crumbs are rebuilt as the window changes: look the button up each time.
    const auto crumbOf = [&](const QString& node) -> QToolButton* {
        for (auto* button : window->findChildren<QToolButton*>()) {
            // Buttons without this property return an empty string, so only a crumb can match a
            // node id.
            if (button->property("crumbNode").toString() == node) return button;
        }
        return nullptr;
    };
    QToolButton* operationCrumb = crumbOf(QStringLiteral("op-getCustomer"));
    ASSERT_NE(operationCrumb, nullptr);
    QTest::mouseClick(operationCrumb, Qt::LeftButton);
    NavColumn* column = window->findChild<NavColumn*>();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(column->listedId(), "op-getCustomer");
    // Sent to the window and not to the column: Escape must close the menu from there as well.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(column->isVisible());

    // The double click itself: selecting rebuilds the crumbs, so the clicked one is gone before
    // the button's release that QTest::mouseDClick would still send to it.
    operationCrumb = crumbOf(QStringLiteral("op-getCustomer"));
    ASSERT_NE(operationCrumb, nullptr);
    const QPointF centre = QRectF(operationCrumb->rect()).center();
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, operationCrumb->mapToGlobal(centre), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    // The crumb may be deleted while this event is handled, so operationCrumb must not be used
    // after this call.
    QApplication::sendEvent(operationCrumb, &doubleClick);
    QApplication::processEvents();
    // The selection moves from the request up to its operation and stays there, although the
    // operation has a single request.
    EXPECT_EQ(workspace->selectedId(), "op-getCustomer");
}


TEST_F(MainWindowTest, savesANewProjectThroughTheFileMenuAndTheTitleDropsTheMark) {
    window->newProject();
    const std::string projectId = workspace->entries()[0]->project.id;
    EXPECT_TRUE(window->titleText().contains(QStringLiteral("\u2022")));
    const QString path = directory.filePath(QStringLiteral("saved.quillmar.yaml"));
    // A new project has no path yet, so saving asks for one; the answer has to be ready before the
    // action is triggered.
    fileDialogs.answer(path.toStdString());
    QAction* save = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        // The action is found by its shortcut and not by its text, so the lookup does not depend
        // on the language or the wording of the menu.
        if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+S"))) save = action;
    }
    ASSERT_NE(save, nullptr);
    save->trigger();
    // The path and the file are checked only after the dirty flag has cleared, because saving may
    // finish after trigger() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->entry(projectId)->dirty; }, 5000));
    EXPECT_EQ(workspace->entry(projectId)->path, path.toStdString());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(window->titleText().contains(QStringLiteral("\u2022")));
}

}  // namespace
}  // namespace quillmar::ui
