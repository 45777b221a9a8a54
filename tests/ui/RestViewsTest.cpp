/*
 * Drives the REST request view, the node view and the new-request dialog through their widgets,
 * found by object name, and checks what ends up in the workspace. In most tests a click, keystroke
 * or selection goes in at the widget and the result is read back from the workspace, or from a
 * label derived from it. The fixture builds fresh stores and one small project for each test, so
 * edits made by one test do not reach the next. Views exist only after a test creates them, and
 * they must be destroyed before the services and stores they work on. The address cleaning and
 * cURL detection are tested as plain functions without the fixture.
 */
#include "ui/rest/RestNewDialog.h"
#include "ui/rest/RestNodeView.h"
#include "ui/rest/RestRequestView.h"

#include "model/Messages.h"
#include "support/Await.h"
#include "support/UiStores.h"
#include "ui/editor/Scintilla.h"
#include "ui/request/ResponseView.h"
#include "ui/rest/ParamTable.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

// The REST views on the real stores with a project made here: service "orders" with two endpoints,
// resource /orders/{id}, method GET with the request "Request 1" (no parameters yet).
class RestViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Created once, on the first SetUp, and never deleted, so at least one Scintilla editor
        // stays alive for the rest of the process however often the tests destroy their views.
        [[maybe_unused]] static QsciScintilla* const lastEditor = new QsciScintilla();
        // The language is shared by the whole process: remember it for TearDown, then switch to
        // English, because the tests compare English label texts.
        m_language = model::MessageCatalogue::instance().language();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        stores = std::make_unique<test::UiStores>();
        services.emplace(stores->services());
        projectId = stores->workspace->newProject();
        // The tree is filled from the inside out. push_back copies, so request, method, resource
        // and service must each be complete before being added to their parent; a later change to
        // the local variable would not reach the project.
        stores->workspace->edit(projectId, [this](const model::EditableNode& node) {
            model::RestRequest request;
            request.id = requestId;
            request.name = "Request 1";
            request.endpoint = "http://127.0.0.1:1/api/";
            model::RestMethod method;
            method.id = methodId;
            method.name = "GET";
            method.requests.push_back(request);
            model::RestResource resource;
            resource.id = resourceId;
            resource.name = "order";
            resource.path = "/orders/{id}";
            resource.methods.push_back(method);
            model::RestService service;
            service.id = serviceId;
            service.name = "orders";
            service.endpoints = {"http://127.0.0.1:1/api/", "http://127.0.0.1:2/api"};
            service.resources.push_back(resource);
            node.project->restServices.push_back(service);
        });
        test::await(stores->workspace->expansionSnapshot(projectId));
    }
    // Takes things down against the order of construction: the views use the services, and the
    // services were obtained from the stores. The language goes back last, when no view is left to
    // react to it.
    void TearDown() override {
        view.reset();
        nodeView.reset();
        services.reset();
        stores.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(m_language);
    }

    // Builds a new view on the fixture's request, replacing one from an earlier call, and waits
    // until the window is really on screen. EXPECT is used because the fatal ASSERT macros cannot
    // stand in a function that returns a value.
    RestRequestView& open() {
        view = std::make_unique<RestRequestView>(*services);
        view->resize(1200, 700);
        view->show();
        view->showRequest(requestId);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Looks the request up again on each call, so a test sees the state after its latest edit. The
    // request must exist, since the lookup is dereferenced unchecked.
    const model::RestRequest& record() const { return *stores->workspace->node(requestId)->restRequest; }

    // Finds a widget anywhere below the given parent by type and object name. A miss is reported
    // with the name that was sought, and null is returned. Renaming a widget in a view therefore
    // means changing the string here too.
    template <typename T>
    T* child(QWidget& in, const QString& name) const {
        T* found = in.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Shortcut for the request view, so open() has to come first. Tests of the dialog and the node
    // view pass their own parent to the other overload.
    template <typename T>
    T* child(const QString& name) const {
        return child<T>(*view, name);
    }
    QString preview() const { return child<QLabel>(QStringLiteral("urlPreview"))->text(); }

    std::unique_ptr<test::UiStores> stores;
    // Optional because it can only be built once SetUp has created the stores.
    std::optional<WindowServices> services;
    std::unique_ptr<RestRequestView> view;
    std::unique_ptr<RestNodeView> nodeView;
    std::string projectId;
    // Fixed ids let a test address a node directly; only the project's id is handed out by the
    // workspace.
    const std::string serviceId = "svc";
    const std::string resourceId = "res";
    const std::string methodId = "get";
    const std::string requestId = "req-1";

private:
    model::Language m_language = model::Language::En;
};

TEST_F(RestViewsTest, showsTheRequestWithItsAddressPreview) {
    open();
    EXPECT_EQ(child<QComboBox>(QStringLiteral("method"))->currentText(), QStringLiteral("GET"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("endpoint"))->count(), 2);
    EXPECT_EQ(child<QLabel>(QStringLiteral("path"))->text(), QStringLiteral("/orders/{id}"));
    // The placeholder without a value stays visible; the endpoint's trailing slash goes.
    EXPECT_EQ(preview(), QStringLiteral("http://127.0.0.1:1/api/orders/{id}"));
    // GET sends no body: the parameters come first, and the body tab says so.
    EXPECT_EQ(child<QTabWidget>(QStringLiteral("restTabs"))->currentIndex(), RestRequestView::kParamsTab);
    EXPECT_EQ(child<QLabel>(QStringLiteral("noBody"))->text(), QStringLiteral("GET sends no body, it is ignored."));
    // The path contains {id} and the request has no parameter for it, so the notice about missing
    // parameters must show from the start.
    EXPECT_TRUE(child<QWidget>(QStringLiteral("missingParams"))->isVisibleTo(view.get()));
}

TEST_F(RestViewsTest, editingParametersOfEveryStyleChangesTheRecordAndTheAddress) {
    struct Case {
        const char* name;
        const char* value;
        model::ParamStyle style;
        const char* url;  // the preview after the edit
    };
    // One row per parameter style. A query value is escaped, so the & in "x&y" becomes %26 and
    // does not split the query. A template value replaces {id}, with its space as %20. A matrix
    // parameter is appended to the path after a semicolon. A header leaves the address as it was.
    const Case cases[] = {
        {"q", "x&y", model::ParamStyle::Query, "http://127.0.0.1:1/api/orders/{id}?q=x%26y"},
        {"id", "a b", model::ParamStyle::Template, "http://127.0.0.1:1/api/orders/a%20b"},
        {"m", "1", model::ParamStyle::Matrix, "http://127.0.0.1:1/api/orders/{id};m=1"},
        {"X-Trace", "on", model::ParamStyle::Header, "http://127.0.0.1:1/api/orders/{id}"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts from a request without parameters.
        stores->workspace->edit(requestId, [](const model::EditableNode& node) { node.restRequest->params.clear(); });
        open();
        child<QPushButton>(QStringLiteral("addParam"))->click();
        ASSERT_EQ(record().params.size(), 1u);
        EXPECT_EQ(record().params[0].style, model::ParamStyle::Query);  // a new parameter is a query one
        QTest::keyClicks(child<QLineEdit>(QStringLiteral("paramName0")), QString::fromUtf8(each.name));
        QTest::keyClicks(child<QLineEdit>(QStringLiteral("paramValue0")), QString::fromUtf8(each.value));
        // Choosing the index is enough to change the record here. The row starts as Query at index
        // 0, so the first case causes no change and still has to match. The numbers below are the
        // positions in the combo box: query, template, matrix, header.
        auto* style = child<QComboBox>(QStringLiteral("paramStyle0"));
        style->setCurrentIndex(static_cast<int>(each.style == model::ParamStyle::Query      ? 0
                                                : each.style == model::ParamStyle::Template ? 1
                                                : each.style == model::ParamStyle::Matrix   ? 2
                                                                                            : 3));
        // The last field is the disabled flag. Comparing the whole parameter also shows that
        // changing the style kept the typed name and value.
        const model::Param expected{each.name, each.value, each.style, false};
        ASSERT_EQ(record().params.size(), 1u);
        EXPECT_EQ(record().params[0], expected);
        EXPECT_EQ(preview(), QString::fromUtf8(each.url));
        // The badge counts enabled parameters, also the header one that does not appear in the
        // address.
        auto* badge = child<QLabel>(QStringLiteral("paramsBadge"));
        EXPECT_EQ(badge->text(), QStringLiteral("1"));

        // Switched off: kept, but not in the address and not counted.
        child<QCheckBox>(QStringLiteral("paramEnabled0"))->click();
        EXPECT_TRUE(record().params[0].disabled);
        EXPECT_EQ(preview(), QStringLiteral("http://127.0.0.1:1/api/orders/{id}"));
        EXPECT_FALSE(badge->isVisibleTo(view.get()));
        child<QCheckBox>(QStringLiteral("paramEnabled0"))->click();
        EXPECT_FALSE(record().params[0].disabled);
        EXPECT_EQ(preview(), QString::fromUtf8(each.url));

        // An edit from elsewhere shows in the row.
        stores->workspace->edit(requestId,
                                [](const model::EditableNode& node) { node.restRequest->params[0].value = "z"; });
        EXPECT_EQ(child<QLineEdit>(QStringLiteral("paramValue0"))->text(), QStringLiteral("z"));

        child<QToolButton>(QStringLiteral("paramRemove0"))->click();
        EXPECT_TRUE(record().params.empty());
        // Without a view left over, the next round can clear the parameters in the workspace
        // before a new view reads them.
        view.reset();
    }
}

TEST_F(RestViewsTest, missingPathParametersAreAddedAtTheTop) {
    stores->workspace->edit(requestId, [](const model::EditableNode& node) {
        node.restRequest->params = {{"q", "1", model::ParamStyle::Query, false},
                                    {"id", "7", model::ParamStyle::Query, false}};  // same name, other style
    });
    open();
    auto* missing = child<QWidget>(QStringLiteral("missingParams"));
    ASSERT_TRUE(missing->isVisibleTo(view.get()));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("missingText"))->text().contains(QStringLiteral("{id}")));
    // A parameter covers a placeholder only if name and style both fit: "id" as a query parameter
    // does not fill {id}. The click puts a template "id" in front and keeps the two others, which
    // makes three.
    child<QPushButton>(QStringLiteral("addMissing"))->click();
    ASSERT_EQ(record().params.size(), 3u);
    EXPECT_EQ(record().params[0], (model::Param{"id", "", model::ParamStyle::Template, false}));
    // The parameter just added has an empty value, yet the notice is gone: it asks whether the
    // parameter exists, not whether it has a value.
    EXPECT_FALSE(missing->isVisibleTo(view.get()));
}

TEST_F(RestViewsTest, theMethodSelectorMovesTheRequestAndTheBodyTabFollows) {
    open();
    auto* method = child<QComboBox>(QStringLiteral("method"));
    const int post = method->findText(QStringLiteral("POST"));
    method->setCurrentIndex(post);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT method->activated(post);
    // The node is fetched after the change because the request now has another parent: the same
    // request id is found under a POST method, although the project began with GET alone.
    const auto node = stores->workspace->node(requestId);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->restMethod->method, model::HttpMethod::Post);
    EXPECT_FALSE(child<QLabel>(QStringLiteral("noBody"))->isVisibleTo(view.get()));

    // A JSON media type makes the editor JSON; format re-indents, bad JSON is refused with a notice.
    child<QComboBox>(QStringLiteral("mediaType"))->setEditText(QStringLiteral("application/json"));
    EXPECT_EQ(record().mediaType, "application/json");
    // The starting tab is chosen when a request is shown. For POST that is the body tab, where the
    // same request as GET opened on the parameters.
    view->showRequest(requestId);
    EXPECT_EQ(child<QTabWidget>(QStringLiteral("restTabs"))->currentIndex(), RestRequestView::kBodyTab);
    auto* editor = child<CodeEditor>(QStringLiteral("bodyEditor"));
    // Setting the editor's text writes through to the record at once, and the editor's language
    // follows from the media type set above.
    editor->setValue("{\"a\":[1,2]}");
    EXPECT_EQ(record().body, "{\"a\":[1,2]}");
    EXPECT_EQ(editor->language(), EditorLanguage::Json);
    child<QToolButton>(QStringLiteral("formatBody"))->click();
    EXPECT_EQ(record().body, "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // Without quotes, ${x} is not a JSON value, so formatting fails and must leave the body
    // exactly as it was.
    editor->setValue("{\"a\": ${x}}");
    child<QToolButton>(QStringLiteral("formatBody"))->click();
    EXPECT_EQ(record().body, "{\"a\": ${x}}");
    ASSERT_FALSE(stores->dialogs.notices.empty());
    EXPECT_EQ(stores->dialogs.notices.back().text, model::text("rest.invalidJson"));
}

// Only characters cut from the end are reported in removed. Blanks around the address and quotes
// or brackets before it vanish without mention: the last case loses two quotes in front, but
// reports just the three characters behind. A slash that ends the address is kept.
TEST(RestNewDialogText, cleansAddressesAndRecognisesCurl) {
    const struct {
        const char* text;
        const char* address;
        const char* removed;
    } cases[] = {
        {"  https://a.example/x  ", "https://a.example/x", ""},
        {"„https://a.example/x?y=1“.", "https://a.example/x?y=1", "“."},
        {"<https://a.example/>", "https://a.example/", ">"},
        {"\"'https://a.example/x'!?", "https://a.example/x", "'!?"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        const CleanedAddress cleaned = cleanAddress(each.text);
        EXPECT_EQ(cleaned.address, each.address);
        EXPECT_EQ(cleaned.removed, each.removed);
    }
    // The word curl must come first, after optional blanks, in upper or lower case and with or
    // without .exe, and white space must follow it. So "curly" fails, and so does "curl" alone,
    // which has nothing to run.
    EXPECT_TRUE(isCurlCommand("  curl https://x"));
    EXPECT_TRUE(isCurlCommand("CURL.EXE\t-X POST x"));
    EXPECT_FALSE(isCurlCommand("curly https://x"));
    EXPECT_FALSE(isCurlCommand("curl"));
    EXPECT_FALSE(isCurlCommand("https://x/curl y"));
}

TEST_F(RestViewsTest, theDialogCreatesOneRequestPerMethodFromAnAddress) {
    RestNewDialog dialog(*services, CurlImport{}, "", nullptr);
    dialog.show();
    auto* submit = child<QPushButton>(dialog, QStringLiteral("submit"));
    EXPECT_FALSE(submit->isEnabled());  // nothing to create yet
    auto* address = child<QLineEdit>(dialog, QStringLiteral("address"));
    // Typed quotes are not on QTest's keyboard: set as pasted.
    address->setText(QStringLiteral("“https://shop.example/api/items/{sku}?a=1&a=2&q=x+y”."));
    auto* removed = child<QLabel>(dialog, QStringLiteral("removed"));
    EXPECT_TRUE(removed->isVisible());
    EXPECT_TRUE(removed->text().startsWith(QStringLiteral("”. at the end")));
    // GET is preset and cannot be the last one switched off.
    auto* get = child<QToolButton>(dialog, QStringLiteral("methodGET"));
    get->click();
    EXPECT_TRUE(get->isChecked());
    child<QToolButton>(dialog, QStringLiteral("methodPOST"))->click();
    EXPECT_EQ(submit->text(), QStringLiteral("Create 2 requests"));
    // The address is split up: scheme and host become the endpoint, the path with its placeholder
    // the resource, and the query the parameters. Both methods land in one resource, and the first
    // created request ends up selected.
    submit->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const auto selected = stores->workspace->selected();
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->kind, model::NodeKind::RestRequest);
    EXPECT_EQ(selected->restMethod->method, model::HttpMethod::Get);  // the first created
    EXPECT_EQ(selected->restService->endpoints, std::vector<std::string>{"https://shop.example"});
    EXPECT_EQ(selected->restResource->path, "/api/items/{sku}");
    // Placeholders come first, with an empty value. The repeated a=1&a=2 yields a single entry
    // holding the last value, "2", and the plus sign in x+y is decoded to a space.
    const std::vector<model::Param> params = {{"sku", "", model::ParamStyle::Template, false},
                                              {"a", "2", model::ParamStyle::Query, false},
                                              {"q", "x y", model::ParamStyle::Query, false}};
    EXPECT_EQ(selected->restRequest->params, params);
    ASSERT_EQ(selected->restResource->methods.size(), 2u);
    EXPECT_EQ(selected->restResource->methods[1].method, model::HttpMethod::Post);
    EXPECT_EQ(selected->restResource->methods[1].requests.at(0).mediaType, "application/json");
}

TEST_F(RestViewsTest, theDialogKeepsAnAddressWithoutSchemeWithItsError) {
    RestNewDialog dialog(*services, CurlImport{}, "shop.example/items", nullptr);
    dialog.show();
    // The address came in through the constructor. Submitting it must leave the dialog unaccepted
    // and show the reason.
    child<QPushButton>(dialog, QStringLiteral("submit"))->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    auto* error = child<QLabel>(dialog, QStringLiteral("error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Please enter a full address with http:// or https://."));
}

TEST_F(RestViewsTest, theDialogSummarisesAPastedCurlCommandBeforeCreating) {
    std::string created;
    CurlImport curl;
    curl.read = [](std::string_view text) -> Result<CurlPreview> {
        if (text.find('\'') != std::string_view::npos && text.find("'x'") == std::string_view::npos)
            return Error{"cURL command: unclosed quote"};
        return CurlPreview{"POST", "https://a.example/x", 2, true, true, {"-F a=1"}};
    };
    // Keeps the text it receives, so the test can check that the command itself reaches the import
    // and not the preview.
    curl.create = [&created](std::string_view text) -> Result<std::string> {
        created = std::string(text);
        return std::string("new-id");
    };
    RestNewDialog dialog(*services, curl, "", nullptr);
    dialog.show();
    auto* address = child<QLineEdit>(dialog, QStringLiteral("address"));
    address->setText(QStringLiteral("typed before"));
    // With the old text selected, the paste replaces it. A real paste key is sent instead of
    // setText, so that the field's own handling of pasted text is run.
    address->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("  curl 'x' -d 1  \n"));
    QTest::keySequence(address, QKeySequence::Paste);
    EXPECT_EQ(address->text(), QStringLiteral("curl 'x' -d 1"));  // the whole field, trimmed
    // The command brings its own method, so the method buttons are hidden.
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("methods"))->isVisible());
    auto* summary = child<QLabel>(dialog, QStringLiteral("curlSummary"));
    EXPECT_EQ(summary->text(), QStringLiteral("cURL detected: POST https://a.example/x · 2 headers · with body · "
                                              "Basic Auth\nNot imported: -F a=1"));
    auto* submit = child<QPushButton>(dialog, QStringLiteral("submit"));
    address->setText(QStringLiteral("curl 'broken"));
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(child<QLabel>(dialog, QStringLiteral("error"))->isVisible());
    address->setText(QStringLiteral("curl 'x' -d 1"));
    // Correcting the text must enable the button again. The check is fatal because a click on a
    // disabled button does nothing and the checks below would fail for a misleading reason.
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    EXPECT_EQ(created, "curl 'x' -d 1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RestViewsTest, nodeViewsEditServiceResourceAndMethod) {
    nodeView = std::make_unique<RestNodeView>(*services);
    nodeView->resize(900, 700);
    nodeView->show();

    nodeView->showNode(serviceId);
    EXPECT_EQ(child<QLabel>(*nodeView, QStringLiteral("summary"))->text(), QStringLiteral("REST-Service · 1 resource"));
    child<QPushButton>(*nodeView, QStringLiteral("addEndpoint"))->click();
    // A function instead of a stored value, so each check reads the service as it is after the
    // latest edit.
    const auto service = [this] { return stores->workspace->node(serviceId)->restService; };
    ASSERT_EQ(service()->endpoints.size(), 3u);
    // The project has two endpoints, so the added one is the third and its field carries index 2.
    QTest::keyClicks(child<QLineEdit>(*nodeView, QStringLiteral("endpoint2")), QStringLiteral("https://prod"));
    EXPECT_EQ(service()->endpoints[2], "https://prod");
    std::string asked;
    QObject::connect(nodeView.get(), &RestNodeView::newRestRequested, [&asked](const std::string& url) { asked = url; });
    child<QPushButton>(*nodeView, QStringLiteral("newRestRequest"))->click();
    // The signal passes on the service's first endpoint, not the one added last.
    EXPECT_EQ(asked, "http://127.0.0.1:1/api/");

    nodeView->showNode(resourceId);
    auto* path = child<QLineEdit>(*nodeView, QStringLiteral("path"));
    // Selecting the old path first makes the typed one replace it. Its two placeholders have no
    // defaults yet, so the notice appears, and the button adds both in path order with empty
    // values.
    path->selectAll();
    QTest::keyClicks(path, QStringLiteral("/orders/{id}/lines/{line}"));
    EXPECT_EQ(stores->workspace->node(resourceId)->restResource->path, "/orders/{id}/lines/{line}");
    ASSERT_TRUE(child<QWidget>(*nodeView, QStringLiteral("missingDefaults"))->isVisibleTo(nodeView.get()));
    child<QPushButton>(*nodeView, QStringLiteral("addMissingDefaults"))->click();
    const std::vector<model::Param> defaults = {{"id", "", model::ParamStyle::Template, false},
                                                {"line", "", model::ParamStyle::Template, false}};
    EXPECT_EQ(stores->workspace->node(resourceId)->restResource->params, defaults);

    nodeView->showNode(methodId);
    auto* method = child<QComboBox>(*nodeView, QStringLiteral("httpMethod"));
    const int put = method->findText(QStringLiteral("PUT"));
    method->setCurrentIndex(put);
    Q_EMIT method->activated(put);
    EXPECT_EQ(stores->workspace->node(methodId)->restMethod->method, model::HttpMethod::Put);
    child<QPushButton>(*nodeView, QStringLiteral("newRequest"))->click();
    // The new request is appended behind "Request 1" and becomes the selected node. The size check
    // is fatal because index 1 is read next.
    const auto& requests = stores->workspace->node(methodId)->restMethod->requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(stores->workspace->selectedId(), requests[1].id);
}

}  // namespace
}  // namespace quillmar::ui
