/*
 * Walks a sample mock service through its states and saves a picture of the window after each one.
 * Two looks times two languages times five pictures gives twenty files, named after the state, the
 * look and the language. The helpers only build data; the test body drives the window, starts the
 * service and hands it four made-up requests. Little is asserted beyond the window appearing and
 * the service starting. Theme, palette and language belong to the whole process, so they are set
 * again at the end.
 */
#include "ui/common/Theme.h"
#include "ui/mock/MockLogPanel.h"
#include "ui/shell/MainWindow.h"

#include "model/Messages.h"
#include "support/Await.h"
#include "support/UiStores.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

// Not a test: pictures of the window with a running mock service and its log, a mock operation
// dispatching by rules and a mock response, in the light and the dark look, in English and German,
// for looking at them. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='MockSnapshots.*'
namespace quillmar::ui {
namespace {

void save(QWidget& widget, const QString& folder, const QString& name) {
    // Pending layout and paint work has to run first, or the picture would show the state before
    // the last selection.
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Builds a JSON response; a caller that needs another media type overwrites it afterwards, as the
// SOAP operation does.
model::MockResponseDef response(const std::string& id, const std::string& name, std::int64_t status,
                                const std::string& body) {
    model::MockResponseDef r;
    r.id = id;
    r.name = name;
    r.status = status;
    r.mediaType = "application/json";
    r.body = body;
    return r;
}

model::Project mockProject(const std::string& id) {
    model::Project project = model::newProject("Shop");
    // Replaces the generated id with the caller's, so that the workspace still finds the project
    // under the id it already knows.
    project.id = id;
    model::MockService mock;
    mock.id = "mock-1";
    mock.name = "Orders Mock";
    mock.port = 0;
    mock.path = "/shop";
    model::MockOperation get;
    get.id = "op-get";
    get.name = "GET /orders/{id}";
    get.kind = model::MockKind::Rest;
    get.method = model::HttpMethod::Get;
    get.path = "/orders/{id}";
    get.dispatch = model::Dispatch::Rules;
    // The last value of each rule is the name of a response below, and so is defaultResponse.
    // Renaming a response means changing these strings too.
    get.rules = {{"Rule 1", model::RuleSource::Query, "status", "open*", "Open order"},
                 {"Rule 2", model::RuleSource::Header, "X-Tenant", "", "Not found"}};
    get.responses = {
        response("resp-1", "Response 1", 200, "{\n  \"id\": \"${id}\",\n  \"status\": \"shipped\"\n}"),
        response("resp-2", "Open order", 200, "{\"id\":\"${id}\",\"status\":\"open\"}"),
        response("resp-3", "Not found", 404, "{\"error\":\"no order ${id}\"}")};
    // Belongs to "Response 1", the response opened for the last picture. The two headers differ in
    // their flag, so both states can be seen there.
    get.responses[0].headers = {{"X-Order-Source", "quillmar-mock", true},
                                {"Cache-Control", "no-store", false}};
    get.responses[1].delayMs = 300;
    get.defaultResponse = "Response 1";
    model::MockOperation soap;
    soap.id = "op-soap";
    soap.name = "getCustomer";
    soap.kind = model::MockKind::Soap;
    soap.soapAction = "urn:getCustomer";
    soap.responses = {response("resp-soap", "Response 1", 200, "<customer/>")};
    soap.responses[0].mediaType = "text/xml;charset=UTF-8";
    mock.operations = {get, soap};
    project.mockServices = {mock};
    return project;
}

// Wraps the given request data in an event for the service "mock-1"; this id must match the one
// set in mockProject. The initializer is positional, so the values have to follow the field order
// of MockRequestEvent.
host::MockRequestEvent event(std::uint64_t id, std::string method, std::string path, std::string query,
                             host::HeaderList headers, std::string body = {}) {
    return host::MockRequestEvent{"mock-1",          id,
                                  std::move(method), std::move(path),
                                  std::move(query),  std::move(headers),
                                  std::move(body),   "127.0.0.1:50912"};
}

TEST(MockSnapshots, grabMockServiceOperationAndResponse) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    // Skips before anything is changed, so a normal test run keeps its palette, theme and
    // language.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    // Applying a theme may change the application's palette, so the present one is kept for the
    // end.
    const QPalette saved = QApplication::palette();
    auto& catalogue = model::MessageCatalogue::instance();

    for (const bool dark : {false, true}) {
        // Look and language are both set before the window is created, so it is built with them
        // from the start.
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            // New stores for each pass, so every series starts with a stopped service and an empty
            // log. They are declared before the window and therefore outlive it.
            test::UiStores stores;
            const std::string projectId = stores.workspace->newProject();
            // Overwrites the whole new project with the sample, passing its own id back in.
            stores.workspace->edit(
                projectId, [&](const model::EditableNode& node) { *node.project = mockProject(projectId); });
            MainWindow window(stores.services());
            window.resize(1320, 900);
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            // Expands the service and its REST operation so that their children show in the tree.
            for (const char* id : {"mock-1", "op-get"}) stores.workspace->toggle(id, true);
            stores.workspace->select("mock-1");
            // Has to be taken before the start below, as it shows the stopped service.
            save(window, folder, QStringLiteral("mock-stopped") + suffix);

            ASSERT_TRUE(test::await(stores.mocks->start("mock-1")).ok());
            // Requests as the listener hands them over; their answers go nowhere.
            const host::HeaderList json = {{"host", "localhost:8088"}, {"accept", "application/json"}};
            // The four requests cover different cases. The first has nothing that a rule looks
            // for, the second carries status=open for "Rule 1", the third uses POST, which no REST
            // operation here declares, and the fourth carries the header named in "Rule 2",
            // written in lower case. Each is awaited, so the log is filled in this order before
            // the picture.
            test::await(stores.mocks->handleRequest(event(1, "GET", "/shop/orders/42", "", json)));
            test::await(stores.mocks->handleRequest(event(2, "GET", "/shop/orders/7", "status=open", json)));
            test::await(stores.mocks->handleRequest(event(3, "POST", "/shop/orders", "",
                                                          {{"content-type", "application/json"}},
                                                          "{\"item\":\"tea\"}")));
            test::await(
                stores.mocks->handleRequest(event(4, "GET", "/shop/orders/9", "", {{"x-tenant", "north"}})));
            save(window, folder, QStringLiteral("mock-log") + suffix);
            if (auto* tabs =
                    window.findChild<MockLogPanel*>()->findChild<QTabBar*>(QStringLiteral("logTabs")))
                tabs->setCurrentIndex(1);
            save(window, folder, QStringLiteral("mock-log-response") + suffix);

            stores.workspace->select("op-get");
            save(window, folder, QStringLiteral("mock-operation") + suffix);
            stores.workspace->select("resp-1");
            save(window, folder, QStringLiteral("mock-response") + suffix);
            // Stopped while the stores still exist, so that the next pass can start its own
            // "mock-1".
            test::await(stores.mocks->stop("mock-1"));
        }
    }
    Theme::apply(*qApp, Theme::Mode::Light);
    // Comes after the theme call, which could otherwise overwrite the restored palette.
    QApplication::setPalette(saved);
    catalogue.setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
