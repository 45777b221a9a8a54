/*
 * Tests looking up REST requests in a project and sending them through the general workspace.
 * restProject builds a small tree, which the fixture writes to a temporary file and opens again,
 * so the tests work on a project that has passed through reading and writing. A send by node id
 * gathers verb, path and credentials from the levels above the request and stores an exchange that
 * response() returns under the same id. RestWorkspace must be alive for this to happen.
 */
#include "rest/RestWorkspace.h"

#include "host/NativeHost.h"
#include "model/NodeStatus.h"
#include "model/ProjectFile.h"
#include "rest/RestSend.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QFile>
#include <QTemporaryDir>

namespace quillmar::rest {
namespace {

using test::await;

// A project with one REST service: Orders / "Order by id" (/orders/{id}) / "Fetch" (GET) with
// request rr-1 "Request 1" (id = 42, no auth of its own, so the project's Basic applies) and
// "Remove" (DELETE) with rr-2 "Request 1" (auth none).
model::Project restProject(const std::string& endpoint) {
    model::Project project = model::newProject("Shop");
    // The user is a placeholder, so the auth description only reads "bob" if the project's
    // properties are expanded at send time.
    project.auth = model::AuthSettings{model::AuthType::Basic, "${#Project#user}", "pw", {}, {}, {}};
    project.properties = {{"user", "bob"}};
    model::RestRequest fetch;
    fetch.id = "rr-1";
    fetch.name = "Request 1";
    fetch.endpoint = endpoint;
    // The template parameter fills {id} in the resource path and the query parameter is appended:
    // "/orders/{id}" becomes "/orders/42?full=yes".
    fetch.params = {{"id", "42", model::ParamStyle::Template, false}, {"full", "yes", model::ParamStyle::Query, false}};
    // Copies fetch as it stands, so name, parameters and endpoint are shared at first, and only
    // the lines below make it differ. The equal name "Request 1" is intended: the method name
    // tells the two apart in a lookup.
    model::RestRequest remove = fetch;
    remove.id = "rr-2";
    // An explicit None is not the same as no auth at all. Without a value the project's Basic
    // applies; None switches it off for this request.
    remove.auth = model::AuthSettings{model::AuthType::None, {}, {}, {}, {}, {}};
    remove.endpoint += "/delay/300";
    // The method stores a copy of the request, so fetch and remove must be complete by now.
    model::RestMethod get{"m-get", "Fetch", model::HttpMethod::Get, {}, {fetch}};
    model::RestMethod del{"m-del", "Remove", model::HttpMethod::Delete, {}, {remove}};
    model::RestResource resource{"res-1", "Order by id", "/orders/{id}", {}, {get, del}};
    project.restServices.push_back(model::RestService{"svc-1", "Orders", {endpoint}, {resource}});
    return project;
}

// A full path uses the names of service, resource, method and request. The method part is its name
// "Fetch", not its verb, so ".../GET/..." finds nothing. An id matches only a request; a path that
// stops early or a method's id gives no result.
TEST(FindRestRequestTest, findsByNamePathOrId) {
    const model::Project project = restProject("http://h");
    struct Case {
        const char* wanted;
        const char* requestId;  // nullptr: not found
    } cases[] = {
        {"Orders/Order by id/Fetch/Request 1", "rr-1"},
        {"Orders/Order by id/Remove/Request 1", "rr-2"},
        {"rr-2", "rr-2"},
        {"Orders/Order by id/GET/Request 1", nullptr},
        {"Orders/Order by id/Fetch", nullptr},
        {"m-get", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        const auto found = findRestRequest(project, c.wanted);
        ASSERT_EQ(found.has_value(), c.requestId != nullptr);
        // The assertion above has confirmed that a miss was expected, so there is nothing to look
        // into.
        if (!found) continue;
        EXPECT_EQ(found->request->id, c.requestId);
        // The result also carries the levels above the request, which a send needs for path and
        // inherited settings.
        EXPECT_EQ(found->service->id, "svc-1");
        EXPECT_EQ(found->resource->id, "res-1");
    }
}

// The workspace's send for REST request nodes, with the REST side installed as its sender.
class RestWorkspaceTest : public ::testing::Test {
protected:
    // Builds from the bottom up, since each object takes references to those before it: host,
    // bridge, workspace, then the REST side. The project is opened last, when everything is in
    // place.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(directory.isValid());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        rest = std::make_unique<RestWorkspace>(*workspace, *bridge);

        const QString file = directory.filePath(QStringLiteral("shop.quillmar.yaml"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Written at run time because the endpoint contains the address of the server started for
        // this test.
        out.write(QByteArray::fromStdString(model::writeProject(restProject(server.url("/echo")))));
        // Closing flushes the buffered bytes; otherwise openProject could read an incomplete file.
        out.close();
        auto opened = await(workspace->openProject(file.toStdString()));
        // Two conditions: the call must have produced a value, and that value must itself count as
        // success.
        ASSERT_TRUE(opened && *opened);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Members are destroyed in reverse order, so rest goes before workspace, then bridge and host.
    // Reordering them could leave a reference to an object that is already gone.
    QTemporaryDir directory;
    test::TestHttpServer server;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::unique_ptr<RestWorkspace> rest;
};

// The request itself holds neither verb nor path nor credentials: GET comes from the method node,
// "/orders/{id}" from the resource and Basic from the project.
TEST_F(RestWorkspaceTest, sendsWithTheMethodNodesVerbTheResourcePathAndTheProjectsAuth) {
    await(workspace->send("rr-1"));
    // Returns a pointer that is null as long as no exchange exists for the id, hence the check
    // before use.
    const model::Exchange* exchange = workspace->response("rr-1");
    ASSERT_TRUE(exchange);
    EXPECT_FALSE(exchange->running);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    const auto echo = nlohmann::json::parse(exchange->response->body);
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["path"], "/echo/orders/42?full=yes");
    ASSERT_TRUE(exchange->sent);
    EXPECT_EQ(exchange->sent->auth, "Basic as bob");
    EXPECT_EQ(model::requestStatus(exchange), model::NodeStatus::Ok);
    // Sending stores a result but does not change the project, so it must not be marked as having
    // unsaved changes.
    EXPECT_FALSE(workspace->entries()[0]->dirty);
}

// Starts one send without waiting, tries a second for the same id, and only then waits for the
// first. The list of states shows what a listener would have seen.
TEST_F(RestWorkspaceTest, showsRunningUntilTheAnswerAndIgnoresASecondSendMeanwhile) {
    std::vector<bool> runningStates;
    QObject::connect(workspace.get(), &model::Workspace::responseChanged, workspace.get(),
                     [&](const std::string& id) {
                         // The signal carries the id of any node that changed; only rr-2 is of
                         // interest. The state is read at the moment of the signal, not later.
                         if (id == "rr-2") runningStates.push_back(workspace->response("rr-2")->running);
                     });
    // A QCoro task starts running at the call and continues up to its first real wait. The
    // exchange therefore exists on the next line, before anything is awaited.
    QCoro::Task<> first = workspace->send("rr-2");
    ASSERT_TRUE(workspace->response("rr-2"));
    EXPECT_EQ(model::requestStatus(workspace->response("rr-2")), model::NodeStatus::Running);
    await(workspace->send("rr-2"));  // ignored: the first still runs
    // The task can only be moved, not copied. This wait ends when the server has answered.
    await(std::move(first));

    const model::Exchange* exchange = workspace->response("rr-2");
    ASSERT_TRUE(exchange && exchange->response) << (exchange ? exchange->error.value_or("") : "");
    EXPECT_EQ(exchange->sent->method, "DELETE");
    EXPECT_FALSE(exchange->sent->auth) << "the request's own none overrides the project";
    EXPECT_EQ(exchange->response->status, 200);
    // Two signals while running and one at the end, all from the first send. An accepted second
    // send would add further entries.
    EXPECT_EQ(runningStates, (std::vector<bool>{true, true, false}));
}

// A failure before the network still leaves an exchange, which marks the node as bad. Service,
// resource and method nodes have nothing to send, so no exchange appears for them.
TEST_F(RestWorkspaceTest, aFailedSendShowsAsBadAndOtherNodesAreNotSent) {
    // The endpoint is changed through edit() on the opened project; the blank text counts as no
    // endpoint.
    ASSERT_TRUE(workspace->edit("rr-1", [](const model::EditableNode& node) { node.restRequest->endpoint = " "; }));
    await(workspace->send("rr-1"));
    const model::Exchange* exchange = workspace->response("rr-1");
    ASSERT_TRUE(exchange);
    EXPECT_EQ(exchange->error, "No endpoint given.");
    EXPECT_EQ(model::requestStatus(exchange), model::NodeStatus::Bad);
    for (const char* id : {"svc-1", "res-1", "m-get"}) {
        await(workspace->send(id));
        EXPECT_FALSE(workspace->response(id)) << id;
    }
}

// Destroying the REST side must also withdraw it as sender. A later send then does nothing: it
// neither calls into the destroyed object nor leaves an error exchange.
TEST_F(RestWorkspaceTest, nothingIsSentOnceTheRestSideIsGone) {
    rest.reset();
    await(workspace->send("rr-1"));
    EXPECT_FALSE(workspace->response("rr-1"));
}

// Results are kept by node id, so deleting the node must remove its entry too; otherwise
// response() would still return an exchange for a request that no longer exists.
TEST_F(RestWorkspaceTest, theExchangeLeavesWithItsRequest) {
    await(workspace->send("rr-1"));
    ASSERT_TRUE(workspace->response("rr-1"));
    EXPECT_TRUE(workspace->deleteNode("rr-1"));
    EXPECT_FALSE(workspace->response("rr-1"));
}

}  // namespace
}  // namespace quillmar::rest
