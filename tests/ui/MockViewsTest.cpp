/*
 * Runs mock services through the real main window and checks the widgets and the stores behind
 * them side by side. The fixture owns the stores and the window; the tests find widgets by object
 * name, drive them with clicks and keys, and read the result back from the workspace. The first
 * test is one long chain in which later steps rely on earlier ones: import, create, start, send,
 * edit, stop. The second needs no import and works on an empty mock service. Import, server and
 * exchange finish later, so the tests spin the event loop until a condition holds or kTimeoutMs
 * has passed.
 */
#include "ui/shell/MainWindow.h"
#include "UiTestSupport.h"

#include "support/UiStores.h"
#include "ui/common/UiText.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/Scintilla.h"
#include "ui/mock/MockLogPanel.h"
#include "ui/mock/MockOperationView.h"
#include "ui/mock/MockResponseView.h"
#include "ui/mock/MockServiceView.h"
#include "ui/project/ImportDialog.h"
#include "ui/project/InterfaceView.h"
#include "ui/shell/ProjectTree.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace quillmar::ui {
namespace {



// Mock services in the real window: created from a WSDL interface, started from the tree, called
// by the program's own SOAP send, seen in the log, and changed through the response editor.
class MockViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp here, before there is a window. TearDown still runs, and its reset
        // does nothing on the null pointer.
        if (!QFile::exists(helloWsdlPath()))
            GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
        // The language is set before the window is built, so that texts made during its
        // construction are English too.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window = std::make_unique<MainWindow>(stores.services());
        window->resize(1320, 840);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, so that it does not live through the language change. The
        // catalogue is one instance for the whole process, so German is set again for the tests
        // that follow.
        window.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Imports through the dialog as a user would, into a project made just before. The ASSERT
    // macros leave this helper and not the test, so the caller checks the interface count itself.
    void importHello() {
        window->newProject();
        window->importDefinition();
        // The dialog is deleted when it is done, and QPointer turns null at that moment. The wait
        // below uses this as its sign of completion; a raw pointer would dangle.
        QPointer<ImportDialog> dialog = window->findChild<ImportDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("location"));
        ASSERT_NE(location, nullptr);
        QTest::keyClicks(location, QUrl::fromLocalFile(helloWsdlPath()).toString());
        QTest::keyClick(location, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kTimeoutMs))
            << "the import did not finish";
    }

    // Looks the first project up anew on every call, so the result follows the changes made so
    // far. The index is not checked: a project must exist before the first call.
    const model::Project& project() const { return stores.workspace->entries()[0]->project; }

    // Clicks the tree row's hover button of that action.
    void clickRowAction(const std::string& nodeId, const std::string& action) {
        ProjectTree& tree = window->tree();
        // A mock service is a child of the project, so the project is opened first to give the
        // node a row in the tree.
        stores.workspace->toggle(project().id, true);
        const int row = tree.treeModel().rowOf(nodeId);
        ASSERT_GE(row, 0);
        const auto actions = tree.rowActions(nodeId);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].name == action) {
                // The signal carries the position of the action in the list from rowActions, so i
                // must be counted over that same list. Emitting it directly avoids having to hover
                // and hit the painted button.
                Q_EMIT tree.view().actionClicked(tree.treeModel().index(row), static_cast<int>(i));
                return;
            }
        }
        FAIL() << "no row action " << action;
    }

    // Sends the SOAP request to the address and waits for its exchange.
    const model::Exchange& sendTo(const std::string& requestId, const std::string& url) {
        // The request is pointed at the mock through a workspace edit, and the send then takes the
        // same path as in the program.
        stores.workspace->edit(requestId,
                               [&url](const model::EditableNode& node) { node.request->endpoint = url; });
        stores.workspace->send(requestId);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const model::Exchange* exchange = stores.workspace->response(requestId);
                return exchange && !exchange->running;
            },
            kTimeoutMs));
        // A reference to the exchange the workspace holds, not a copy. The test reads the first
        // one before it sends the same request again.
        return *stores.workspace->response(requestId);
    }

    // Declared before the window, so the stores are destroyed after it; the window is built on
    // their services.
    test::UiStores stores;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MockViewsTest, mockFromWsdlStartedFromTheTreeAnswersTheProgramsSendAndLogsIt) {
    importHello();
    ASSERT_EQ(project().interfaces.size(), 1u);
    const std::string interfaceId = project().interfaces[0].id;
    const std::string requestId = project().interfaces[0].operations.at(0).requests.at(0).id;

    // The interface view's button, enabled now, creates the mock and opens it.
    stores.workspace->select(interfaceId);
    // Lets the window react to the selection before its view is searched for.
    QApplication::processEvents();
    auto* interfaceView = window->findChild<InterfaceView*>();
    ASSERT_NE(interfaceView, nullptr);
    auto* create = interfaceView->findChild<QPushButton*>(QStringLiteral("mockFromWsdl"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project().mockServices.empty(); }, kTimeoutMs));
    // Copied on purpose: operation and sample below come from this copy and keep the first state,
    // although the response in the project is edited later.
    const model::MockService created = project().mockServices[0];
    const std::string mockId = created.id;
    EXPECT_EQ(created.name, project().interfaces[0].name + " Mock");
    ASSERT_EQ(created.operations.size(), 1u);
    const model::MockOperation& operation = created.operations[0];
    EXPECT_EQ(operation.name, "sayHello");
    EXPECT_EQ(operation.soapAction, "sayHello");
    const std::string sample = operation.responses.at(0).body;
    EXPECT_NE(sample.find("Envelope"), std::string::npos) << sample;
    EXPECT_NE(sample.find("greeting"), std::string::npos) << sample;
    // Creating the mock also selects it, which is why its view is visible without another select.
    EXPECT_EQ(stores.workspace->selectedId(), mockId);
    auto* serviceView = window->findChild<MockServiceView*>();
    ASSERT_NE(serviceView, nullptr);
    ASSERT_TRUE(serviceView->isVisible());
    auto* title = serviceView->findChild<QLineEdit*>(QStringLiteral("title"));
    EXPECT_EQ(title->text().toStdString(), created.name);

    // Any free port, then start from the tree: the row shows the running mark and the port.
    stores.workspace->edit(mockId, [](const model::EditableNode& node) { node.mock->port = 0; });
    clickRowAction(mockId, "mockStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stores.mocks->isRunning(mockId); }, kTimeoutMs));
    // The model still says port 0, so the real port can only come from the list of running mocks.
    const std::uint16_t port = stores.mocks->running().at(mockId);
    ProjectTreeModel& rows = window->tree().treeModel();
    const QModelIndex mockRow = rows.index(rows.rowOf(mockId));
    // The role holds the status value plus one. That leaves 0 for a row without a mark, as the
    // check after the stop expects.
    EXPECT_EQ(rows.data(mockRow, ProjectTreeModel::StatusRole).toInt(),
              static_cast<int>(model::NodeStatus::Live) + 1);
    // A mock bound to port 8080 would show ":8080".
    EXPECT_EQ(rows.data(mockRow, ProjectTreeModel::BadgeRole).toString(), QStringLiteral(":%1").arg(port));
    // The project's own row carries the mark too while a mock inside it runs.
    EXPECT_EQ(rows.data(rows.index(rows.rowOf(project().id)), ProjectTreeModel::StatusRole).toInt(),
              static_cast<int>(model::NodeStatus::Live) + 1);
    auto* portField = serviceView->findChild<QSpinBox*>(QStringLiteral("port"));
    ASSERT_NE(portField, nullptr);
    EXPECT_FALSE(portField->isEnabled()) << "locked while running";
    EXPECT_EQ(portField->value(), port) << "shows the port it is bound to";
    auto* url = serviceView->findChild<QLabel*>(QStringLiteral("url"));
    // The send names the loopback address as host, while the label is compared with the URL that
    // mockUrl builds without a given host.
    const std::string address = stores.mocks->mockUrl(*stores.workspace->node(mockId)->mock, "127.0.0.1");
    EXPECT_EQ(url->text().toStdString(), stores.mocks->mockUrl(*stores.workspace->node(mockId)->mock));

    // The program's own SOAP send gets the sample answer, and the log shows the request.
    const model::Exchange& first = sendTo(requestId, address);
    ASSERT_TRUE(first.response) << (first.error ? *first.error : "");
    EXPECT_EQ(first.response->status, 200);
    // The mock must send the stored body unchanged, character for character.
    EXPECT_EQ(first.response->body, sample);
    MockLogPanel& log = serviceView->logPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.rows().topLevelItemCount() == 1; }, kTimeoutMs));
    QTreeWidgetItem* entry = log.rows().topLevelItem(0);
    // Column 1 holds the method, 3 the status and 4 the name of the response that answered.
    EXPECT_EQ(entry->text(1), QStringLiteral("POST"));
    EXPECT_EQ(entry->text(3), QStringLiteral("200"));
    EXPECT_EQ(entry->text(4), QStringLiteral("Response 1"));
    auto* text = log.findChild<QPlainTextEdit*>(QStringLiteral("logText"));
    EXPECT_TRUE(text->toPlainText().startsWith(QString::fromStdString("POST " + created.path + "\n")))
        << text->toPlainText().toStdString();
    // Both tabs share one text widget: index 0 shows the request and index 1 the answer, so the
    // pointer stays in use after the switch.
    log.findChild<QTabBar*>(QStringLiteral("logTabs"))->setCurrentIndex(1);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("HTTP 200\n")))
        << text->toPlainText().toStdString();

    // Editing the response in its view changes the next answer.
    const std::string responseId = operation.responses.at(0).id;
    stores.workspace->select(responseId);
    QApplication::processEvents();
    auto* responseView = window->findChild<MockResponseView*>();
    ASSERT_NE(responseView, nullptr);
    ASSERT_TRUE(responseView->isVisible());
    const std::string changed =
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
        "<greeting>edited</greeting></soapenv:Body></soapenv:Envelope>";
    CodeEditor& body = responseView->bodyEditor();
    // Selecting all and replacing changes the whole body through the editor, so the text has to
    // travel from the widget to the model.
    body.scintilla().selectAll();
    body.scintilla().replaceSelectedText(QString::fromStdString(changed));
    auto* status = responseView->findChild<QWidget*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    status->setFocus();
    // Ctrl+A selects the old number, so the typed digits replace it. Without it they would be
    // added to the 200 that is already there.
    QTest::keyClick(status, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(status, QStringLiteral("202"));
    // The mock is not restarted in between: a running service must answer with the edited
    // response.
    const model::Exchange& second = sendTo(requestId, address);
    ASSERT_TRUE(second.response) << (second.error ? *second.error : "");
    EXPECT_EQ(second.response->status, 202);
    EXPECT_EQ(second.response->body, changed);

    // Stop from the tree: the mark goes.
    clickRowAction(mockId, "mockStop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores.mocks->isRunning(mockId); }, kTimeoutMs));
    EXPECT_EQ(rows.data(rows.index(rows.rowOf(mockId)), ProjectTreeModel::StatusRole).toInt(), 0);
}

TEST_F(MockViewsTest, operationViewSwitchesDispatchAndFillsTheScriptTemplateOnce) {
    window->newProject();
    const std::string projectId = project().id;
    // An empty mock service comes with one operation and one response, and the operation is
    // selected rather than the service.
    const std::optional<std::string> mockId = stores.mocks->createEmpty(projectId);
    ASSERT_TRUE(mockId);
    const std::string operationId = project().mockServices[0].operations[0].id;
    ASSERT_EQ(stores.workspace->selectedId(), operationId);
    QApplication::processEvents();
    auto* view = window->findChild<MockOperationView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    auto* dispatch = view->findChild<QComboBox*>(QStringLiteral("dispatch"));
    ASSERT_NE(dispatch, nullptr);
    // Setting the index from code does not send activated, which Qt keeps for choices by the user,
    // so it is emitted by hand. The cast needs the entries in the order of the enum.
    const auto choose = [&](model::Dispatch style) {
        dispatch->setCurrentIndex(static_cast<int>(style));
        Q_EMIT dispatch->activated(static_cast<int>(style));
    };
    // Returns a copy of the operation as it is at the time of the call, so each check sees the
    // latest state.
    const auto current = [&] { return *stores.workspace->node(operationId)->mockOperation; };

    // The script is still empty here, so the first switch to Script fills in the template.
    choose(model::Dispatch::Script);
    EXPECT_EQ(current().dispatch, model::Dispatch::Script);
    EXPECT_EQ(current().script, model::text("mockOp.scriptTemplate"));
    stores.workspace->edit(
        operationId, [](const model::EditableNode& node) { node.mockOperation->script = "return 'x';"; });
    // Leaves Script and comes back while a script is present; the template must not overwrite it.
    choose(model::Dispatch::Rules);
    choose(model::Dispatch::Script);
    EXPECT_EQ(current().script, "return 'x';") << "the user's script stays";

    choose(model::Dispatch::Rules);
    auto* addRule = view->findChild<QPushButton*>(QStringLiteral("addRule"));
    ASSERT_NE(addRule, nullptr);
    // Two clicks, so that the numbering shows: the second rule is called "Rule 2". A new rule
    // reads the body and answers with the first response.
    QTest::mouseClick(addRule, Qt::LeftButton);
    QTest::mouseClick(addRule, Qt::LeftButton);
    ASSERT_EQ(current().rules.size(), 2u);
    EXPECT_EQ(current().rules[1].name, "Rule 2");
    EXPECT_EQ(current().rules[1].source, model::RuleSource::Body);
    EXPECT_EQ(current().rules[1].response, "Response 1");
    auto* hint = view->findChild<QLabel*>(QStringLiteral("dispatchHint"));
    EXPECT_EQ(hint->text(), ui::tr("mockOp.dispatch.rules.hint"));

    auto* path = view->findChild<QLineEdit*>(QStringLiteral("path"));
    path->setFocus();
    // The old path is selected so that typing replaces it. The model is read without Return or a
    // change of focus, so the view has to write the text while it is typed.
    path->selectAll();
    QTest::keyClicks(path, QStringLiteral("/orders/{id}"));
    EXPECT_EQ(current().path, "/orders/{id}");
}

}  // namespace
}  // namespace quillmar::ui
