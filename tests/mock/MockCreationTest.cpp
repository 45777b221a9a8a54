/*
 * Checks which names, ports, paths and endpoints new mock services, operations and responses
 * receive, and how log entries become readable text. The fixture writes a prepared project to a
 * temporary YAML file, opens it through a workspace and lets the mock layer add to it; the tests
 * then look up the results in the workspace by the returned ids. The expected values follow from
 * what the prepared project already holds, so a change there shifts them. The log text test needs
 * no workspace and works on an entry filled by hand.
 */
#include "mock/MockLogText.h"
#include "mock/Mocks.h"

#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "testing/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quillmar::mock {
namespace {

using test::await;

// A project with two mock services on 8088 and 8089, an interface whose WSDL is not stored and a
// REST service with a resource of empty path.
model::Project creationProject() {
    model::Project project = model::newProject("Shop");
    // Both ports count as taken, which is why the first mock created by a test is expected on
    // 8090.
    for (const std::int64_t port : {8088, 8089}) {
        model::MockService mock;
        mock.id = model::newId();
        mock.name = "Mock service";
        mock.port = port;
        project.mockServices.push_back(mock);
    }
    // Leaves just one service called "Mock service", so the next one with that base name has to
    // become "Mock service 2".
    project.mockServices[1].name = "Other";
    model::Interface iface;
    iface.id = "iface";
    // The blanks and parentheses matter: the mock's name keeps them, while its path is expected to
    // drop them and become "/OrderService2".
    iface.name = "Order Service (2)";
    iface.soapVersion = model::SoapVersion::Soap12;
    iface.definitionUrl = "http://example.invalid/orders?wsdl";
    for (const char* name : {"GetOrder", "PlaceOrder"}) {
        model::Operation operation;
        operation.id = model::newId();
        operation.name = name;
        // The std::string makes this a comparison of contents; comparing the char pointer with the
        // literal would compare addresses. PlaceOrder gets an empty action to show that a missing
        // one stays empty in the mock.
        operation.soapAction = name == std::string("GetOrder") ? "urn:GetOrder" : "";
        iface.operations.push_back(operation);
    }
    project.interfaces.push_back(iface);
    model::RestService service;
    service.id = "service";
    service.name = "Orders";
    service.endpoints = {"http://localhost:8091"};
    model::RestResource root;
    root.id = model::newId();
    root.name = "root";
    for (const model::HttpMethod method : {model::HttpMethod::Get, model::HttpMethod::Post}) {
        model::RestMethod restMethod;
        restMethod.id = model::newId();
        restMethod.name = std::string(model::httpMethodName(method));
        restMethod.method = method;
        root.methods.push_back(restMethod);
    }
    // The copy brings along root's ids as well as its methods, so the resource and the method it
    // keeps each need a new id to stay distinct.
    model::RestResource item = root;
    item.id = model::newId();
    item.path = "/orders/{id}";
    // Keeps GET and drops POST, which makes three methods in the whole service: two at the root
    // and one here.
    item.methods.resize(1);
    item.methods[0].id = model::newId();
    service.resources = {root, item};
    project.restServices.push_back(service);
    return project;
}

class MockCreationTest : public ::testing::Test {
protected:
    // Builds the objects from the host upwards, because each later one is handed references to the
    // earlier ones. A failed ASSERT ends the set-up and the test body is then not run.
    void SetUp() override {
        // The tests compare message texts and generated names literally, so the language must be
        // fixed before anything is created.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created.ok()) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        mocks = std::make_unique<Mocks>(*workspace, *bridge, dialogs, scripts.function());
        const std::string file = directory.filePath(QStringLiteral("shop.yaml")).toStdString();
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(model::writeProject(creationProject())));
        // Closing flushes the buffered text to disk; the workspace reads the same file right
        // afterwards.
        out.close();
        ASSERT_TRUE(await(workspace->openProject(file)).ok());
        projectId = project().id;
    }
    void TearDown() override {
        // The mock layer was given references to the workspace, the bridge and the script runner,
        // so it goes while they still exist.
        mocks.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // The fixture opens one project, so the first entry is the one under test. The result is a
    // reference into the workspace and shows later edits.
    const model::Project& project() const { return workspace->entries().front()->project; }
    // Expects the id of an existing mock service, since neither the node nor its mock pointer is
    // checked.
    const model::MockService& mock(const std::string& id) const { return *workspace->node(id)->mock; }

    QTemporaryDir directory;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    testing::ScriptRunner scripts;
    std::unique_ptr<Mocks> mocks;
    std::string projectId;
};

TEST_F(MockCreationTest, emptyMockTakesTheNextFreePortAUniqueNameAndOneRestOperation) {
    const std::optional<std::string> id = mocks->createEmpty(projectId);
    ASSERT_TRUE(id);
    // A copy, so the references taken from it below stay valid while more operations and responses
    // are added to the workspace.
    const model::MockService created = mock(*id);
    EXPECT_EQ(created.port, 8090);
    EXPECT_EQ(created.name, "Mock service 2");
    EXPECT_EQ(created.path, "/mock");
    ASSERT_EQ(created.operations.size(), 1u);
    const model::MockOperation& operation = created.operations[0];
    EXPECT_EQ(operation.name, "GET /");
    EXPECT_EQ(operation.kind, model::MockKind::Rest);
    EXPECT_EQ(operation.method, model::HttpMethod::Get);
    EXPECT_EQ(operation.path, "/");
    EXPECT_EQ(operation.defaultResponse, "Response 1");
    ASSERT_EQ(operation.responses.size(), 1u);
    EXPECT_EQ(operation.responses[0].body, "{}");
    EXPECT_EQ(operation.responses[0].mediaType, "application/json");
    // Selection goes to the operation here, whereas the mocks made from an interface or a REST
    // service end up selected themselves.
    EXPECT_EQ(workspace->selectedId(), operation.id) << "the new operation is selected";
    EXPECT_TRUE(workspace->isExpanded(projectId));
    EXPECT_TRUE(workspace->isExpanded(*id));
    EXPECT_TRUE(workspace->entries().front()->dirty);

    // Operations and responses get unique names; a copy carries the copy label.
    const std::optional<std::string> second = mocks->addOperation(*id, model::MockKind::Rest);
    // The REST operation added just before wants the name "GET /" again and gets a number; the
    // SOAP one has a different base name, so it needs none.
    const std::optional<std::string> soap = mocks->addOperation(*id, model::MockKind::Soap);
    ASSERT_TRUE(second && soap);
    EXPECT_EQ(workspace->node(*second)->mockOperation->name, "GET / 2");
    const model::MockOperation& soapOperation = *workspace->node(*soap)->mockOperation;
    EXPECT_EQ(soapOperation.name, "Operation");
    EXPECT_EQ(soapOperation.responses.at(0).mediaType, "text/xml;charset=UTF-8");
    // A new SOAP response starts without a body, unlike a REST one, which starts with "{}".
    EXPECT_TRUE(soapOperation.responses.at(0).body.empty());

    const std::string firstResponse = operation.responses[0].id;
    // Copying the same source twice shows both steps of the naming: first the copy label alone,
    // then the label with a 2.
    const std::optional<std::string> copy1 = mocks->addResponse(operation.id, firstResponse);
    const std::optional<std::string> copy2 = mocks->addResponse(operation.id, firstResponse);
    const std::optional<std::string> fresh = mocks->addResponse(operation.id);
    ASSERT_TRUE(copy1 && copy2 && fresh);
    EXPECT_EQ(workspace->node(*copy1)->mockResponse->name, "Response 1 copy");
    EXPECT_EQ(workspace->node(*copy2)->mockResponse->name, "Response 1 copy 2");
    EXPECT_EQ(workspace->node(*copy2)->mockResponse->body, "{}");
    EXPECT_NE(*copy2, firstResponse);
    const model::MockResponseDef& added = *workspace->node(*fresh)->mockResponse;
    // Three responses exist by now, the original and two copies. The new one is numbered 4
    // although "Response 2" is unused, so the number follows the count and not the first gap.
    EXPECT_EQ(added.name, "Response 4");
    EXPECT_TRUE(added.body.empty());
    EXPECT_EQ(added.mediaType, "application/json") << "the first response's media type";
    EXPECT_EQ(workspace->selectedId(), *fresh);
}

TEST_F(MockCreationTest, mockFromAnInterfaceWithoutStoredWsdlHasEmptyResponsesAndSaysSo) {
    const std::optional<std::string> id = await(mocks->createFromInterface("iface"));
    ASSERT_TRUE(id);
    const model::MockService created = mock(*id);
    EXPECT_EQ(created.name, "Order Service (2) Mock");
    EXPECT_EQ(created.path, "/OrderService2");
    ASSERT_EQ(created.operations.size(), 2u);
    EXPECT_EQ(created.operations[0].name, "GetOrder");
    EXPECT_EQ(created.operations[0].soapAction, "urn:GetOrder");
    EXPECT_EQ(created.operations[0].interfaceId, "iface");
    // The mock operation points back to its origin by id, so the link does not depend on the name.
    EXPECT_EQ(created.operations[0].operationId, project().interfaces[0].operations[0].id);
    EXPECT_TRUE(created.operations[1].soapAction.empty());
    for (const model::MockOperation& operation : created.operations) {
        EXPECT_EQ(operation.kind, model::MockKind::Soap);
        ASSERT_EQ(operation.responses.size(), 1u);
        EXPECT_EQ(operation.responses[0].name, "Response 1");
        EXPECT_EQ(operation.responses[0].status, 200);
        // This media type follows from the interface being SOAP 1.2; an operation added by hand
        // above got text/xml.
        EXPECT_EQ(operation.responses[0].mediaType, "application/soap+xml;charset=UTF-8");
        EXPECT_TRUE(operation.responses[0].body.empty());
    }
    // Must be fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(dialogs.notices.empty());
    EXPECT_EQ(dialogs.notices.back().text, "No WSDL stored, responses are empty");
    EXPECT_EQ(dialogs.notices.back().kind, model::NoticeKind::Error);
    EXPECT_EQ(workspace->selectedId(), *id);
    // The interface began without endpoints, so the single entry is the new mock's address, made
    // of its port and path.
    EXPECT_EQ(project().interfaces[0].endpoints,
              (std::vector<std::string>{"http://localhost:8090/OrderService2"}));

    // A second mock has its own port, so its address joins too; the same address never twice.
    const std::optional<std::string> again = await(mocks->createFromInterface("iface"));
    ASSERT_TRUE(again);
    EXPECT_EQ(mock(*again).name, "Order Service (2) Mock 2");
    // The second mock was on 8091. Moving it to 8090 frees 8091 for the third, whose address then
    // equals one already in the endpoint list.
    workspace->edit(*again, [](const model::EditableNode& node) { node.mock->port = 8090; });
    const std::optional<std::string> third = await(mocks->createFromInterface("iface"));
    ASSERT_TRUE(third);
    EXPECT_EQ(mock(*third).port, 8091);
    // Three mocks but two addresses: the third one's 8091 address was already added for the second
    // and is not repeated.
    EXPECT_EQ(project().interfaces[0].endpoints,
              (std::vector<std::string>{"http://localhost:8090/OrderService2",
                                        "http://localhost:8091/OrderService2"}));
}

TEST_F(MockCreationTest, mockFromARestServiceHasOneOperationPerMethod) {
    const std::optional<std::string> id = mocks->createFromRestService("service");
    ASSERT_TRUE(id);
    const model::MockService created = mock(*id);
    EXPECT_EQ(created.name, "Orders Mock");
    EXPECT_TRUE(created.path.empty());
    std::vector<std::string> names;
    for (const model::MockOperation& operation : created.operations) {
        names.push_back(operation.name);
        EXPECT_EQ(operation.responses.at(0).body, "{}");
        EXPECT_EQ(operation.defaultResponse, "Response 1");
    }
    // The order is resource by resource and, within each, method by method. The root's empty path
    // is written as "/".
    EXPECT_EQ(names, (std::vector<std::string>{"GET /", "POST /", "GET /orders/{id}"}));
    EXPECT_EQ(created.operations[2].path, "/orders/{id}");
    EXPECT_EQ(created.operations[1].method, model::HttpMethod::Post);
    // The mock's address is appended, so the endpoint that was there keeps its first place.
    EXPECT_EQ(project().restServices[0].endpoints,
              (std::vector<std::string>{"http://localhost:8091", "http://localhost:8090"}));
    EXPECT_EQ(workspace->selectedId(), *id);
    // An unknown id gives an empty result, not an error to handle.
    EXPECT_FALSE(mocks->createFromRestService("no-such-service"));
}

TEST(MockLogTextTest, requestAndResponseTextsShowHeadersAndReadableBodies) {
    MockLogEntry entry;
    entry.method = "POST";
    entry.path = "/orders";
    entry.query = "a=1";
    entry.requestHeaders = {{"content-type", "application/json"}, {"x-a", "1"}};
    // Compact on purpose, so that the indented text expected below can only come from
    // reformatting.
    entry.requestBody = "{\"id\":7,\"items\":[1]}";
    entry.status = 500;
    entry.responseHeaders = {{"Content-Type", "text/xml"}};
    entry.responseBody = "<a><b>x</b></a>";
    EXPECT_EQ(requestText(entry),
              "POST /orders?a=1\ncontent-type: application/json\nx-a: 1\n\n{\n  \"id\": 7,\n  \"items\": [\n "
              "   1\n  ]\n}");
    EXPECT_EQ(responseText(entry), "HTTP 500\nContent-Type: text/xml\n\n<a>\n  <b>x</b>\n</a>");
    // A body that parses as neither JSON nor XML has to come back unchanged, even if it contains a
    // brace or begins like a tag.
    EXPECT_EQ(readableBody("plain {text"), "plain {text");
    EXPECT_EQ(readableBody("<unclosed>"), "<unclosed>");
    // So far the entry has a status of 500 but no error text, so the status is enough to count as
    // failed.
    EXPECT_TRUE(isFailedEntry(entry));
    // The three fields are filled from weakest to strongest and earlier ones are left set: an
    // error hides the reason, and a response name hides both.
    entry.reason = "no matching operation";
    EXPECT_EQ(outcomeText(entry), "no matching operation");
    entry.error = "boom";
    EXPECT_EQ(outcomeText(entry), "boom");
    entry.response = "Response 1";
    EXPECT_EQ(outcomeText(entry), "Response 1");

    struct Case {
        const char* mediaType;
        const char* body;
        const char* language;
    };
    // A media type that names JSON or XML decides without a look at the body, also with a suffix
    // such as "+json" or a charset. With no type the first visible character decides, so the blank
    // before "[1]" is skipped.
    const Case cases[] = {{"application/hal+json", "", "json"},
                          {"", " [1]", "json"},
                          {"text/xml;charset=UTF-8", "", "xml"},
                          {"", "<a/>", "xml"},
                          {"text/plain", "hello", "text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mediaType) + " / " + c.body);
        EXPECT_EQ(responseBodyLanguage(c.mediaType, c.body), c.language);
    }
    EXPECT_EQ(mediaTypeSuggestions().size(), 19u);
    EXPECT_EQ(mediaTypeSuggestions().front(), "application/json");
}

}  // namespace
}  // namespace quillmar::mock
