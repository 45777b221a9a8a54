/*
 * Checks how REST requests are placed in a project's tree of services, resources, methods and
 * requests: from a full address, inside a given resource, as a copy, or by a move to another HTTP
 * method. All four ways find or create the method, make the request's name unique within it and
 * select the request. The tests prepare the tree through edit, run the operation and look the
 * returned id up again to reach the request and its parents. Table tests restore the project
 * before each case, because the cases before it have added records.
 */
#include "model/Workspace.h"

#include "RichWorkspaceFixture.h"
#include "model/RestUrl.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

// The rich project's REST part: service rs-1 "Pets" (https://pets.example) with resource res-1
// (/pets/{petId}, default petId=1) whose only method m-1 is PATCH (defaults: disabled query dry,
// header X-Key) with request rest-req-1 "Request 1".
class WorkspaceRestTest : public RichWorkspaceTest {
protected:
    // Puts the whole project back in one edit. The fresh copy takes over the id of the open
    // project, so that lookups by projectId keep working.
    void resetProject() {
        ASSERT_TRUE(workspace->edit(projectId, [this](const EditableNode& node) {
            Project rich = test::richProject();
            rich.id = projectId;
            *node.project = rich;
        }));
    }

    // Read from the project on each call, as edits may move the records; at() throws on a bad
    // index instead of reading past the end.
    const RestService& service(std::size_t i = 0) const { return project().restServices.at(i); }
    const RestResource& resource(std::size_t i = 0) const { return service().resources.at(i); }

    // Adds an empty method with one request named name.
    void addMethod(const char* resourceId, const char* methodId, HttpMethod method, const char* requestName) {
        // The method goes to the end, so m-1 keeps index 0. The request's id is derived from the
        // method's: m-get gets m-get-req. Parameters and endpoint stay at their defaults.
        ASSERT_TRUE(workspace->edit(resourceId, [&](const EditableNode& node) {
            RestMethod added;
            added.id = methodId;
            added.name = "added";
            added.method = method;
            RestRequest request;
            request.id = std::string(methodId) + "-req";
            request.name = requestName;
            added.requests.push_back(request);
            node.restResource->methods.push_back(added);
        }));
    }

    // Kept in stored order, since several tests check where a request was inserted and not just
    // that it exists.
    std::vector<std::string> requestNamesOf(const RestMethod& method) const {
        std::vector<std::string> names;
        for (const RestRequest& request : method.requests) names.push_back(request.name);
        return names;
    }
};

// The disabled flag is part of the comparison, so a default that is switched off has to stay off
// in the new request.
Param param(const char* name, const char* value, ParamStyle style, bool disabled = false) {
    return Param{name, value, style, disabled};
}

TEST_F(WorkspaceRestTest, addFromUrlFindsOrCreatesServiceResourceAndMethod) {
    struct Case {
        const char* name;
        // The address is split into endpoint, path and query. The endpoint selects the service,
        // the path the resource, and the query ends up in the request's parameters.
        const char* url;
        HttpMethod method;
        const char* serviceEndpoint;  // an endpoint of rs-1 set before the call
        // What the request lands in: found ids, or empty for a created record with these names.
        const char* serviceId;
        // A new service is named after the host as typed, with the port if there is one:
        // pets.example:8443, or Pets.Example with its capitals.
        const char* serviceName;
        const char* resourceId;
        const char* resourceName;
        // A trailing slash is dropped, so /pets/ gives /pets. The address with nothing but a slash
        // gives an empty path, and its resource is then named "/".
        const char* resourcePath;
        const char* methodId;
        const char* methodName;
        const char* requestName;
        std::vector<Param> requestParams;
        // application/json for the PATCH, POST and PUT cases, empty for GET and DELETE.
        const char* mediaType;
    };
    // The order is the resource's parameters, then the method's. petId has the default 1 in the
    // resource, but the address writes it as a bare {petId}, so its value becomes empty.
    const std::vector<Param> existingDefaults{param("petId", "", ParamStyle::Template),
                                              param("dry", "true", ParamStyle::Query, true),
                                              param("X-Key", "k", ParamStyle::Header)};
    // In the second case dry=no meets a default that is disabled: the value changes from true to
    // no, but the parameter stays disabled. Ports and schemes take part in the match, so :8443 and
    // HTTP each lead to a second service even though the host is the same.
    const Case cases[] = {
        {"everything found; the parsed template value replaces the default",
         "https://pets.example/pets/{petId}", HttpMethod::Patch, "https://pets.example", "rs-1", "Pets",
         "res-1", "Pet", "/pets/{petId}", "m-1", "Update pet", "Request 2", existingDefaults,
         "application/json"},
        {"a trailing slash on the service's endpoint still matches",
         "https://pets.example/pets/{petId}?dry=no",
         HttpMethod::Patch,
         "https://pets.example//",
         "rs-1",
         "Pets",
         "res-1",
         "Pet",
         "/pets/{petId}",
         "m-1",
         "Update pet",
         "Request 2",
         {param("petId", "", ParamStyle::Template), param("dry", "no", ParamStyle::Query, true),
          param("X-Key", "k", ParamStyle::Header)},
         "application/json"},
        {"service found, resource and method created",
         "https://pets.example/?limit=5",
         HttpMethod::Get,
         "https://pets.example",
         "rs-1",
         "Pets",
         "",
         "/",
         "",
         "",
         "GET",
         "Request 1",
         {param("limit", "5", ParamStyle::Query)},
         ""},
        {"method created in a found resource",
         "https://pets.example/pets/{petId}",
         HttpMethod::Delete,
         "https://pets.example",
         "rs-1",
         "Pets",
         "res-1",
         "Pet",
         "/pets/{petId}",
         "",
         "DELETE",
         "Request 1",
         {param("petId", "", ParamStyle::Template)},
         ""},
        {"another port is another service",
         "https://pets.example:8443/pets/",
         HttpMethod::Post,
         "https://pets.example",
         "",
         "pets.example:8443",
         "",
         "/pets",
         "/pets",
         "",
         "POST",
         "Request 1",
         {},
         "application/json"},
        {"another scheme is another service",
         "HTTP://Pets.Example/a/{b}/",
         HttpMethod::Put,
         "https://pets.example",
         "",
         "Pets.Example",
         "",
         "/a/{b}",
         "/a/{b}",
         "",
         "PUT",
         "Request 1",
         {param("b", "", ParamStyle::Template)},
         "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProject();
        ASSERT_TRUE(workspace->edit(
            "rs-1", [&](const EditableNode& node) { node.restService->endpoints = {c.serviceEndpoint}; }));
        // Nothing selected and every level collapsed, so the selection and the expanded nodes
        // checked at the end can only come from the call.
        workspace->select(std::nullopt);
        for (const std::string& id :
             {projectId, std::string("rs-1"), std::string("res-1"), std::string("m-1")}) {
            workspace->toggle(id, false);
        }

        Result<std::string> added = workspace->addRestFromUrl(c.url, c.method);
        ASSERT_TRUE(added.ok()) << added.error();
        std::optional<Node> node = workspace->node(*added);
        ASSERT_TRUE(node);
        // The pointers to request, method, resource and service used below depend on this kind, so
        // the test stops here if it is wrong.
        ASSERT_EQ(node->kind, NodeKind::RestRequest);
        EXPECT_EQ(node->project->id, projectId);
        EXPECT_EQ(project().restServices.size(), *c.serviceId ? 1u : 2u);

        const std::string endpoint = parseFullUrl(c.url)->endpoint;
        EXPECT_EQ(node->restRequest->endpoint, endpoint);
        if (*c.serviceId) {
            EXPECT_EQ(node->restService->id, c.serviceId);
        } else {
            EXPECT_EQ(node->restService->endpoints, std::vector<std::string>{endpoint});
        }
        EXPECT_EQ(node->restService->name, c.serviceName);
        if (*c.resourceId) {
            EXPECT_EQ(node->restResource->id, c.resourceId);
        }
        EXPECT_EQ(node->restResource->name, c.resourceName);
        EXPECT_EQ(node->restResource->path, c.resourcePath);
        if (*c.methodId) {
            EXPECT_EQ(node->restMethod->id, c.methodId);
        } else {
            // A created method has no parameters of its own; those from the address belong to the
            // request or the resource.
            EXPECT_TRUE(node->restMethod->params.empty());
        }
        EXPECT_EQ(node->restMethod->name, c.methodName);
        EXPECT_EQ(node->restMethod->method, c.method);

        const RestRequest& request = *node->restRequest;
        EXPECT_EQ(request.name, c.requestName);
        EXPECT_EQ(request.params, c.requestParams);
        EXPECT_EQ(request.mediaType, c.mediaType);
        // X-Key is a parameter of header style and is not repeated in the header list.
        EXPECT_TRUE(request.headers.empty());
        EXPECT_TRUE(request.body.empty());
        EXPECT_FALSE(request.auth);
        EXPECT_EQ(request.timeoutMs, 60000);
        // Comparing addresses works because the node points into the project's own records; it
        // shows both the right method and the last position.
        EXPECT_EQ(&node->restMethod->requests.back(), node->restRequest);  // appended

        EXPECT_EQ(workspace->selectedId(), *added);
        // A request is visible in the tree only when all its ancestors are open.
        for (const std::string& id :
             {node->project->id, node->restService->id, node->restResource->id, node->restMethod->id}) {
            EXPECT_TRUE(workspace->isExpanded(id)) << id;
        }
    }
}

TEST_F(WorkspaceRestTest, addFromUrlFillsTheNewRecordsFromTheAddress) {
    // Covers a port, a template in the middle of the path, a repeated query name and a plus sign,
    // which is decoded to a blank in the value of q.
    Result<std::string> added = workspace->addRestFromUrl(
        "https://shop.example:444/orders/{orderId}/items?a=1&a=2&q=x+y", HttpMethod::Get);
    ASSERT_TRUE(added.ok()) << added.error();
    const RestService& created = project().restServices.back();
    EXPECT_EQ(created.name, "shop.example:444");
    EXPECT_EQ(created.endpoints, std::vector<std::string>{"https://shop.example:444"});
    ASSERT_EQ(created.resources.size(), 1u);
    // The new resource carries copies of the template parameters only.
    EXPECT_EQ(created.resources[0].params, std::vector<Param>{param("orderId", "", ParamStyle::Template)});
    const RestRequest& request = created.resources[0].methods.at(0).requests.at(0);
    EXPECT_EQ(request.endpoint, "https://shop.example:444");
    // The second a updates the parameter the first one added.
    EXPECT_EQ(request.params,
              (std::vector<Param>{param("orderId", "", ParamStyle::Template),
                                  param("a", "2", ParamStyle::Query), param("q", "x y", ParamStyle::Query)}));
    EXPECT_TRUE(workspace->entry(projectId)->dirty);

    // A second address for the same service, resource and method numbers the request on.
    Result<std::string> again =
        workspace->addRestFromUrl("https://shop.example:444/orders/{orderId}/items/", HttpMethod::Get);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(project().restServices.size(), 2u);
    // Read through the project again, because the second call may have moved the records behind
    // the earlier references.
    EXPECT_EQ(requestNamesOf(project().restServices.back().resources[0].methods[0]),
              (std::vector<std::string>{"Request 1", "Request 2"}));
}

TEST_F(WorkspaceRestTest, addFromUrlNumbersPastTakenNames) {
    // Puts the name that counting the requests would suggest into the method, so the numbering has
    // to look at the names too.
    addMethod("res-1", "m-get", HttpMethod::Get, "Request 2");
    Result<std::string> added =
        workspace->addRestFromUrl("https://pets.example/pets/{petId}", HttpMethod::Get);
    ASSERT_TRUE(added.ok());
    // One request: "Request 2" is the first candidate and taken, so the next is used.
    EXPECT_EQ(workspace->node(*added)->restRequest->name, "Request 3");
    EXPECT_EQ(workspace->node(*added)->restMethod->id, "m-get");
}

TEST_F(WorkspaceRestTest, addFromUrlGoesToTheNodesProjectElseTheTargetProject) {
    const std::string other = workspace->newProject();  // now selected: the target project
    // The id of any node in a project can be passed; it decides the project ahead of the
    // selection, which is on the other one.
    Result<std::string> intoNode =
        workspace->addRestFromUrl("https://pets.example/x", HttpMethod::Get, "res-1");
    ASSERT_TRUE(intoNode.ok());
    EXPECT_EQ(workspace->node(*intoNode)->project->id, projectId);
    EXPECT_EQ(workspace->node(*intoNode)->restService->id, "rs-1");

    // The call before selected its new request in the first project, so the target has to be set
    // back.
    workspace->select(other);
    Result<std::string> intoTarget = workspace->addRestFromUrl("https://pets.example/x", HttpMethod::Get);
    ASSERT_TRUE(intoTarget.ok());
    EXPECT_EQ(workspace->node(*intoTarget)->project->id, other);
    // The new project has no services, so the same address creates one here, while above it found
    // rs-1.
    EXPECT_EQ(workspace->node(*intoTarget)->restService->name, "pets.example");

    // An id that resolves to nothing is ignored and not an error; the target project is used.
    Result<std::string> unknownNode =
        workspace->addRestFromUrl("https://pets.example/y", HttpMethod::Get, std::string("gone"));
    ASSERT_TRUE(unknownNode.ok());
    EXPECT_EQ(workspace->node(*unknownNode)->project->id, other);
}

TEST_F(WorkspaceRestTest, addFromUrlWithoutAFullAddressChangesNothing) {
    const Project before = project();
    workspace->select("req-1");
    int changes = 0;
    QObject::connect(workspace.get(), &Workspace::projectChanged, [&] { ++changes; });
    // In turn: no scheme, a scheme other than http or https, no host, and no text.
    for (const char* url : {"pets.example/pets", "ftp://pets.example/", "https://", ""}) {
        SCOPED_TRACE(url);
        Result<std::string> added = workspace->addRestFromUrl(url, HttpMethod::Get);
        ASSERT_FALSE(added.ok());
        EXPECT_EQ(added.error(), "Please enter a full address with http:// or https://.");
    }
    // Rejected addresses leave the data, the change signal and the selection alone, so the parsing
    // has to come before any edit.
    EXPECT_EQ(project(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(workspace->selectedId(), "req-1");

    // Without any project open, a failing address does not create one either.
    Workspace empty(*bridge, dialogs, fileDialogs, settings);
    EXPECT_FALSE(empty.addRestFromUrl("nope", HttpMethod::Get).ok());
    EXPECT_TRUE(empty.entries().empty());
}

// Here the template parameter keeps the resource's default petId=1, unlike with an address, where
// the written {petId} empties it. The method's parameters follow only if the method exists
// already, so the HEAD case has petId alone.
TEST_F(WorkspaceRestTest, addRestRequestFindsOrCreatesTheMethodAndNamesUniquely) {
    struct Case {
        const char* name;
        HttpMethod method;
        // Trimmed first, then made unique by a number at the end: "Request 1" is taken and becomes
        // "Request 1 2".
        const char* wanted;
        const char* expectedName;
        const char* methodId;  // empty: a method created for the call
        std::vector<Param> params;
        const char* mediaType;
    };
    const Case cases[] = {
        {"into the existing method",
         HttpMethod::Patch,
         "Request 1",
         "Request 1 2",
         "m-1",
         {param("petId", "1", ParamStyle::Template), param("dry", "true", ParamStyle::Query, true),
          param("X-Key", "k", ParamStyle::Header)},
         "application/json"},
        {"a blank name is Request",
         HttpMethod::Patch,
         "   ",
         "Request",
         "m-1",
         {param("petId", "1", ParamStyle::Template), param("dry", "true", ParamStyle::Query, true),
          param("X-Key", "k", ParamStyle::Header)},
         "application/json"},
        {"a new method",
         HttpMethod::Head,
         "  Probe ",
         "Probe",
         "",
         {param("petId", "1", ParamStyle::Template)},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProject();
        // Collapsed so that the expansion checked below is the work of the call.
        workspace->toggle("res-1", false);
        std::optional<std::string> added = workspace->addRestRequest("res-1", c.method, c.wanted);
        ASSERT_TRUE(added);
        std::optional<Node> node = workspace->node(*added);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->restRequest->name, c.expectedName);
        EXPECT_EQ(node->restRequest->endpoint, "https://pets.example");  // the resource's first request's
        EXPECT_EQ(node->restRequest->params, c.params);
        EXPECT_EQ(node->restRequest->mediaType, c.mediaType);
        EXPECT_EQ(node->restRequest->timeoutMs, 60000);
        EXPECT_EQ(node->restMethod->method, c.method);
        if (*c.methodId) {
            EXPECT_EQ(node->restMethod->id, c.methodId);
        } else {
            // A created method is named after its HTTP method, HEAD in this table.
            EXPECT_EQ(node->restMethod->name, httpMethodName(c.method));
            EXPECT_EQ(resource().methods.size(), 2u);
        }
        EXPECT_EQ(&node->restMethod->requests.back(), node->restRequest);
        EXPECT_EQ(workspace->selectedId(), *added);
        EXPECT_TRUE(workspace->isExpanded("res-1"));
    }
    // The id has to be that of a resource; a method's id is refused just like an unknown one.
    EXPECT_FALSE(workspace->addRestRequest("m-1", HttpMethod::Get, "x"));
    EXPECT_FALSE(workspace->addRestRequest("gone", HttpMethod::Get, "x"));
}

// The endpoint is looked for in the resource's requests, then in the service, and stays empty if
// neither has one.
TEST_F(WorkspaceRestTest, addRestRequestTakesTheEndpointOfTheFirstRequestElseTheServices) {
    ASSERT_TRUE(workspace->edit("rs-1", [](const EditableNode& node) {
        // A resource whose first method has no requests and whose second has one.
        RestResource resource;
        resource.id = "res-2";
        resource.path = "/a";
        RestMethod empty;
        empty.id = "m-empty";
        empty.method = HttpMethod::Get;
        RestMethod used;
        used.id = "m-used";
        used.method = HttpMethod::Post;
        RestRequest request;
        request.id = "used-req";
        request.name = "Request 1";
        request.endpoint = "${#Project#baseUrl}";
        used.requests.push_back(request);
        // The empty method comes first on purpose, so looking only at the first method would find
        // no endpoint.
        resource.methods = {empty, used};
        node.restService->resources.push_back(resource);
        // With no methods at all, this resource can only fall back to the service.
        RestResource bare;
        bare.id = "res-3";
        node.restService->resources.push_back(bare);
    }));
    std::optional<std::string> fromRequest = workspace->addRestRequest("res-2", HttpMethod::Get, "x");
    ASSERT_TRUE(fromRequest);
    EXPECT_EQ(workspace->node(*fromRequest)->restRequest->endpoint, "${#Project#baseUrl}");
    // The request is added to the existing GET method, while its endpoint comes from the POST
    // method beside it.
    EXPECT_EQ(workspace->node(*fromRequest)->restMethod->id, "m-empty");

    std::optional<std::string> fromService = workspace->addRestRequest("res-3", HttpMethod::Get, "x");
    ASSERT_TRUE(fromService);
    EXPECT_EQ(workspace->node(*fromService)->restRequest->endpoint, "https://pets.example");

    ASSERT_TRUE(
        workspace->edit("rs-1", [](const EditableNode& node) { node.restService->endpoints.clear(); }));
    // This request carries the service's old endpoint and, as the first one in the resource, would
    // pass it on to the next.
    ASSERT_TRUE(workspace->deleteNode(*fromService));
    std::optional<std::string> empty = workspace->addRestRequest("res-3", HttpMethod::Get, "x");
    ASSERT_TRUE(empty);
    EXPECT_EQ(workspace->node(*empty)->restRequest->endpoint, "");
}

TEST_F(WorkspaceRestTest, duplicateGoesAfterTheSourceInTheSameMethodElseToTheEnd) {
    struct Case {
        const char* name;
        // Nothing means the source's own method; naming that same HTTP method has the same effect.
        std::optional<HttpMethod> method;
        // Nothing gives the source's name with "copy" added, while a blank text gives the source's
        // name itself. Either is then made unique in the target method.
        std::optional<std::string> wanted;
        const char* methodId;  // empty: created
        std::vector<std::string> namesAfter;
        const char* copyName;
    };
    const Case cases[] = {
        {"same method, copy name",
         std::nullopt,
         std::nullopt,
         "m-1",
         {"Request 1", "Request 1 copy"},
         "Request 1 copy"},
        {"the own HTTP method is the same method",
         HttpMethod::Patch,
         std::string("Mine"),
         "m-1",
         {"Request 1", "Mine"},
         "Mine"},
        {"a blank name keeps the source's name, made unique",
         std::nullopt,
         std::string("  "),
         "m-1",
         {"Request 1", "Request 1 2"},
         "Request 1 2"},
        {"another existing method: appended, unique there",
         HttpMethod::Get,
         std::nullopt,
         "m-get",
         {"Request 1 copy", "Request 1 copy 2"},
         "Request 1 copy 2"},
        {"a method created for the copy",
         HttpMethod::Options,
         std::string(" Probe "),
         "",
         {"Probe"},
         "Probe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProject();
        // Takes the name "Request 1 copy" in the GET method, so a copy sent there has to become
        // "Request 1 copy 2".
        addMethod("res-1", "m-get", HttpMethod::Get, "Request 1 copy");
        std::optional<std::string> copy = workspace->duplicateRestRequest("rest-req-1", c.method, c.wanted);
        ASSERT_TRUE(copy);
        std::optional<Node> node = workspace->node(*copy);
        ASSERT_TRUE(node);
        if (*c.methodId) {
            EXPECT_EQ(node->restMethod->id, c.methodId);
        } else {
            EXPECT_EQ(node->restMethod->method, *c.method);
            EXPECT_EQ(node->restMethod->name, httpMethodName(*c.method));
        }
        EXPECT_EQ(requestNamesOf(*node->restMethod), c.namesAfter);
        // Looked up after the copy was made, since inserting into the same list can move the
        // source.
        const RestRequest& source = *workspace->node("rest-req-1")->restRequest;
        RestRequest expected = source;
        expected.id = *copy;
        expected.name = c.copyName;
        EXPECT_EQ(*node->restRequest, expected);  // a deep copy apart from id and name
        EXPECT_NE(*copy, "rest-req-1");
        EXPECT_EQ(workspace->selectedId(), *copy);
    }

    // Right after the source, not at the end, when the method has more requests.
    resetProject();
    ASSERT_TRUE(workspace->duplicateRestRequest("rest-req-1"));
    // The second copy is inserted directly behind the source too and pushes the first one back, so
    // "copy 2" stands before "copy".
    ASSERT_TRUE(workspace->duplicateRestRequest("rest-req-1"));
    EXPECT_EQ(requestNamesOf(resource().methods[0]),
              (std::vector<std::string>{"Request 1", "Request 1 copy 2", "Request 1 copy"}));
    // Only the id of a REST request can be duplicated; a method's gives nothing.
    EXPECT_FALSE(workspace->duplicateRestRequest("m-1"));
    EXPECT_FALSE(workspace->duplicateRestRequest("req-1"));  // a SOAP request
}

TEST_F(WorkspaceRestTest, moveToTheOwnMethodDoesNothing) {
    // A node unrelated to the request, so a selection made by mistake would show at the end.
    workspace->select("case-1");
    int changes = 0;
    QObject::connect(workspace.get(), &Workspace::projectChanged, [&] { ++changes; });
    const Project before = project();
    EXPECT_FALSE(workspace->moveRestRequestToMethod("rest-req-1", HttpMethod::Patch));
    // A SOAP request and an unknown id are refused in the same way as a move to the method the
    // request is already in.
    EXPECT_FALSE(workspace->moveRestRequestToMethod("req-1", HttpMethod::Get));
    EXPECT_FALSE(workspace->moveRestRequestToMethod("gone", HttpMethod::Get));
    EXPECT_EQ(project(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(workspace->selectedId(), "case-1");
}

TEST_F(WorkspaceRestTest, moveTakesTheRequestToAFoundOrCreatedMethod) {
    // A copy, not a reference, because the move takes the record out of its list.
    const RestRequest original = *workspace->node("rest-req-1")->restRequest;
    addMethod("res-1", "m-get", HttpMethod::Get, "Request 1");

    ASSERT_TRUE(workspace->moveRestRequestToMethod("rest-req-1", HttpMethod::Get));
    std::optional<Node> moved = workspace->node("rest-req-1");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->restMethod->id, "m-get");
    // The name is taken in the target, so the moved request is renamed and goes to the end.
    EXPECT_EQ(requestNamesOf(*moved->restMethod), (std::vector<std::string>{"Request 1", "Request 1 2"}));
    // The method that was left stays in the resource even though it has no requests now.
    EXPECT_TRUE(resource().methods[0].requests.empty());
    RestRequest expected = original;
    expected.name = "Request 1 2";
    EXPECT_EQ(*moved->restRequest, expected);  // the same request (id, parameters, body), renamed
    EXPECT_EQ(workspace->selectedId(), "rest-req-1");
    EXPECT_TRUE(workspace->isExpanded("m-get"));
    // The board refers to requests by id, and the id survives the move.
    EXPECT_TRUE(workspace->isOnBoard("rest-req-1"));

    ASSERT_TRUE(workspace->moveRestRequestToMethod("rest-req-1", HttpMethod::Delete));
    // The earlier node points at the record's old place and has to be looked up again.
    moved = workspace->node("rest-req-1");
    EXPECT_EQ(moved->restMethod->name, "DELETE");
    EXPECT_EQ(moved->restMethod->method, HttpMethod::Delete);
    // The number gained in the first move is kept; the name is not shortened again where "Request
    // 1" would be free.
    EXPECT_EQ(moved->restRequest->name, "Request 1 2");  // free in the new method
    // m-1 and m-get, both still there, and the new DELETE method.
    EXPECT_EQ(resource().methods.size(), 3u);
    EXPECT_TRUE(workspace->isExpanded(moved->restMethod->id));
}

TEST_F(WorkspaceRestTest, restNodesRenameAndDeleteWithTheirRequests) {
    for (const char* id : {"rs-1", "res-1", "m-1", "rest-req-1"}) {
        SCOPED_TRACE(id);
        // The leading blank is trimmed at every level, from the service down to the request.
        EXPECT_TRUE(workspace->rename(id, std::string(" New ") + id));
        EXPECT_EQ(workspace->node(id)->name(), std::string("New ") + id);
    }
    // Deleting a method takes its requests off the board.
    addMethod("res-1", "m-get", HttpMethod::Get, "Request 1");
    // On the board before its method is deleted, so the check below can show that it is taken off.
    workspace->toggleBoard("m-get-req", true);
    ASSERT_TRUE(workspace->deleteNode("m-get"));
    EXPECT_FALSE(workspace->node("m-get-req"));
    // Only the deleted request's entry is gone; the others keep their order.
    EXPECT_EQ(project().board, (std::vector<std::string>{"req-1", "rest-req-1"}));
    // After the deletion the selection goes to the parent of the deleted node.
    EXPECT_EQ(workspace->selectedId(), "res-1");
}

}  // namespace
}  // namespace quillmar::model
