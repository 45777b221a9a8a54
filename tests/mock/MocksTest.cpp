/*
 * Tests Mocks together with a native host, a workspace and a script runner, from the opened
 * project to the bytes a client receives. The fixture writes a sample project to a temporary file
 * and opens it; the tests then start its mocks and send HTTP calls from a second thread while the
 * test thread runs the event loop on which requests are answered. The reply is compared with the
 * expected text and often with the log entry for the same request. Two tests leave out the network
 * and pass events straight to handleRequest.
 */
#include "mock/Mocks.h"

#include "LoopbackClient.h"
#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "testing/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>

namespace quillmar::mock {
namespace {

using test::await;
using test::HttpCall;
using test::HttpResult;

// Each call makes a fresh id, so responses are told apart by id even when their names repeat.
model::MockResponseDef mockResponse(const std::string& name, std::string body, std::int64_t status = 200) {
    model::MockResponseDef r;
    r.id = model::newId();
    r.name = name;
    r.body = std::move(body);
    r.status = status;
    return r;
}

// A project with one REST mock (orders, sequence and script operations) and one SOAP mock.
model::Project sampleProject() {
    model::Project project = model::newProject("Shop");
    // Read by the placeholder ${#Project#customer} in the first order response.
    project.properties.push_back({"customer", "ACME"});

    model::MockService rest;
    rest.id = "rest-mock";
    rest.name = "Orders";
    rest.port = 0;
    // Operation paths are relative to this one: /orders/{id} is reached as /shop/orders/7.
    rest.path = "/shop";
    model::MockOperation order;
    order.id = "get-order";
    order.name = "getOrder";
    order.kind = model::MockKind::Rest;
    order.method = model::HttpMethod::Get;
    order.path = "/orders/{id}";
    // With no dispatch set, the two responses take turns. The {id} segment of the path fills ${id}
    // in the body.
    order.responses = {mockResponse("first", "order ${id} for ${#Project#customer}"), mockResponse("second", "second ${id}")};
    order.responses[0].mediaType = "text/plain";
    // Long enough to show up in the logged duration, which the sequence test expects to be at
    // least 300 ms.
    order.responses[1].delayMs = 300;
    model::MockOperation scripted;
    scripted.id = "scripted";
    scripted.name = "byScript";
    scripted.kind = model::MockKind::Rest;
    scripted.path = "/script";
    scripted.dispatch = model::Dispatch::Script;
    // The script does three things that tests look at: it logs a line, sets who for the
    // placeholder ${who}, and returns the name of a response. Null leaves the choice to the
    // default, here "normal".
    scripted.script = "log.info('tier', request.query.tier); context.who = request.headers['x-who'];\n"
                      "return request.query.tier === 'gold' ? 'vip' : null;";
    scripted.responses = {mockResponse("normal", "normal for ${who}"), mockResponse("vip", "vip for ${who}")};
    // A copy, so script dispatch and both responses come along; only the script that throws makes
    // it differ in behaviour.
    model::MockOperation failing = scripted;
    failing.id = "failing";
    failing.name = "failing";
    failing.path = "/fail";
    failing.script = "throw new Error('no way');";
    // Has no responses on purpose: it matches a request but has nothing to send.
    model::MockOperation empty;
    empty.id = "empty";
    empty.name = "empty";
    empty.kind = model::MockKind::Rest;
    empty.path = "/empty";
    rest.operations = {order, scripted, failing, empty};

    model::MockService soap;
    soap.id = "soap-mock";
    soap.name = "Soap";
    soap.port = 0;
    model::MockOperation get;
    get.id = "soap-get";
    get.name = "GetQuote";
    get.kind = model::MockKind::Soap;
    get.soapAction = "urn:GetQuote";
    get.responses = {mockResponse("quote", "<q/>")};
    soap.operations = {get};
    project.mockServices = {rest, soap};
    return project;
}

class MocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected notices and log texts are English, so the language is set before anything
        // produces one.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created.ok()) << created.error();
        nativeHost = std::move(*created);
        // Each object from here on works with the ones made before it, so the order of these lines
        // is fixed. Mocks is initialised before the project is opened.
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        mocks = std::make_unique<Mocks>(*workspace, *bridge, dialogs, scripts.function());
        await(mocks->init());
        open(sampleProject());
    }
    // Mocks goes first, while the workspace and bridge it was built on still exist. The catalogue
    // is shared by the whole process, so the language is set back to German for tests that run
    // later.
    void TearDown() override {
        mocks.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Goes through the written project format, so the tests see what a saved and reopened project
    // contains. A failed assertion leaves only this function; SetUp carries on.
    void open(const model::Project& project) {
        const std::string file = directory.filePath(QStringLiteral("shop.yaml")).toStdString();
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string text = model::writeProject(project);
        out.write(text.data(), static_cast<qint64>(text.size()));
        // Closing flushes the buffered text, so the workspace reads the complete file.
        out.close();
        Result<bool> opened = await(workspace->openProject(file));
        ASSERT_TRUE(opened.ok()) << opened.error();
    }

    std::uint16_t start(const std::string& id) {
        Result<std::uint16_t> port = await(mocks->start(id));
        EXPECT_TRUE(port.ok()) << (port.ok() ? "" : port.error());
        return port.ok() ? *port : 0;
    }

    // Sends the call from another thread while this one serves the event loop.
    HttpResult call(const HttpCall& httpCall) {
        auto client = std::async(std::launch::async, [httpCall] { return test::send(httpCall); });
        // Polls with a zero wait and runs the loop for 5 ms in between. Calling get() at once
        // would block the thread that has to answer, and the client would only see a timeout.
        while (client.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            test::runEventLoopFor(std::chrono::milliseconds(5));
        return client.get();
    }
    HttpResult get(std::uint16_t port, const std::string& target, std::vector<std::string> headers = {}) {
        HttpCall c;
        c.url = "http://127.0.0.1:" + std::to_string(port) + target;
        c.headers = std::move(headers);
        return call(c);
    }

    QTemporaryDir directory;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    // Members are destroyed in reverse order, so each object goes before the ones it was built
    // from.
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    testing::ScriptRunner scripts;
    std::unique_ptr<Mocks> mocks;
};

TEST_F(MocksTest, startedMockAnswersBySequenceWithExpandedPlaceholdersAndLogsEachRequest) {
    const std::uint16_t port = start("rest-mock");
    ASSERT_NE(port, 0);
    EXPECT_EQ(mocks->running(), (std::map<std::string, std::uint16_t>{{"rest-mock", port}}));
    ASSERT_FALSE(dialogs.notices.empty());
    EXPECT_EQ(dialogs.notices.back().text, "“Orders” is running on port " + std::to_string(port));
    EXPECT_EQ(mocks->mockUrl(*workspace->node("rest-mock")->mock), "http://localhost:" + std::to_string(port) + "/shop");
    // A second start is no error here: it returns the port in use. The host's own start refuses an
    // id that already runs.
    EXPECT_EQ(await(mocks->start("rest-mock")).value(), port) << "a running mock keeps its port";

    // The raw path keeps %20, but the placeholder gets the decoded segment "4 2".
    const HttpResult first = get(port, "/shop/orders/4%202?x=1");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "order 4 2 for ACME");
    EXPECT_EQ(first.headerValues("content-type"), (std::vector<std::string>{"text/plain"}));
    const HttpResult second = get(port, "/shop/orders/7");
    EXPECT_EQ(second.body, "second 7");
    // After two responses the sequence begins again, so the third request gets the first one.
    EXPECT_EQ(get(port, "/shop/orders/8").body, "order 8 for ACME");

    const auto& log = mocks->log("rest-mock");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_GT(log[0].id, log[1].id) << "newest first";
    // The newest entry is at index 0, so of three requests index 1 is the second, the one with the
    // 300 ms delay.
    const MockLogEntry& delayed = log[1];
    EXPECT_EQ(delayed.method, "GET");
    EXPECT_EQ(delayed.path, "/shop/orders/7");
    EXPECT_EQ(delayed.operation, "getOrder");
    EXPECT_EQ(delayed.response, "second");
    EXPECT_EQ(delayed.reason, "in sequence (#2)");
    EXPECT_EQ(delayed.status, 200);
    EXPECT_EQ(delayed.responseBody, "second 7");
    EXPECT_GE(delayed.durationMs, 300) << "the response's delay is part of the time";
    EXPECT_EQ(log[2].query, "x=1");
    EXPECT_EQ(log[2].remote.rfind("127.0.0.1:", 0), 0u);
    // The position counts requests and is not reduced to the two responses: it stands at 3, not 1.
    EXPECT_EQ(mocks->sequencePosition("get-order"), 3);

    // Starting any mock restarts every sequence.
    start("soap-mock");
    EXPECT_EQ(mocks->sequencePosition("get-order"), 0);
    // Shows the reset at work: from position 3 the next answer would have been "second 9".
    EXPECT_EQ(get(port, "/shop/orders/9").body, "order 9 for ACME");

    mocks->clearLog("rest-mock");
    EXPECT_TRUE(mocks->log("rest-mock").empty());
    await(mocks->stop("rest-mock"));
    EXPECT_FALSE(mocks->isRunning("rest-mock"));
    // Asks the host as well, since Mocks could forget a mock whose listener is still open.
    EXPECT_FALSE(await(bridge->mock_running()).value().contains("rest-mock"));
}

TEST_F(MocksTest, unmatchedRequestsFailuresAndScriptsAreAnsweredAndLogged) {
    const std::uint16_t port = start("rest-mock");
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> headers;
        long status;
        std::string body;
        std::optional<std::string> operation;
        std::string reason;
        std::optional<std::string> error;
    };
    // /shopping starts with the text /shop but is not below it, so the mock path has to match
    // whole segments. The case without responses still has a reason, because the sequence picks a
    // place before the lack is found; a failing script leaves the reason empty.
    const Case cases[] = {
        {"outside the mock path", "/shopping", {}, 404, "No mock operation matches GET /shopping", std::nullopt,
         "no matching operation", std::nullopt},
        {"script chooses", "/shop/script?tier=gold", {"X-Who: Ann"}, 200, "vip for Ann", "byScript",
         "script returned “vip”", std::nullopt},
        {"script without result", "/shop/script", {"X-Who: Bob"}, 200, "normal for Bob", "byScript",
         "script without result → default response", std::nullopt},
        {"script error", "/shop/fail", {}, 500, "Dispatch script: Error: no way", "failing", "",
         "Dispatch script: Error: no way"},
        {"no responses", "/shop/empty", {}, 500, "“empty” has no response", "empty", "in sequence (#1)",
         "“empty” has no response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult result = get(port, c.target, c.headers);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        // The newest entry is in front, so it belongs to the request just sent.
        const MockLogEntry& entry = mocks->log("rest-mock").front();
        EXPECT_EQ(entry.operation, c.operation);
        EXPECT_EQ(entry.reason, c.reason);
        EXPECT_EQ(entry.error, c.error);
        EXPECT_EQ(entry.status, c.status);
    }
    // Five requests were logged newest first, so the second case stands at index 5 - 2 = 3.
    const MockLogEntry& gold = mocks->log("rest-mock")[3];
    ASSERT_EQ(gold.logs.size(), 1u);
    // The two arguments of log.info become one message, joined by a blank.
    EXPECT_EQ(gold.logs[0].message, "tier gold");
}

TEST_F(MocksTest, soapRequestsMatchByActionAndUnknownOnesGetAFault) {
    const std::uint16_t port = start("soap-mock");
    HttpCall quote;
    quote.url = "http://127.0.0.1:" + std::to_string(port) + "/any";
    quote.method = "POST";
    // The header value carries quotes while the operation stores urn:GetQuote without them; the
    // match has to ignore them.
    quote.headers = {"SOAPAction: \"urn:GetQuote\"", "Content-Type: text/xml"};
    quote.body = "<x/>";
    EXPECT_EQ(call(quote).body, "<q/>");

    // Replacing the headers drops the SOAPAction, so only the envelope is left to match by.
    HttpCall unknown = quote;
    unknown.headers = {"Content-Type: application/soap+xml;charset=utf-8"};
    // An envelope without body element: not even the only SOAP operation takes it.
    unknown.body = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>";
    const HttpResult fault = call(unknown);
    EXPECT_EQ(fault.status, 500);
    // The fault follows the request's SOAP version. This is 1.2, with its own media type and the
    // code Receiver, where 1.1 would say Server.
    EXPECT_EQ(fault.headerValues("content-type"), (std::vector<std::string>{"application/soap+xml;charset=UTF-8"}));
    EXPECT_NE(fault.body.find("<soap:Value>soap:Receiver</soap:Value>"), std::string::npos) << fault.body;
}

TEST_F(MocksTest, aPortInUseIsReportedAndTheMockStaysStopped) {
    const std::uint16_t port = start("rest-mock");
    // Gives the SOAP mock the port that the REST mock already holds.
    ASSERT_TRUE(workspace->edit("soap-mock", [port](const model::EditableNode& node) { node.mock->port = port; }));
    Result<std::uint16_t> failed = await(mocks->start("soap-mock"));
    ASSERT_FALSE(failed.ok());
    // German despite the English setting: the text comes from the host and is passed on as it is,
    // both in the result and in the notice.
    const std::string expected = "Port " + std::to_string(port) + " lässt sich nicht öffnen: ";
    EXPECT_EQ(failed.error().rfind(expected, 0), 0u) << failed.error();
    EXPECT_EQ(dialogs.notices.back().kind, model::NoticeKind::Error);
    EXPECT_EQ(dialogs.notices.back().text, failed.error());
    EXPECT_FALSE(mocks->isRunning("soap-mock"));

    // 70000 is over the highest port, 65535. Cut down to 16 bits it would become 4464 and might
    // open, so the value has to be refused before it is narrowed.
    ASSERT_TRUE(workspace->edit("soap-mock", [](const model::EditableNode& node) { node.mock->port = 70000; }));
    Result<std::uint16_t> badPort = await(mocks->start("soap-mock"));
    ASSERT_FALSE(badPort.ok());
    EXPECT_EQ(badPort.error().rfind("Port 70000 lässt sich nicht öffnen: ", 0), 0u) << badPort.error();
}

TEST_F(MocksTest, eventsOfUnknownOrStoppedMocksGet500AndAreLogged) {
    // No client waits under this request id, so the outcome shows only in the log, which is kept
    // per mock id even when the project has no such mock.
    await(mocks->handleRequest(host::MockRequestEvent{"no-such-mock", 999, "GET", "/", "", {}, "", "127.0.0.1:1"}));
    ASSERT_EQ(mocks->log("no-such-mock").size(), 1u);
    EXPECT_EQ(mocks->log("no-such-mock").front().error, "Mock no longer exists");
    EXPECT_EQ(mocks->log("no-such-mock").front().status, 500);
    EXPECT_EQ(mocks->log("no-such-mock").front().responseBody, "Mock no longer exists");

    // This mock is in the project but was never started, which gives a different error from the
    // unknown one above.
    await(mocks->handleRequest(host::MockRequestEvent{"rest-mock", 1000, "GET", "/shop/orders/1", "", {}, "", ""}));
    EXPECT_EQ(mocks->log("rest-mock").front().error, "Mock “Orders” is not running");
}

TEST_F(MocksTest, theLogKeepsThe200NewestEntries) {
    // 201 events are one more than the log holds: /0, the oldest, drops out, leaving /200 in front
    // and /1 at the end.
    for (std::uint64_t i = 0; i < 201; ++i)
        await(mocks->handleRequest(host::MockRequestEvent{"gone", i, "GET", "/" + std::to_string(i), "", {}, "", ""}));
    const auto& log = mocks->log("gone");
    ASSERT_EQ(log.size(), 200u);
    EXPECT_EQ(log.front().path, "/200");
    EXPECT_EQ(log.back().path, "/1");
}

TEST_F(MocksTest, deletingARunningMockStopsItsListener) {
    start("rest-mock");
    ASSERT_TRUE(workspace->deleteNode("rest-mock"));
    // The listener may still be open when deleteNode returns, so the loop runs in steps of 10 ms
    // for at most about a second and ends as soon as the mock is down.
    for (int i = 0; i < 100 && mocks->isRunning("rest-mock"); ++i) test::runEventLoopFor(std::chrono::milliseconds(10));
    EXPECT_FALSE(mocks->isRunning("rest-mock"));
    // The host's list must be empty too, which shows that the listener itself is gone and not just
    // its entry in Mocks.
    EXPECT_TRUE(await(bridge->mock_running()).value().empty());
}

}  // namespace
}  // namespace quillmar::mock
