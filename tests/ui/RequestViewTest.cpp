/*
 * Drives a RequestView through its child widgets and checks that the fields, the stored
 * model::SoapRequest and the response agree. The fixture builds a project with one interface,
 * operation and request on real stores; a test may first change the record and then calls open(),
 * which creates the view and shows the request. Edits are visible in the record right after the
 * key or click, while sending, loading a WSDL and checking long bodies finish later and are waited
 * for with the event loop running. Tests that send start a local HTTP server of their own.
 */
#include "ui/request/RequestView.h"

#include "model/Messages.h"
#include "rest/CurlExport.h"
#include "rest/CurlParse.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "ui/request/AuthEditor.h"
#include "ui/request/HeaderTable.h"
#include "ui/request/ResponseView.h"
#include "ui/editor/Scintilla.h"
#include "ui/common/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::ui {
namespace {

// The top-level domain "invalid" is reserved and never resolves, so a definition under this
// address can come only from the copy stored in the project. The same text is the key of that copy
// and the interface's definitionUrl.
const char* const kDefinitionUrl = "http://wsdl.invalid/ping.wsdl";

// A one-operation WSDL with its schema inline (Ping in, Pong out).
const char* const kWsdl =
    "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
    "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' "
    "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:tns='urn:s' targetNamespace='urn:s'>"
    "<types><xs:schema targetNamespace='urn:s' elementFormDefault='qualified'>"
    "<xs:element name='Ping'><xs:complexType><xs:sequence><xs:element name='text' type='xs:string'/>"
    "</xs:sequence></xs:complexType></xs:element><xs:element name='Pong' type='xs:int'/></xs:schema></types>"
    "<message name='In'><part name='p' element='tns:Ping'/></message>"
    "<message name='Out'><part name='p' element='tns:Pong'/></message>"
    "<portType name='P'><operation name='Ping'><input message='tns:In'/><output message='tns:Out'/>"
    "</operation></portType><binding name='PingSoap' type='tns:P'><soap:binding style='document'/>"
    "<operation name='Ping'><soap:operation soapAction='urn:ping'/><input><soap:body/></input>"
    "<output><soap:body/></output></operation></binding></definitions>";

// All on one line, so that formatting has something to change, and without prefixes, so that it is
// well-formed by itself.
const char* const kBody = "<Envelope><Body><Ping>hello</Ping></Body></Envelope>";

// The view on the real stores with a project made here: interface PingSoap with two endpoints and
// the stored WSDL, operation Ping, request "Request 1".
class RequestViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The editor keeps its documents until the process ends, and QScintilla releases a document
        // through an editor widget that still exists: one stays for the whole run.
        [[maybe_unused]] static QsciScintilla* const lastEditor = new QsciScintilla();
        // The catalogue outlives the test, so TearDown puts this language back.
        m_language = model::MessageCatalogue::instance().language();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        // New stores for each test, so that no settings, notices or responses carry over from the
        // one before.
        stores = std::make_unique<test::UiStores>();
        services.emplace(stores->services());
        projectId = stores->workspace->newProject();
        stores->workspace->edit(projectId, [this](const model::EditableNode& node) {
            model::Interface iface;
            iface.id = "if-ping";
            iface.name = "PingSoap";
            iface.bindingName = "PingSoap";
            iface.definitionUrl = kDefinitionUrl;
            // Two endpoints fill the choices of the endpoint field. Tests that send replace the
            // request's endpoint with an address of their own server first.
            iface.endpoints = {"http://127.0.0.1:1/first", "http://127.0.0.1:1/second"};
            model::Operation operation;
            operation.id = "op-ping";
            operation.name = "Ping";
            operation.soapAction = "urn:ping";
            operation.documentation = "Answers every ping.";
            model::SoapRequest request;
            request.id = requestId;
            request.name = "Request 1";
            request.endpoint = "http://127.0.0.1:1/first";
            request.body = kBody;
            operation.requests.push_back(request);
            iface.operations.push_back(operation);
            node.project->interfaces.push_back(iface);
            // The project keeps its WSDL documents under the address they came from; with this
            // entry the view can regenerate a body without the network.
            node.project->definitions[kDefinitionUrl] = {model::DefinitionDocument{kDefinitionUrl, kWsdl}};
        });
        // The machine's properties are read once, at the first snapshot: done here, so that no read
        // is still under way when a test ends and the stores go.
        test::await(stores->workspace->expansionSnapshot(projectId));
    }
    // Taken down in the reverse order of construction: the view works on the services, and those
    // come from the stores.
    void TearDown() override {
        view.reset();
        services.reset();
        stores.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(m_language);
    }

    // Creates the view and shows the request in it. Calling it again replaces the view, but the
    // new one is built before the old one goes, so a test that needs the old one gone first resets
    // it. It returns a reference, so it reports a window that does not appear without stopping the
    // test.
    RequestView& open(QSize size = QSize(1200, 700)) {
        view = std::make_unique<RequestView>(*services);
        view->resize(size);
        view->show();
        view->showRequest(requestId);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Read from the workspace at each call, so it shows what is stored, not what the fields
    // display. The request must still exist.
    const model::SoapRequest& record() const { return *stores->workspace->node(requestId)->request; }
    // Changes the request past the view, as an edit from elsewhere would, before or after open().
    void editRecord(const std::function<void(model::SoapRequest&)>& change) {
        stores->workspace->edit(requestId,
                                [&change](const model::EditableNode& node) { change(*node.request); });
    }

    // Finds a child of the view by its object name and reports a missing one under that name, so
    // the failure says which widget was renamed or not created.
    template <typename T>
    T* child(const char* name) const {
        T* found = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    CodeEditor& editor() const { return *child<CodeEditor>("bodyEditor"); }
    QLineEdit* endpointField() const { return child<QComboBox>("endpoint")->lineEdit(); }
    QPushButton* sendButton() const { return child<QPushButton>("send"); }
    // Asks for visibility relative to the view, so the answer does not depend on the window being
    // on screen but still respects hidden parents in between.
    bool markerShown() const { return child<QWidget>("invalidXml")->isVisibleTo(view.get()); }

    // Held by pointers so that SetUp and TearDown decide when each of them starts and ends.
    std::unique_ptr<test::UiStores> stores;
    std::optional<WindowServices> services;
    std::unique_ptr<RequestView> view;
    std::string projectId;
    const std::string requestId = "req-1";

private:
    model::Language m_language = model::Language::En;
};

// Covers both directions for the plain fields: typing reaches the record key by key, and an edit
// of the record reaches the fields.
TEST_F(RequestViewTest, editsOfTheFieldsChangeTheRecordAndKeepTheCursor) {
    open();
    EXPECT_EQ(endpointField()->text(), QStringLiteral("http://127.0.0.1:1/first"));
    EXPECT_EQ(child<QComboBox>("endpoint")->count(), 2);
    EXPECT_EQ(editor().value(), kBody);
    EXPECT_EQ(child<QLineEdit>("soapAction")->text(), QStringLiteral("urn:ping"));
    EXPECT_EQ(child<QLabel>("description")->text(), QStringLiteral("Answers every ping."));
    EXPECT_TRUE(child<QToolButton>("regenerateBody")->isEnabled());

    // Typing in the middle of the endpoint: each key is one edit, and the echo leaves the cursor.
    QLineEdit* endpoint = endpointField();
    endpoint->setFocus();
    endpoint->setCursorPosition(7);
    QTest::keyClicks(endpoint, QStringLiteral("my."));
    EXPECT_EQ(record().endpoint, "http://my.127.0.0.1:1/first");
    EXPECT_EQ(endpoint->cursorPosition(), 10);

    QsciScintilla& body = editor().scintilla();
    body.setFocus();
    body.setCursorPosition(0, 0);
    QTest::keyClicks(&body, QStringLiteral("<!--x-->"));
    EXPECT_EQ(record().body, std::string("<!--x-->") + kBody);

    QSpinBox* timeout = child<QSpinBox>("timeout");
    // SetUp gives the request no timeout, so this is the value a new request has.
    EXPECT_EQ(timeout->value(), 60000);
    timeout->setFocus();
    // With everything selected the first digit replaces the old number instead of being added to
    // it.
    timeout->selectAll();
    QTest::keyClicks(timeout, QStringLiteral("5000"));
    EXPECT_EQ(record().timeoutMs, 5000);
    // One step of the spin box is a full second: 5000 becomes 6000.
    QTest::keyClick(timeout, Qt::Key_Up);
    EXPECT_EQ(record().timeoutMs, 6000);

    // A change from elsewhere reaches the fields.
    editRecord([](model::SoapRequest& request) { request.endpoint = "http://other/"; });
    EXPECT_EQ(endpointField()->text(), QStringLiteral("http://other/"));
    EXPECT_EQ(stores->workspace->entry(projectId)->dirty, true);
}

// The badge counts only headers that are enabled and have a name that is not blank, and it is
// hidden when that leaves none.
TEST_F(RequestViewTest, headerRowsEditTheRecordAndTheBadgeCountsEnabledNamedHeaders) {
    open();
    auto* badge = child<QLabel>("headerBadge");
    EXPECT_FALSE(badge->isVisibleTo(view.get()));

    child<QPushButton>("addHeader")->click();
    ASSERT_EQ(record().headers.size(), 1u);
    EXPECT_EQ(record().headers[0], (model::Header{"", "", true}));
    EXPECT_FALSE(badge->isVisibleTo(view.get()));  // an unnamed row does not count

    auto* table = child<HeaderTable>("headerTable");
    // A row has two line edits, first the name and then the value, and findChildren returns them
    // in that order.
    auto fields = table->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    QTest::keyClicks(fields[0], QStringLiteral("X-Trace"));
    QTest::keyClicks(fields[1], QStringLiteral("${#Project#trace}"));
    EXPECT_EQ(record().headers[0], (model::Header{"X-Trace", "${#Project#trace}", true}));
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    EXPECT_TRUE(badge->isVisibleTo(view.get()));

    struct BadgeCase {
        const char* name;
        std::vector<model::Header> headers;
        QString badge;  // empty: hidden
    };
    // In the second case only "A" counts: "B" is disabled, and the third name is nothing but
    // blanks. The last case leaves two enabled rows, which the steps after the loop build on.
    const BadgeCase cases[] = {
        {"none", {}, {}},
        {"disabled and blank names do not count",
         {{"A", "1", true}, {"B", "2", false}, {"  ", "3", true}},
         QStringLiteral("1")},
        {"two enabled", {{"A", "1", true}, {"B", "2", true}}, QStringLiteral("2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editRecord([&c](model::SoapRequest& request) { request.headers = c.headers; });
        EXPECT_EQ(badge->isVisibleTo(view.get()), !c.badge.isEmpty());
        // A hidden badge may hold any text, so the text is compared only while it shows.
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(badge->text(), c.badge);
        }
        EXPECT_EQ(table->headers(), c.headers);
    }

    // Unticking and removing rows go to the record.
    table->findChildren<QCheckBox*>()[0]->click();
    EXPECT_FALSE(record().headers[0].enabled);
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    // The first button belongs to row 0, so "A" is removed and "B" moves up.
    table->findChildren<QToolButton*>()[0]->click();
    EXPECT_EQ(record().headers, (std::vector<model::Header>{{"B", "2", true}}));
}

// The suggestions match anywhere in the name and regardless of case: "ty" finds "Content-Type" by
// its second half.
TEST_F(RequestViewTest, headerNamesAreSuggestedAfterOneCharacter) {
    open();
    // The header tab has to be the current one, or the field would be hidden and its suggestions
    // could not pop up.
    child<QTabWidget>("requestTabs")->setCurrentIndex(1);
    child<QPushButton>("addHeader")->click();
    QLineEdit* name = child<HeaderTable>("headerTable")->findChildren<QLineEdit*>()[0];
    QTest::keyClicks(name, QStringLiteral("ty"));
    QCompleter* completer = name->completer();
    ASSERT_NE(completer, nullptr);
    QStringList shown;
    // completionModel() holds only the entries that match what was typed, unlike the completer's
    // full list.
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
        shown << completer->completionModel()->index(row, 0).data().toString();
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("Content-Type")});
    EXPECT_TRUE(completer->popup()->isVisible());
}

// The send button, the shortcut in the body and Enter in the endpoint field all start the same
// kind of run, which leaves the user interface responsive.
TEST_F(RequestViewTest, sendingRunsWithoutBlockingAndShowsTheResponse) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    // The server answers after 300 ms, long enough for the checks below to meet the request while
    // it is running.
    editRecord([&server](model::SoapRequest& request) { request.endpoint = server.url("/delay/300"); });
    open();
    EXPECT_TRUE(sendButton()->isEnabled());
    EXPECT_TRUE(sendButton()->toolTip().startsWith(QStringLiteral("Send (")));

    sendButton()->click();
    // The exchange exists as soon as the click returns, already marked as running, and the button
    // is off from then on.
    const model::Exchange* exchange = stores->workspace->response(requestId);
    ASSERT_NE(exchange, nullptr);
    EXPECT_TRUE(exchange->running);
    EXPECT_FALSE(sendButton()->isEnabled());
    // A second send while running is ignored.
    view->send();
    // The predicate asks the workspace each time instead of keeping the pointer from before the
    // wait. qWaitFor processes events meanwhile, which the answer needs in order to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->workspace->response(requestId)->running; }, 10000));
    exchange = stores->workspace->response(requestId);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    EXPECT_EQ(exchange->response->status, 200);
    EXPECT_EQ(exchange->response->body, "late");
    EXPECT_TRUE(sendButton()->isEnabled());

    // Mod+Enter in the body sends what the editor shows.
    editRecord([&server](model::SoapRequest& request) { request.endpoint = server.url("/echo"); });
    // Qt reports the Command key as ControlModifier on macOS, so this is the Mod key on every
    // platform.
    QTest::keyClick(&editor().scintilla(), Qt::Key_Return, Qt::ControlModifier);
    // Has to hold before waiting: the previous exchange is finished, so if nothing had been sent,
    // the wait below would succeed at once on the old answer.
    EXPECT_TRUE(stores->workspace->response(requestId)->running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->workspace->response(requestId)->running; }, 10000));
    exchange = stores->workspace->response(requestId);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    // The server answers with JSON that contains the body it received, so this compares what went
    // over the wire with the editor's text.
    EXPECT_EQ(nlohmann::json::parse(exchange->response->body).at("body"), kBody);

    // Enter in the endpoint field sends too.
    QTest::keyClick(endpointField(), Qt::Key_Return);
    EXPECT_TRUE(stores->workspace->response(requestId)->running);
    // Waits for the end although the answer is not looked at, since the server is a local and goes
    // when the test returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->workspace->response(requestId)->running; }, 10000));
}

// Records the status text at each progress signal, then checks the wording, the last step and how
// often the signal came.
TEST_F(RequestViewTest, aLargeAnswerShowsItsDownloadProgressWhileItArrives) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    // 20 * 1024 * 1024 is 20,971,520 bytes, shown as "20.00 MB", so the view counts a megabyte as
    // 1024 * 1024 bytes.
    constexpr int kBytes = 20 * 1024 * 1024;
    // 20 MiB in 1 MiB pieces over about two seconds.
    editRecord([&server](model::SoapRequest& request) {
        request.endpoint = server.url("/slow/" + std::to_string(kBytes) + "/2000");
    });
    open();
    auto* status = child<QLabel>("responseStatus");
    std::vector<QString> shown;
    int updates = 0;
    // Connected after the view: the view has shown each step when this runs.
    QObject::connect(stores->workspace.get(), &model::Workspace::downloadChanged, view.get(),
                     [&](const std::string& id) {
                         if (id != requestId) return;
                         ++updates;
                         shown.push_back(status->text());
                     });
    QElapsedTimer clock;
    // Started before the click, so the measured time covers every update and the limit below is
    // not too tight.
    clock.start();
    sendButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->workspace->response(requestId)->running; }, 30000));
    const qint64 elapsedMs = clock.elapsed();

    const model::Exchange* exchange = stores->workspace->response(requestId);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    EXPECT_EQ(exchange->response->body.size(), std::size_t{kBytes});
    EXPECT_FALSE(exchange->download) << "the finished exchange keeps no progress";
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("200"))) << status->text().toStdString();

    // Several steps, each "Receiving response … X MB of 20.00 MB", growing.
    ASSERT_GE(shown.size(), 2u);
    for (const QString& text : shown) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Receiving response … ")) &&
                    text.endsWith(QStringLiteral(" of 20.00 MB")))
            << text.toStdString();
    }
    // The last step reports the full size, so the end of the download is shown even though updates
    // are held back.
    EXPECT_EQ(shown.back(), QStringLiteral("Receiving response … 20.00 MB of 20.00 MB"));
    // No more than about ten a second, however many pieces arrive.
    EXPECT_LE(updates, elapsedMs / 100 + 2) << updates << " updates in " << elapsedMs << " ms";
}

// The copied command is compared with what toCurl makes of the sent request, then checked for its
// concrete beginning and end, and finally parsed back.
TEST_F(RequestViewTest, theCurlButtonCopiesTheSentRequestAsACommand) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    editRecord([&server](model::SoapRequest& request) {
        request.endpoint = server.url("/echo");
        // The password must not appear in the command. The authentication is described in a
        // closing comment line, where the apostrophe needs no quoting as the shell does not read
        // it.
        request.auth = model::AuthSettings{model::AuthType::Basic, "o'brien", "pw", {}, {}, {}};
    });
    open();
    sendButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->workspace->response(requestId)->running; }, 10000));
    const model::Exchange* exchange = stores->workspace->response(requestId);
    // The copy is made from the request kept in the exchange, not from the fields, which may have
    // changed since it was sent.
    ASSERT_TRUE(exchange->sent);

    ResponseView& response = view->responseView();
    // The button is used from the tab with the sent request, so that one is brought up first.
    response.setCurrentTab(ResponseView::Tab::Sent);
    auto* curl = response.findChild<QToolButton*>(QStringLiteral("responseCurl"));
    ASSERT_NE(curl, nullptr);
    ASSERT_TRUE(curl->isVisibleTo(&response));
    EXPECT_EQ(curl->toolTip(), QStringLiteral("Copy the sent request as a cURL command"));
    QTest::mouseClick(curl, Qt::LeftButton);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, rest::toCurl(*exchange->sent));
    EXPECT_TRUE(copied.starts_with("curl -X POST " + server.url("/echo") + " \\\n  -H ")) << copied;
    EXPECT_TRUE(copied.ends_with("\n# Quillmar adds the authentication when sending: Basic as o'brien")) << copied;
    // Pasted back, it is the request that was sent.
    auto parsed = rest::parseCurl(copied);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->method, "POST");
    EXPECT_EQ(parsed->body, exchange->sent->body);
    EXPECT_EQ(parsed->headers, exchange->sent->headers);
}

// Every kind of line end becomes a single "\n": the text holds one "\r\n" and one lone "\r", and
// the stored body has two "\n".
TEST_F(RequestViewTest, pasteReplacesTheBodyAsOneUndoStep) {
    open();
    QGuiApplication::clipboard()->setText(QStringLiteral("<a>\r\n<b/>\r</a>"));
    child<QToolButton>("pasteBody")->click();
    EXPECT_EQ(record().body, "<a>\n<b/>\n</a>");
    EXPECT_EQ(editor().value(), "<a>\n<b/>\n</a>");
    // A single undo leads from the pasted text back to the old body, and the record follows the
    // editor in that as well.
    editor().scintilla().undo();
    EXPECT_EQ(record().body, kBody);

    // An empty clipboard is reported and leaves the body alone instead of emptying it.
    QGuiApplication::clipboard()->clear();
    child<QToolButton>("pasteBody")->click();
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(stores->dialogs.notices.empty());
    EXPECT_EQ(stores->dialogs.notices.back().kind, model::NoticeKind::Error);
    EXPECT_EQ(stores->dialogs.notices.back().text, "The clipboard is empty");
    EXPECT_EQ(record().body, kBody);

    child<QToolButton>("copyBody")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(kBody));
    EXPECT_EQ(stores->dialogs.notices.back().text, "Body copied");
}

// Formatting and regenerating are separate undo steps, so each can be taken back on its own and in
// reverse order.
TEST_F(RequestViewTest, formatAndRegenerateReplaceTheBodyUndoably) {
    // Without a stored WSDL (and none parsed yet) there is nothing to regenerate from.
    stores->workspace->edit(projectId,
                            [](const model::EditableNode& node) { node.project->definitions.clear(); });
    open();
    EXPECT_FALSE(child<QToolButton>("regenerateBody")->isEnabled());
    // The definition is added while the view is open, and the button has to follow without the
    // request being shown again.
    stores->workspace->edit(projectId, [](const model::EditableNode& node) {
        node.project->definitions[kDefinitionUrl] = {model::DefinitionDocument{kDefinitionUrl, kWsdl}};
    });
    EXPECT_TRUE(child<QToolButton>("regenerateBody")->isEnabled());

    const std::string formatted = "<Envelope>\n   <Body>\n      <Ping>hello</Ping>\n   </Body>\n</Envelope>";
    // Each level is indented by three blanks, while text inside an element stays on its line. The
    // result is in the record when the click returns.
    child<QToolButton>("formatBody")->click();
    EXPECT_EQ(record().body, formatted);

    child<QToolButton>("regenerateBody")->click();
    // The WSDL is loaded first, so the new body comes later. The wait looks for the placeholder
    // "?" in the prefixed text element, because "Ping" is in the old body too and would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return record().body.find(":text>?<") != std::string::npos; }, 5000));
    EXPECT_NE(record().body.find("Ping"), std::string::npos);
    // The first undo takes back the regenerated body, the second one the formatting.
    editor().scintilla().undo();
    EXPECT_EQ(record().body, formatted);
    editor().scintilla().undo();
    EXPECT_EQ(record().body, kBody);

    // A body that is not well-formed stays as it is.
    editor().setValue("<a><b></a>");
    child<QToolButton>("formatBody")->click();
    EXPECT_EQ(record().body, "<a><b></a>");
}

// The stored text is well-formed XML but no WSDL. The button is enabled because a document is
// there at all; that it cannot be used turns out only when it is loaded.
TEST_F(RequestViewTest, aStoredDefinitionThatFailsToLoadIsAnErrorNotice) {
    stores->workspace->edit(projectId, [](const model::EditableNode& node) {
        node.project->definitions[kDefinitionUrl] = {model::DefinitionDocument{kDefinitionUrl, "<html/>"}};
    });
    open();
    ASSERT_TRUE(child<QToolButton>("regenerateBody")->isEnabled());
    child<QToolButton>("regenerateBody")->click();
    // Loading ends later, so the notice is awaited. The body stays untouched because it is
    // replaced only after a successful load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores->dialogs.notices.empty(); }, 5000));
    EXPECT_EQ(stores->dialogs.notices.back().kind, model::NoticeKind::Error);
    EXPECT_NE(stores->dialogs.notices.back().text.find("WSDL"), std::string::npos)
        << stores->dialogs.notices.back().text;
    EXPECT_EQ(record().body, kBody);
}

// The marker shows for a body that is not well-formed XML, undeclared prefixes included. A body of
// nothing but white space is not marked.
TEST_F(RequestViewTest, theInvalidXmlMarkerFollowsTheBody) {
    open();
    EXPECT_FALSE(markerShown());
    // Long bodies are checked off the main thread.
    const std::string filler(600 * 1024, 'x');
    struct MarkerCase {
        const char* name;
        std::string body;
        bool marked;
    };
    // The order matters: apart from "undeclared prefix", each case expects the opposite of the one
    // before it, so the marker left over from the previous body cannot end the wait early.
    const MarkerCase cases[] = {
        {"unclosed", "<a>", true},
        {"well-formed", "<a/>", false},
        {"text", "not xml", true},
        {"blank", "   \n", false},
        {"crossed", "<a><b></a>", true},
        {"undeclared prefix", "<x:a/>", true},
        {"declared prefix", "<x:a xmlns:x='urn:x'/>", false},
        {"long and unclosed", "<a>" + filler, true},
        {"long and closed", "<a>" + filler + "</a>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor().setValue(c.body);
        // The record takes the text at once, well-formed or not; only the marker may come later.
        EXPECT_EQ(record().body, c.body);
        // A generous bound: the check of a long body runs off the main thread, slowly under sanitizers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return markerShown() == c.marked; }, 30000));
    }
}

// The request's own authentication is optional: without one the project's default applies and the
// badge is hidden.
TEST_F(RequestViewTest, theAuthenticationTabWritesTheRequestsAuth) {
    stores->workspace->edit(projectId, [](const model::EditableNode& node) {
        // Set on the project, not on the request, so that the editor has a default to describe.
        node.project->auth = model::AuthSettings{model::AuthType::Basic, "team",       std::nullopt,
                                                 std::nullopt,           std::nullopt, std::nullopt};
    });
    open();
    auto* badge = child<QLabel>("authBadge");
    auto* editor = child<AuthEditor>("authEditor");
    EXPECT_FALSE(badge->isVisibleTo(view.get()));
    EXPECT_EQ(editor->shownType(), model::AuthType::Inherit);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("authText"))->text(),
              QStringLiteral("Project default: Basic as team"));

    // Choosing a type creates the request's record straight away, before any field is filled in.
    editor->findChild<QRadioButton*>(QStringLiteral("authType.ntlm"))->click();
    ASSERT_TRUE(record().auth);
    EXPECT_EQ(record().auth->type, model::AuthType::Ntlm);
    EXPECT_EQ(badge->text(), QStringLiteral("NTLM"));
    QLineEdit* user = editor->findChild<QLineEdit*>(QStringLiteral("authField.username"));
    // The text is CORP\alice with one backslash. It is stored in the user name as typed and not
    // split into a domain and a name.
    QTest::keyClicks(user, QStringLiteral("CORP\\alice"));
    EXPECT_EQ(record().auth->username, "CORP\\alice");
    EXPECT_TRUE(user->isVisibleTo(editor));

    editor->findChild<QRadioButton*>(QStringLiteral("authType.none"))->click();
    // "None" is a choice of its own that is stored and overrides the project's default, whereas
    // "inherit" below removes the record.
    EXPECT_EQ(record().auth->type, model::AuthType::None);
    EXPECT_EQ(badge->text(), QStringLiteral("None"));
    editor->findChild<QRadioButton*>(QStringLiteral("authType.inherit"))->click();
    EXPECT_FALSE(record().auth);
    EXPECT_FALSE(badge->isVisibleTo(view.get()));
}

// The layout depends on two things: the stored choice, and a least width below which the view is
// stacked whatever was chosen.
TEST_F(RequestViewTest, theLayoutChoiceIsStoredAndNarrowViewsStack) {
    // Only the sizes for the layout side by side are stored and no choice, so the view starts with
    // its default, the request next to the response.
    stores->settings.setValue(RequestView::layoutKey, {{"side", {300, 900}}});
    open(QSize(1200, 700));
    EXPECT_FALSE(view->isStacked());
    auto* splitter = child<QSplitter>("requestSplit");
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    // Compares only which part is wider, as the splitter's handle takes some of the 1200 pixels
    // away from the stored 300 and 900.
    EXPECT_LT(splitter->sizes()[0], splitter->sizes()[1]);
    auto* toggle = child<QToolButton>("layoutToggle");
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show response below the request"));

    toggle->click();
    EXPECT_TRUE(view->isStacked());
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show response next to the request"));
    EXPECT_EQ(stores->settings.value(RequestView::layoutKey)->at("layout"), "stacked");

    // Another view starts with the stored choice.
    view.reset();
    open(QSize(1200, 700));
    EXPECT_TRUE(view->isStacked());
    child<QToolButton>("layoutToggle")->click();
    EXPECT_FALSE(view->isStacked());

    // Too narrow for two columns: stacked, and the toggle waits for more width.
    view->resize(800, 700);
    EXPECT_TRUE(view->isStacked());
    EXPECT_FALSE(child<QToolButton>("layoutToggle")->isEnabled());
    view->resize(1000, 700);
    EXPECT_FALSE(view->isStacked());
    // Stacking for lack of width is temporary and does not overwrite the stored choice, which is
    // why the two columns came back.
    EXPECT_EQ(stores->settings.value(RequestView::layoutKey)->at("layout"), "side");
}

// The view can be given the id of another kind of node, and the shown request can be deleted; both
// turn the controls off.
TEST_F(RequestViewTest, aNodeThatIsNoRequestShowsNothingEditable) {
    open();
    view->showRequest("op-ping");
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_FALSE(child<QTabWidget>("requestTabs")->isEnabled());
    // Called directly, as the disabled button would not pass a click on. No exchange may be
    // created for the operation.
    view->send();
    EXPECT_EQ(stores->workspace->response("op-ping"), nullptr);

    view->showRequest(requestId);
    EXPECT_TRUE(sendButton()->isEnabled());
    // The workspace deletes the request while it is shown, and the view has to react without a
    // further call to showRequest.
    stores->workspace->deleteNode(requestId);
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_FALSE(child<QTabWidget>("requestTabs")->isEnabled());
}

// Not a test: pictures of the request view in both looks and languages, for looking at them.
// Runs only when QUILLMAR_SNAPSHOT_DIR names a folder.
TEST_F(RequestViewTest, snapshots) {
    // An unset and an empty variable both give an empty string, and both skip the test.
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    editRecord([](model::SoapRequest& request) {
        request.body =
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:s=\"urn:s\">\n"
            "   <soapenv:Header/>\n   <soapenv:Body>\n      <s:Ping>\n         "
            "<s:text>${#Project#greeting}</s:text>\n"
            "      </s:Ping>\n   </soapenv:Body>\n</soapenv:Envelope>";
        request.headers = {{"X-Trace", "1", true}, {"Accept", "text/xml", false}};
        request.auth =
            model::AuthSettings{model::AuthType::Ntlm, "alice", "secret", "CORP", std::nullopt, std::nullopt};
    });
    // The themes need the application as a QApplication, which widgets require anyway.
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    // The theme and the language apply to the whole process, so they are set before open() builds
    // the view that is photographed.
    for (const bool dark : {false, true}) {
        Theme::apply(app, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            model::MessageCatalogue::instance().setCurrentLanguage(language);
            const QString suffix =
                QStringLiteral("-%1-%2").arg(QLatin1String(dark ? "dark" : "light"),
                                             QLatin1String(language == model::Language::De ? "de" : "en"));
            // One size lies on each side of the width below which the view is stacked, and the
            // narrow one gets its own file name.
            for (const QSize size : {QSize(1240, 640), QSize(820, 760)}) {
                open(size);
                const QString shape =
                    size.width() < RequestView::stackBelowWidth ? QStringLiteral("-narrow") : QString();
                auto* tabs = child<QTabWidget>("requestTabs");
                // The numbers are the positions of the tabs and at the same time the index into
                // the names below, so the two orders must agree.
                for (const int tab : {0, 1, 2, 3}) {
                    tabs->setCurrentIndex(tab);
                    // Lets the layout of the newly chosen tab settle before the picture is taken.
                    QCoreApplication::processEvents();
                    const char* names[] = {"body", "header", "auth", "settings"};
                    view->grab().save(QDir(folder).filePath(
                        QStringLiteral("request-%1%2%3.png").arg(QLatin1String(names[tab]), shape, suffix)));
                }
                tabs->setCurrentIndex(0);
                // Kept because setValue changes the record, and that lives on in the stores when
                // the next view opens.
                const std::string body = editor().value();
                editor().setValue("<s:Ping>\n   <s:text>open\n</s:Ping>");
                // The picture is worth taking only once the marker is there, and the check may end
                // later than the edit.
                ASSERT_TRUE(QTest::qWaitFor([&] { return markerShown(); }, 5000));
                view->grab().save(
                    QDir(folder).filePath(QStringLiteral("request-invalid%1%2.png").arg(shape, suffix)));
                // Without this the pictures of the next size, language and theme would start from
                // the broken body.
                editor().setValue(body);
            }
        }
    }
    // The look belongs to the application and TearDown does not reset it, so later tests would
    // otherwise run with the last theme.
    app.setStyleSheet(QString());
    app.setPalette(app.style()->standardPalette());
}

}  // namespace
}  // namespace quillmar::ui
