/*
 * Drives the main window, the workspace and the tests store against a loopback HTTP server,
 * following requests as they become test steps, run and show their results. Actions in the views
 * change the project held by the workspace; runs go through the tests store, and the results are
 * read back both from it and from the widgets. Runs are asynchronous, so the tests start one, wait
 * until the store is idle and then look. The selection decides which view is shown, hence the
 * pairs of select and processEvents. A last, optional part saves pictures of the views.
 */
#include "ui/shell/MainWindow.h"
#include "UiTestSupport.h"

#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "ui/common/Theme.h"
#include "ui/editor/Scintilla.h"
#include "ui/request/RequestView.h"
#include "ui/request/ResponseView.h"
#include "ui/rest/RestRequestView.h"
#include "ui/shell/ProjectTreeModel.h"
#include "ui/shell/ProjectTree.h"
#include "ui/tests/AssertionsPanel.h"
#include "ui/tests/RequestPicker.h"
#include "ui/tests/TestCaseView.h"
#include "ui/tests/TestNodeView.h"
#include "ui/tests/TestStepView.h"
#include "ui/tests/TestSuiteView.h"
#include "ui/tests/TransferEditor.h"
#include "testing/ScriptRunner.h"
#include "testing/TestsStore.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace quillmar::ui {
namespace {


// Pong sits in the default namespace urn:ping, so a bare //Pong would not match it in XPath. The
// tests use local-name() or declare a prefix instead. Its text "hello" is what the expected values
// are compared with.
const char* const kSoapAnswer =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<Pong xmlns=\"urn:ping\">hello</Pong></soap:Body></soap:Envelope>";

// The window on the real stores with the tests store, a project with one SOAP interface whose
// requests answer from the loopback server: "Ping" a SOAP envelope, "Session" JSON, "Echo" what
// was sent.
class TestViewsTest : public ::testing::Test {
protected:
    // Order matters: the tests store needs the workspace, the window needs the tests store in its
    // services, and the project is filled before the window is built on it.
    void SetUp() override {
        // Made on the first SetUp, when the application object that widgets need exists, and not
        // deleted afterwards. So one editor stays alive for the rest of the process, however many
        // windows the tests destroy.
        [[maybe_unused]] static QsciScintilla* const lastEditor = new QsciScintilla();
        ASSERT_TRUE(server.running());
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        tests = std::make_unique<testing::TestsStore>(
            *stores.workspace, testing::standardRunDeps(*stores.bridge, stores.soap.get(), &scripts));
        WindowServices services = stores.services();
        // A plain pointer: the fixture keeps ownership, and the store has to live as long as the
        // window that uses it.
        services.tests = tests.get();
        projectId = stores.workspace->newProject();
        stores.workspace->edit(projectId, [this](const model::EditableNode& node) {
            model::Interface iface;
            iface.id = "if-ping";
            iface.name = "PingSoap";
            iface.bindingName = "PingSoap";
            iface.endpoints = {server.url("/echo")};
            model::Operation operation;
            operation.id = "op-ping";
            operation.name = "Ping";
            // The endpoint alone decides what a request gets back, so the three requests differ in
            // their URL and not in any server setup.
            const auto request = [](std::string id, std::string name, std::string endpoint, std::string body) {
                model::SoapRequest r;
                r.id = std::move(id);
                r.name = std::move(name);
                r.endpoint = std::move(endpoint);
                r.body = std::move(body);
                return r;
            };
            operation.requests.push_back(request("req-ping", "Ping", bodyUrl(kSoapAnswer, "text/xml"),
                                                 "<Envelope><Body><Ping/></Body></Envelope>"));
            operation.requests.push_back(request("req-session", "Session",
                                                 bodyUrl(R"({"session":{"id":"abc123"}})", "application/json"),
                                                 "<Envelope/>"));
            // The placeholder is filled in at run time from the case property "sid". With the
            // value abc123 the body goes out containing <Sid>abc123</Sid>, which the transfer test
            // looks for.
            operation.requests.push_back(request("req-echo", "Echo", server.url("/echo"),
                                                 "<Envelope><Body><Sid>${#TestCase#sid}</Sid></Body></Envelope>"));
            iface.operations.push_back(operation);
            node.project->interfaces.push_back(iface);
        });
        test::await(stores.workspace->expansionSnapshot(projectId));
        window = std::make_unique<MainWindow>(services);
        window->resize(1320, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Keyboard focus and Qt's shortcuts depend on the active window, and the tests type into
        // fields and press Ctrl+Return.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // The window goes while the stores it works on are still there, and before the language
        // changes, so none of its views is alive to see that change.
        window.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Packs the wanted answer into the URL itself. Hex keeps quotes, angle brackets and ampersands
    // out of the query: the body "hi" becomes /body?hex=6869&ct=text/xml. The content type goes in
    // unescaped, so it must not contain characters that would end the parameter, such as an
    // ampersand.
    std::string bodyUrl(const std::string& body, const std::string& type) const {
        return server.url("/body?hex=" + QByteArray::fromStdString(body).toHex().toStdString() + "&ct=" + type);
    }
    // Looks the project up anew on each call, so it reflects the edits made so far. The entry is
    // dereferenced unchecked: projectId must name a project that is in the workspace.
    const model::Project& project() const { return stores.workspace->entry(projectId)->project; }
    TestNodeView& testView() const { return *window->findChild<TestNodeView*>(); }
    template <typename T>
    T* child(QWidget* parent, const char* name) const {
        // Searches all descendants, visible or not. A missing widget is recorded with EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value; the
        // caller then gets null.
        T* found = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The shown one of the children of that name (rows that were rebuilt wait hidden for deletion).
    template <typename T>
    T* shown(QWidget* parent, const char* name) const {
        // A widget counts as visible in Qt only when its ancestors are too, so a row on a tab that
        // is not in front is not found. Bring its tab forward before calling this.
        for (T* found : parent->findChildren<T*>(QLatin1String(name))) {
            if (found->isVisible()) return found;
        }
        ADD_FAILURE() << "no shown " << name;
        return nullptr;
    }
    bool waitIdle() {
        // Lets a start that is still queued from a click or key take effect; without it the store
        // could look idle before the run began. The wait cannot tell a finished run from one that
        // did not start, so callers check a result or running() as well.
        QApplication::processEvents();
        return QTest::qWaitFor([this] { return !tests->running(); }, kTimeoutMs);
    }
    // Chooses an entry of the assertions panel's add choice by its label.
    static void addAssertion(AssertionsPanel& panel, const QString& label) {
        auto* add = panel.findChild<QComboBox*>(QStringLiteral("addAssertion"));
        ASSERT_NE(add, nullptr);
        const int index = add->findText(label);
        // findText gives -1 for an unknown label, and the entry at 0 is not accepted as an
        // assertion either.
        ASSERT_GT(index, 0) << label.toStdString();
        add->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand to act as the user's pick.
        Q_EMIT add->activated(index);
    }
    // Goes through real key events so that the field reacts as it does to a user. The old text is
    // selected and deleted first; otherwise "hello" would be added to "goodbye" instead of
    // replacing it. A null area ends this helper but not the test that called it.
    static void typeInto(QPlainTextEdit* area, const QString& text) {
        ASSERT_NE(area, nullptr);
        area->setFocus();
        area->selectAll();
        QTest::keyClick(area, Qt::Key_Delete);
        QTest::keyClicks(area, text);
    }

    // Members are destroyed in reverse order, so whatever is used must be declared above its user:
    // the tests store holds on to the workspace and the script runner, and the window to the tests
    // store.
    test::TestHttpServer server;
    test::UiStores stores;
    testing::ScriptRunner scripts;
    std::unique_ptr<testing::TestsStore> tests;
    std::unique_ptr<MainWindow> window;
    std::string projectId;
};

// The core job: a request becomes a step of a new case, gets a status and an XPath assertion, the
// case runs and fails on a wrong expected value, the value is fixed and the next run passes.
TEST_F(TestViewsTest, addAsStepAssertRunFixAndPass) {
    stores.workspace->select("req-ping");
    QApplication::processEvents();
    auto* requestView = window->findChild<RequestView*>();
    ASSERT_NE(requestView, nullptr);
    auto* addAsStep = child<QToolButton>(requestView, "addAsStep");
    ASSERT_TRUE(addAsStep->isVisible());
    QTest::mouseClick(addAsStep, Qt::LeftButton);
    auto* menu = requestView->findChild<QMenu*>(QStringLiteral("addAsStepMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* newSuite = nullptr;
    // The entry is found by its English label, which works because SetUp fixes the language.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("New test suite")) newSuite = action;
    }
    ASSERT_NE(newSuite, nullptr);
    newSuite->trigger();
    QApplication::processEvents();

    // One menu choice creates the suite, a case in it and the step, and the step ends up selected.
    ASSERT_EQ(project().testSuites.size(), 1u);
    const model::TestCase& testCase = project().testSuites[0].testCases.at(0);
    ASSERT_EQ(testCase.steps.size(), 1u);
    // Copies of the ids, so that the rest of the test does not depend on the reference above
    // surviving later edits of the project.
    const std::string stepId = testCase.steps[0].id;
    const std::string caseId = testCase.id;
    EXPECT_EQ(stores.workspace->selectedId(), stepId);
    ASSERT_FALSE(stores.dialogs.notices.empty());
    EXPECT_EQ(stores.dialogs.notices.back().text, "Added as step “Ping”");

    // The step shows in the request view in step mode with its assertions.
    RequestView* stepView = testView().requestView();
    ASSERT_NE(stepView, nullptr);
    ASSERT_TRUE(stepView->isVisible());
    EXPECT_TRUE(stepView->stepMode());
    EXPECT_EQ(child<QPushButton>(stepView, "send")->text(), QStringLiteral("Run"));
    EXPECT_FALSE(child<QToolButton>(stepView, "addAsStep")->isVisible());
    auto* panel = stepView->findChild<AssertionsPanel*>();
    ASSERT_NE(panel, nullptr);
    addAssertion(*panel, QStringLiteral("Valid HTTP Status"));
    addAssertion(*panel, QStringLiteral("XPath Match"));
    // The fields are typed into where the user sees them: on the request view's Assertions tab.
    auto* tabs = stepView->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(panel)) tabs->setCurrentIndex(i);
    }
    QApplication::processEvents();
    typeInto(shown<QPlainTextEdit>(panel, "assertionPath"), QStringLiteral("//*[local-name()='Pong']"));
    typeInto(shown<QPlainTextEdit>(panel, "assertionExpected"), QStringLiteral("goodbye"));
    {
        const auto& assertions = stores.workspace->node(stepId)->step->assertions;
        // A new SOAP step brings two assertions of its own. The two added here follow in the order
        // of adding: HTTP status at index 2 with "200" filled in, XPath at index 3.
        ASSERT_EQ(assertions.size(), 4u);
        EXPECT_EQ(assertions[2].type, model::AssertionType::HttpStatus);
        EXPECT_EQ(assertions[2].codes, "200");
        EXPECT_EQ(assertions[3].path, "//*[local-name()='Pong']");
        EXPECT_EQ(assertions[3].expected, "goodbye");
    }

    // Run the case from its view: the failing assertion fails the case.
    stores.workspace->select(caseId);
    QApplication::processEvents();
    TestCaseView* caseView = testView().caseView();
    ASSERT_NE(caseView, nullptr);
    auto* run = child<QPushButton>(caseView, "caseRun");
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(tests->caseResult(caseId), nullptr);
    // The XPath finds "hello" where "goodbye" is expected, and this one mismatch is enough to fail
    // the case although the request itself was answered.
    EXPECT_EQ(tests->caseResult(caseId)->status, testing::RunStatus::Failed);
    QTest::qWait(60);  // the gathered result update
    EXPECT_TRUE(child<QLabel>(caseView, "caseSummary")->text().contains(QStringLiteral("Failed")));
    EXPECT_TRUE(child<QListWidget>(caseView, "caseLog")->isVisible());

    // The step's assertions panel shows the failure message against the answer.
    stores.workspace->select(stepId);
    QApplication::processEvents();
    QString messages;
    // Labels of rows that were rebuilt may still be among the children, hidden until they are
    // deleted, so only the visible ones are gathered.
    for (QLabel* label : panel->findChildren<QLabel*>(QStringLiteral("assertionMessage"))) {
        if (label->isVisible()) messages += label->text() + QLatin1Char('\n');
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("Expected „goodbye“, got „hello“"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Status 200"))) << messages.toStdString();
    // Of the four assertions three hold and the XPath one does not, so the tab at index 4 counts
    // one failure and not the total.
    EXPECT_EQ(stepView->findChild<QTabWidget*>()->tabText(4), QStringLiteral("Assertions (1 ✕)"));

    // Fix the expected value (the XPath row is still open) and run the case again with Mod+Enter.
    typeInto(shown<QPlainTextEdit>(panel, "assertionExpected"), QStringLiteral("hello"));
    stores.workspace->select(caseId);
    QApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    // The run may be over before running() is polled for the first time. The second condition
    // covers that: the first run ended as Failed, so a Passed status can only come from this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tests->running(); }, 2000) || tests->caseResult(caseId)->status == testing::RunStatus::Passed);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(tests->caseResult(caseId)->status, testing::RunStatus::Passed);
    QTest::qWait(60);
    EXPECT_TRUE(child<QLabel>(caseView, "caseSummary")->text().contains(QStringLiteral("Passed")));

    // The tree shows the case's mark.
    auto& treeModel = window->tree().treeModel();
    const int row = treeModel.rowOf(caseId);
    // rowOf gives a negative number when the node has no row in the list at the moment, as can
    // happen below a closed parent; the mark is then not looked at.
    if (row >= 0) {
        // The role holds the status number plus one. An empty variant reads as 0 through toInt, so
        // a row without a mark stays distinct from a status numbered 0.
        EXPECT_EQ(treeModel.data(treeModel.index(row), ProjectTreeModel::StatusRole).toInt(),
                  static_cast<int>(model::NodeStatus::Ok) + 1);
    }
}

// A REST request becomes a step from the REST view; the REST view shows the step in step mode, where
// its method, assertions and run belong to the step.
TEST_F(TestViewsTest, restRequestBecomesAStepShownByTheRestViewInStepMode) {
    stores.workspace->edit(projectId, [this](const model::EditableNode& node) {
        // Built from the inside out, because push_back stores a copy: a request changed after it
        // was added to the method would not change in the project.
        model::RestRequest request;
        request.id = "rest-req";
        request.name = "Request 1";
        request.endpoint = server.url("");
        // Together with the path /body these two query parameters form the same kind of URL as
        // bodyUrl: the hex text is the answer's body and ct its content type.
        request.params = {{"hex", QByteArray(R"({"ok":true})").toHex().toStdString(), model::ParamStyle::Query, false},
                          {"ct", "application/json", model::ParamStyle::Query, false}};
        model::RestMethod method;
        method.id = "rest-get";
        method.name = "GET";
        method.requests.push_back(request);
        model::RestResource resource;
        resource.id = "rest-body";
        resource.name = "Body";
        resource.path = "/body";
        resource.methods.push_back(method);
        model::RestService service;
        service.id = "rest-svc";
        service.name = "Answers";
        service.endpoints = {server.url("")};
        service.resources.push_back(resource);
        node.project->restServices.push_back(service);
    });
    stores.workspace->select("rest-req");
    QApplication::processEvents();
    auto* restView = window->findChild<RestRequestView*>();
    ASSERT_NE(restView, nullptr);
    ASSERT_TRUE(restView->isVisible());
    auto* addAsStep = child<QToolButton>(restView, "addAsStep");
    ASSERT_TRUE(addAsStep->isVisible());
    QTest::mouseClick(addAsStep, Qt::LeftButton);
    auto* menu = restView->findChild<QMenu*>(QStringLiteral("addAsStepMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    // Relies on the entry for a new suite being the last in the menu.
    menu->actions().last()->trigger();  // "New test suite"
    QApplication::processEvents();

    ASSERT_EQ(project().testSuites.size(), 1u);
    const model::TestCase& testCase = project().testSuites[0].testCases.at(0);
    ASSERT_EQ(testCase.steps.size(), 1u);
    const model::TestStep& added = testCase.steps[0];
    const std::string stepId = added.id;
    EXPECT_EQ(added.type, model::StepType::RestRequest);
    // The step's name joins the method and the resource, not the name of the request, which is
    // "Request 1".
    EXPECT_EQ(added.name, "GET Body");
    EXPECT_EQ(stores.workspace->selectedId(), stepId);
    EXPECT_EQ(stores.dialogs.notices.back().text, "Added as step “GET Body”");

    RestRequestView* stepView = testView().restRequestView();
    ASSERT_NE(stepView, nullptr);
    ASSERT_TRUE(stepView->isVisible());
    EXPECT_TRUE(stepView->stepMode());
    EXPECT_EQ(child<QPushButton>(stepView, "send")->text(), QStringLiteral("Run"));
    EXPECT_FALSE(child<QToolButton>(stepView, "addAsStep")->isVisible());
    EXPECT_FALSE(child<QToolButton>(stepView, "board")->isVisible());
    EXPECT_EQ(child<QLabel>(stepView, "path")->text(), QStringLiteral("/body"));
    EXPECT_EQ(child<QLineEdit>(stepView, "serviceName")->text(), QStringLiteral("Answers"));
    auto* tabs = child<QTabWidget>(stepView, "restTabs");
    EXPECT_TRUE(tabs->isTabVisible(RestRequestView::kAssertionsTab));
    // A new REST step starts with a single assertion, unlike the two of a SOAP step.
    EXPECT_EQ(tabs->tabText(RestRequestView::kAssertionsTab), QStringLiteral("Assertions (1)"));

    // Edits go into the step's own request and method, not into the REST request it came from.
    auto* timeout = child<QSpinBox>(stepView, "timeout");
    // setValue emits valueChanged like an edit by the user, so unlike the combo box below it needs
    // no extra signal.
    timeout->setValue(1234);
    EXPECT_EQ(std::get<model::RestRequest>(stores.workspace->node(stepId)->step->request).timeoutMs, 1234);
    // The source request still has its 60000, which shows that the step works on a copy.
    EXPECT_EQ(stores.workspace->node("rest-req")->restRequest->timeoutMs, 60000);
    auto* method = child<QComboBox>(stepView, "method");
    const int post = method->findText(QStringLiteral("POST"));
    ASSERT_GE(post, 0);
    method->setCurrentIndex(post);
    Q_EMIT method->activated(post);
    EXPECT_EQ(stores.workspace->node(stepId)->step->method, model::HttpMethod::Post);
    EXPECT_TRUE(stores.workspace->node("rest-req").has_value());
    // Back to GET before the run, so that the step sends the method it was created with.
    const int get = method->findText(QStringLiteral("GET"));
    method->setCurrentIndex(get);
    Q_EMIT method->activated(get);

    // Mod+Enter runs the step; its answer and its assertion results show in the view.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    // Waits for a result to appear, which proves that the key press started a run. The pointer
    // that is examined is fetched again after the store is idle, when the result is final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tests->stepResult(stepId) != nullptr; }, 2000));
    ASSERT_TRUE(waitIdle());
    const testing::TestStepResult* result = tests->stepResult(stepId);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->status, testing::RunStatus::Passed);
    ASSERT_NE(result->exchange, nullptr);
    ASSERT_TRUE(result->exchange->response.has_value());
    EXPECT_EQ(result->exchange->response->body, R"({"ok":true})");
    QApplication::processEvents();
    EXPECT_EQ(tabs->tabText(RestRequestView::kAssertionsTab), QStringLiteral("Assertions (1)"));
    // The answer is formatted asynchronously, so the text is read after that has ended. The check
    // looks for the key alone, since formatting may change the white space around it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stepView->responseView().isFormatting(); }, kTimeoutMs));
    EXPECT_TRUE(stepView->responseView().currentText().find("\"ok\"") != std::string::npos);

    // The plain REST request keeps its own view: no step mode, add as step offered again.
    stores.workspace->select("rest-req");
    QApplication::processEvents();
    // Found by object name because two views of this type exist by now, the plain one and the one
    // inside the test view that shows steps; a search by type could return either.
    auto* plainView = window->findChild<RestRequestView*>(QStringLiteral("restRequestView"));
    ASSERT_NE(plainView, nullptr);
    EXPECT_FALSE(plainView->stepMode());
}

// A JSONPath of a JSON answer goes into a case property through a transfer step, and the next
// request step sends it.
TEST_F(TestViewsTest, transferCarriesJsonValueToTheNextStep) {
    // A new suite comes with its first case, which is why the case can be read right afterwards.
    const auto suiteId = tests->addSuite(projectId);
    ASSERT_TRUE(suiteId);
    const std::string caseId = project().testSuites[0].testCases[0].id;
    testing::TestsStore::StepOptions fromSession;
    fromSession.requestId = "req-session";
    // The steps run in the order they are added: the session answer has to exist before the
    // transfer reads it, and the property has to be set before the echo request is expanded.
    const auto sessionStep = tests->addStep(caseId, model::StepType::Request, fromSession);
    const auto transferStep = tests->addStep(caseId, model::StepType::Transfer);
    testing::TestsStore::StepOptions fromEcho;
    fromEcho.requestId = "req-echo";
    const auto echoStep = tests->addStep(caseId, model::StepType::Request, fromEcho);
    ASSERT_TRUE(sessionStep && transferStep && echoStep);

    // The JSON answer fails the SOAP assertions: the case must go on after it.
    stores.workspace->select(caseId);
    QApplication::processEvents();
    TestCaseView* caseView = testView().caseView();
    auto* abortBox = child<QCheckBox>(caseView, "caseAbortOnError");
    ASSERT_TRUE(abortBox->isChecked());
    // Aimed at the box near the left edge, since the middle of a wide check box may lie beyond its
    // text, where a click does not toggle it.
    QTest::mouseClick(abortBox, Qt::LeftButton, {}, QPoint(4, abortBox->height() / 2));
    EXPECT_FALSE(stores.workspace->node(caseId)->testCase->abortOnError);
    EXPECT_EQ(caseView->stepList().model()->rowCount(), 3);

    // One run gives the answers the transfer editor previews.
    QTest::mouseClick(child<QPushButton>(caseView, "caseRun"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());

    stores.workspace->select(*transferStep);
    QApplication::processEvents();
    TestStepView* stepView = testView().stepView();
    ASSERT_NE(stepView, nullptr);
    auto* editor = stepView->findChild<TransferEditor*>();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(child<QPushButton>(editor, "addTransfer"), Qt::LeftButton);
    QApplication::processEvents();
    {
        // A new transfer is prefilled: it reads the response of the request step before it and
        // writes to the case's properties. Only the path and the property name are left to type.
        const auto& transfers = stores.workspace->node(*transferStep)->step->transfers;
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0].source.step, "Session");
        EXPECT_EQ(transfers[0].source.property, "Response");
        EXPECT_EQ(transfers[0].target.step, "#TestCase#");
    }
    typeInto(shown<QPlainTextEdit>(editor, "sourcePath"), QStringLiteral("$.session.id"));
    auto* targetProperty = shown<QLineEdit>(editor, "targetProperty");
    // Typed without clearing, as the property name of a new transfer is empty.
    targetProperty->setFocus();
    QTest::keyClicks(targetProperty, QStringLiteral("sid"));
    QApplication::processEvents();
    // The preview applies the path to the answer of the earlier run: $.session.id in
    // {"session":{"id":"abc123"}} gives abc123. Without that run there would be no answer to read
    // from.
    EXPECT_EQ(shown<QLabel>(editor, "sourcePreview")->text(), QStringLiteral("abc123"));
    EXPECT_EQ(stores.workspace->node(*transferStep)->step->transfers[0].target.property, "sid");

    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);  // runs the transfer step
    ASSERT_TRUE(waitIdle());
    stores.workspace->select(caseId);
    QApplication::processEvents();
    // The whole case runs again, this time with the transfer defined: the session answer gives
    // abc123, the transfer stores it as "sid", and the echo step puts it into its body.
    QTest::mouseClick(child<QPushButton>(caseView, "caseRun"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    const testing::TestStepResult* echo = tests->stepResult(*echoStep);
    ASSERT_NE(echo, nullptr);
    ASSERT_NE(echo->exchange, nullptr);
    ASSERT_TRUE(echo->exchange->sent.has_value());
    // Checks the request as sent and not the answer, so it proves the expansion itself.
    EXPECT_NE(echo->exchange->sent->body.find("<Sid>abc123</Sid>"), std::string::npos) << echo->exchange->sent->body;
    EXPECT_EQ(tests->stepResult(*transferStep)->status, testing::RunStatus::Passed);
}

// A script step that fails shows its message and its log.
TEST_F(TestViewsTest, failingScriptStepShowsMessageAndLog) {
    ASSERT_TRUE(tests->addSuite(projectId));
    const std::string caseId = project().testSuites[0].testCases[0].id;
    const auto scriptStep = tests->addStep(caseId, model::StepType::Script);
    ASSERT_TRUE(scriptStep);
    stores.workspace->edit(*scriptStep, [](const model::EditableNode& node) {
        // Logs before it fails, so that both the log line and the message have something to show:
        // 1 + 1 === 3 is false, and assert then throws with "Total mismatch".
        node.step->script = "log.info('checking total');\nassert(1 + 1 === 3, 'Total mismatch');\n";
    });
    stores.workspace->select(*scriptStep);
    QApplication::processEvents();
    TestStepView* stepView = testView().stepView();
    ASSERT_NE(stepView, nullptr);
    ASSERT_TRUE(stepView->isVisible());
    EXPECT_TRUE(child<QWidget>(stepView, "scriptEditor")->isVisible());
    QTest::mouseClick(child<QPushButton>(stepView, "stepRun"), Qt::LeftButton);
    // A short script can be over before running() is polled, so an existing result counts as a
    // start too. The step had no result before the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tests->running(); }, 2000) || tests->stepResult(*scriptStep));
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(tests->stepResult(*scriptStep), nullptr);
    EXPECT_EQ(tests->stepResult(*scriptStep)->status, testing::RunStatus::Failed);
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(stepView, "stepResult")->text(), QStringLiteral("Total mismatch"));
    EXPECT_TRUE(child<QLabel>(stepView, "scriptLog")->text().contains(QStringLiteral("checking total")));
}

// The tree's hover buttons of test rows: new suite on the project, new case on suites, duplicate
// on cases and steps, run (cancel while that node runs, disabled while another one runs).
TEST_F(TestViewsTest, treeRowButtonsRunCancelAndAddTestNodes) {
    ProjectTree& tree = window->tree();
    // Marks a disabled button with " (off)". The comparison is exact, so finding "testRun" means
    // that the button is there and enabled.
    const auto names = [&tree](const std::string& id) {
        std::vector<std::string> list;
        for (const auto& action : tree.rowActions(id)) list.push_back(action.name + (action.enabled ? "" : " (off)"));
        return list;
    };
    // Opens the project, its suites and their cases first, because a node below a closed parent
    // has no row. A button is addressed by its position in rowActions, and the view's signal is
    // emitted directly. That also lets a test send a click for a disabled button, which the tree
    // must then ignore.
    const auto click = [&](const std::string& id, const std::string& name) {
        stores.workspace->toggle(projectId, true);
        for (const model::TestSuite& suite : project().testSuites) {
            stores.workspace->toggle(suite.id, true);
            for (const model::TestCase& testCase : suite.testCases) stores.workspace->toggle(testCase.id, true);
        }
        const int row = tree.treeModel().rowOf(id);
        // Inside a lambda an ASSERT leaves the lambda and not the test, so after a failed click
        // the test carries on.
        ASSERT_GE(row, 0) << id;
        const auto actions = tree.rowActions(id);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].name == name) {
                Q_EMIT tree.view().actionClicked(tree.treeModel().index(row), static_cast<int>(i));
                return;
            }
        }
        FAIL() << "no row button " << name << " on " << id;
    };
    const auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };

    click(projectId, "testNewSuite");
    ASSERT_EQ(project().testSuites.size(), 1u);
    const std::string suiteId = project().testSuites[0].id;
    click(suiteId, "testNewCase");
    // Two cases: the one the suite was created with and the one just added.
    ASSERT_EQ(project().testSuites[0].testCases.size(), 2u);
    const std::string caseId = project().testSuites[0].testCases[0].id;
    testing::TestsStore::StepOptions fromPing;
    fromPing.requestId = "req-ping";
    const auto pingStep = tests->addStep(caseId, model::StepType::Request, fromPing);
    const auto delayStep = tests->addStep(caseId, model::StepType::Delay);
    ASSERT_TRUE(pingStep && delayStep);
    // Five seconds keep the case running long enough to look at the buttons and to cancel it; with
    // a short delay it could end before the checks.
    stores.workspace->edit(*delayStep, [](const model::EditableNode& node) { node.step->delayMs = 5000; });
    click(*pingStep, "testDuplicate");
    // The ping step, its copy and the delay.
    EXPECT_EQ(project().testSuites[0].testCases[0].steps.size(), 3u);
    EXPECT_TRUE(contains(names(caseId), "testRun"));
    EXPECT_TRUE(contains(names(caseId), "testDuplicate"));
    EXPECT_TRUE(contains(names(suiteId), "testRun"));

    // Run the case from its row: its row offers cancel, the others a disabled run.
    click(caseId, "testRun");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tests->running(); }, 2000));
    EXPECT_TRUE(contains(names(caseId), "testCancel"));
    EXPECT_TRUE(contains(names(suiteId), "testRun (off)"));
    EXPECT_TRUE(contains(names(*pingStep), "testRun (off)"));
    click(suiteId, "testRun");  // disabled: nothing starts
    // The active run is still that of the case, so the click on the suite's disabled button
    // neither started nor replaced anything.
    EXPECT_EQ(tests->active()->id, caseId);
    click(caseId, "testCancel");
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(tests->caseResult(caseId), nullptr);
    EXPECT_EQ(tests->caseResult(caseId)->status, testing::RunStatus::Cancelled);
    EXPECT_TRUE(contains(names(caseId), "testRun"));

    // The tree shows the status icons of test rows: the case's row carries the cancelled mark.
    const int row = tree.treeModel().rowOf(caseId);
    ASSERT_GE(row, 0);
    // Results reach the tree gathered and a little late, so the mark is read after a short wait.
    QTest::qWait(80);
    // A cancelled case carries the warning mark, not the one for an error. As in the run test
    // above, the role holds the status plus one.
    EXPECT_EQ(tree.treeModel().data(tree.treeModel().index(row), ProjectTreeModel::StatusRole).toInt(),
              static_cast<int>(model::NodeStatus::Warn) + 1);
}

// The context menu entries of test nodes add suites, cases and steps and duplicate.
TEST_F(TestViewsTest, contextMenuEntriesAddAndDuplicate) {
    ASSERT_TRUE(tests->addSuite(projectId));
    const std::string caseId = project().testSuites[0].testCases[0].id;
    const auto delay = tests->addStep(caseId, model::StepType::Delay);
    ASSERT_TRUE(delay);
    stores.workspace->select(caseId);
    QApplication::processEvents();
    TestCaseView* caseView = testView().caseView();
    // The button's name ends with the kind of step it adds. The new step goes behind the delay and
    // becomes the selected node.
    QTest::mouseClick(child<QPushButton>(caseView, "addStep:properties"), Qt::LeftButton);
    const auto& steps = stores.workspace->node(caseId)->testCase->steps;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].type, model::StepType::Properties);
    EXPECT_EQ(stores.workspace->selectedId(), steps[1].id);

    // A request picked in the picker becomes a request step.
    stores.workspace->select(caseId);
    QApplication::processEvents();
    RequestPicker* picker = caseView->openPicker();
    ASSERT_NE(picker, nullptr);
    // The project's three requests: Ping, Session and Echo.
    EXPECT_EQ(picker->shownCount(), 3);
    // "Session" does not contain "ping", yet it is the request left, so the search also covers the
    // names above a request, here PingSoap and its operation Ping. That word fits all three
    // requests, and "sess" narrows them to one.
    picker->setQuery(QStringLiteral("ping sess"));
    EXPECT_EQ(picker->shownCount(), 1);
    QTest::keyClick(picker->findChild<QLineEdit*>(QStringLiteral("pickerSearch")), Qt::Key_Return);
    ASSERT_EQ(stores.workspace->node(caseId)->testCase->steps.size(), 3u);
    EXPECT_EQ(stores.workspace->node(caseId)->testCase->steps[2].name, "Session");

    // Moving and duplicating through the store the menus call.
    EXPECT_TRUE(tests->moveStep(stores.workspace->node(caseId)->testCase->steps[2].id, -1));
    EXPECT_EQ(stores.workspace->node(caseId)->testCase->steps[1].name, "Session");

    // Dragging the first row below the last one moves it to the end.
    stores.workspace->select(caseId);
    QApplication::processEvents();
    QListView& list = caseView->stepList();
    QWidget* viewport = list.viewport();
    // Positions are taken before the drag, while the rows are in their old places. The pointer
    // stays a quarter of the width left of the middle during the whole drag.
    const QRect first = list.visualRect(list.model()->index(0, 0));
    const QRect last = list.visualRect(list.model()->index(2, 0));
    QTest::mousePress(viewport, Qt::LeftButton, {}, first.center() - QPoint(first.width() / 4, 0));
    // Subtracting a negative y moves down: in a row 400 wide with its centre at (200, 15) this is
    // (100, 27). Twelve pixels exceed Qt's default drag distance of ten, so the movement can count
    // as a drag before the pointer jumps to the last row.
    QTest::mouseMove(viewport, first.center() - QPoint(first.width() / 4, -12));
    // Six pixels below the middle of the last row, in its lower half, which means behind that row
    // and not in front of it.
    QTest::mouseMove(viewport, last.center() - QPoint(last.width() / 4, -6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, last.center() - QPoint(last.width() / 4, -6));
    {
        const auto& moved = stores.workspace->node(caseId)->testCase->steps;
        ASSERT_EQ(moved.size(), 3u);
        // Delay, Session, Properties has become Session, Properties, Delay: the dragged step is
        // last and the others keep their order.
        EXPECT_EQ(moved[0].name, "Session");
        EXPECT_EQ(moved[2].type, model::StepType::Delay);
    }

    EXPECT_TRUE(tests->duplicate(caseId));
    // The copy of the case lands in the same suite.
    EXPECT_EQ(project().testSuites[0].testCases.size(), 2u);
}

}  // namespace
}  // namespace quillmar::ui

namespace quillmar::ui {
namespace {

// Shows the widget and waits before grabbing, as results arrive gathered and a picture taken at
// once could miss them. The folder must exist already, because saving an image does not create it.
void saveSnapshot(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTest::qWait(80);  // gathered result updates
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Not a test: pictures of the case view after a mixed run, the assertions of a request step with a
// failure, the transfer editor with its preview and a script step with its log, in the light and
// the dark look, in English and German. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='TestViewSnapshots.*'
TEST(TestViewSnapshots, grabCaseStepAndPanels) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    // GTEST_SKIP returns from the test, so a normal run changes neither the theme nor the disk.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    // This test has no fixture and therefore keeps its own lasting editor, for the same reason as
    // SetUp above.
    [[maybe_unused]] static QsciScintilla* const lastEditor = new QsciScintilla();
    // Kept to undo the changes of look below, since the palette belongs to the whole application
    // and other tests run in the same process.
    const QPalette saved = QApplication::palette();
    auto& catalogue = model::MessageCatalogue::instance();
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    testing::ScriptRunner scripts;
    const auto bodyUrl = [&server](const std::string& body, const std::string& type) {
        return server.url("/body?hex=" + QByteArray::fromStdString(body).toHex().toStdString() + "&ct=" + type);
    };

    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            // Gives every round its own file names: the dark look in German ends in "-dark-de", so
            // the case view is saved as test-case-dark-de.png.
            const QString suffix = QStringLiteral("-%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            // New stores in each of the four rounds, so that projects and results do not carry
            // over. The views are declared further down in the same block and are therefore
            // destroyed before the stores they use.
            test::UiStores stores;
            testing::TestsStore tests(*stores.workspace,
                                      testing::standardRunDeps(*stores.bridge, stores.soap.get(), &scripts));
            WindowServices services = stores.services();
            services.tests = &tests;
            const std::string projectId = stores.workspace->newProject();
            stores.workspace->edit(projectId, [&](const model::EditableNode& node) {
                model::Interface iface;
                iface.id = "if-shop";
                iface.name = "ShopSoapBinding";
                model::Operation operation;
                operation.id = "op-order";
                operation.name = "getOrder";
                model::SoapRequest order;
                order.id = "req-order";
                order.name = "Get order";
                order.endpoint = bodyUrl(kSoapAnswer, "text/xml");
                order.body = "<Envelope><Body><GetOrder/></Body></Envelope>";
                // Starts as a copy of the order request and then gets its own id, name and
                // endpoint. The id has to differ, because steps are added by request id.
                model::SoapRequest session = order;
                session.id = "req-session";
                session.name = "Login";
                session.endpoint = bodyUrl(R"({"session":{"id":"abc123","user":"ada"}})", "application/json");
                operation.requests = {order, session};
                iface.operations.push_back(operation);
                node.project->interfaces.push_back(iface);
            });
            test::await(stores.workspace->expansionSnapshot(projectId));
            ASSERT_TRUE(tests.addSuite(projectId));
            const std::string caseId = stores.workspace->entry(projectId)->project.testSuites[0].testCases[0].id;
            stores.workspace->edit(caseId, [](const model::EditableNode& node) {
                // The order step fails on purpose; with abortOnError on, the delay and the script
                // behind it would not run and the picture would show less.
                node.testCase->abortOnError = false;
                node.testCase->properties = {{"sid", ""}};
            });
            testing::TestsStore::StepOptions login;
            login.requestId = "req-session";
            const auto loginStep = tests.addStep(caseId, model::StepType::Request, login);
            const auto transferStep = tests.addStep(caseId, model::StepType::Transfer);
            testing::TestsStore::StepOptions order;
            order.requestId = "req-order";
            const auto orderStep = tests.addStep(caseId, model::StepType::Request, order);
            const auto delayStep = tests.addStep(caseId, model::StepType::Delay);
            const auto scriptStep = tests.addStep(caseId, model::StepType::Script);
            ASSERT_TRUE(loginStep && transferStep && orderStep && delayStep && scriptStep);
            // The login answer is JSON, which the SOAP assertions of a new step would reject.
            // Without them the step passes and the run is mixed.
            stores.workspace->edit(*loginStep, [](const model::EditableNode& node) { node.step->assertions.clear(); });
            stores.workspace->edit(*transferStep, [](const model::EditableNode& node) {
                model::Transfer transfer;
                transfer.name = "Session id";
                // The three values are step, property and path: the session id is read from
                // Login's answer and written to the case property "sid", which starts empty and
                // which the script checks later.
                transfer.source = {"Login", "Response", "$.session.id"};
                transfer.target = {"#TestCase#", "sid", ""};
                transfer.setNullOnMissingSource = true;
                node.step->transfers = {transfer};
            });
            stores.workspace->edit(*orderStep, [](const model::EditableNode& node) {
                model::Assertion xpath = testing::newAssertion(model::AssertionType::Xpath);
                // Declares a prefix for the namespace of the answer, as //Pong alone would find
                // nothing. The value found is "hello", so expecting "shipped" gives the failure
                // the picture is meant to show.
                xpath.path = "declare namespace s='urn:ping';\n//s:Pong";
                xpath.expected = "shipped";
                node.step->assertions.push_back(xpath);
                node.step->assertions.push_back(testing::newAssertion(model::AssertionType::HttpStatus));
            });
            stores.workspace->edit(*delayStep, [](const model::EditableNode& node) { node.step->delayMs = 20; });
            stores.workspace->edit(*scriptStep, [](const model::EditableNode& node) {
                // By now the transfer has set "sid" to abc123, so the assertion holds and the step
                // passes. The two log calls, one of them a warning, fill the log shown in the
                // picture.
                node.step->script = "const sid = context.expand('${#TestCase#sid}');\nlog.info('session', sid);\n"
                                    "log.warn('order total missing');\nassert(sid === 'abc123', 'wrong session');\n"
                                    "return sid;\n";
            });
            // The run is awaited before any view is built, so the views start out with finished
            // results.
            test::await(tests.runCase(caseId));

            TestCaseView caseView(services);
            caseView.resize(900, 980);
            caseView.showNode(caseId);
            saveSnapshot(caseView, folder, QStringLiteral("test-case") + suffix);

            RequestView stepView(services);
            stepView.resize(1100, 640);
            stepView.showStep(*orderStep);
            // Index 4 is the Assertions tab, as in the run test above. Row 2 is the failing XPath
            // assertion, which follows the two that a new SOAP step brings along.
            stepView.findChild<QTabWidget*>()->setCurrentIndex(4);
            stepView.findChild<AssertionsPanel*>()->openRow(2);
            saveSnapshot(stepView, folder, QStringLiteral("test-assertions") + suffix);

            TestStepView transferView(services);
            transferView.resize(900, 620);
            transferView.showNode(*transferStep);
            saveSnapshot(transferView, folder, QStringLiteral("test-transfer") + suffix);

            TestStepView scriptView(services);
            scriptView.resize(900, 700);
            scriptView.showNode(*scriptStep);
            saveSnapshot(scriptView, folder, QStringLiteral("test-script") + suffix);
        }
    }
    Theme::apply(*qApp, Theme::Mode::Light);
    // Comes after the theme is set back, so that the saved palette has the last word whatever the
    // theme applied.
    QApplication::setPalette(saved);
    catalogue.setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
