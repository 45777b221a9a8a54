#pragma once

#include "ProjectRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

// The node index: every node of every open project, found by id together with the records on its
// path.
namespace quillmar::model {

struct ProjectEntry;

enum class NodeKind {
    Project,
    Interface,
    Operation,
    Request,
    RestService,
    RestResource,
    RestMethod,
    RestRequest,
    MockService,
    MockOperation,
    MockResponse,
    TestSuite,
    TestCase,
    TestStep,
    LoadTest,
};

// "project", "interface", "restRequest", ...
std::string_view nodeKindName(NodeKind kind);
std::optional<NodeKind> parseNodeKind(std::string_view text);

// A node and the records on its path; the pointers that do not apply to the kind are null. The
// pointers stay valid until the workspace next changes (records, entries).
template <bool Editable>
struct BasicNode {
    template <typename T>
    using Ptr = std::conditional_t<Editable, T*, const T*>;

    NodeKind kind = NodeKind::Project;
    const ProjectEntry* entry = nullptr;
    Ptr<Project> project = nullptr;
    Ptr<Interface> iface = nullptr;
    Ptr<Operation> operation = nullptr;
    Ptr<SoapRequest> request = nullptr;
    Ptr<RestService> restService = nullptr;
    Ptr<RestResource> restResource = nullptr;
    Ptr<RestMethod> restMethod = nullptr;
    Ptr<RestRequest> restRequest = nullptr;
    Ptr<MockService> mock = nullptr;
    Ptr<MockOperation> mockOperation = nullptr;
    Ptr<MockResponseDef> mockResponse = nullptr;
    Ptr<TestSuite> suite = nullptr;
    Ptr<TestCase> testCase = nullptr;
    Ptr<TestStep> step = nullptr;
    Ptr<LoadTest> loadTest = nullptr;

    BasicNode() = default;
    // An editable node reads as a read-only one.
    template <bool Other>
    requires(!Editable && Other) BasicNode(const BasicNode<Other>& other)
        : kind(other.kind),
          entry(other.entry),
          project(other.project),
          iface(other.iface),
          operation(other.operation),
          request(other.request),
          restService(other.restService),
          restResource(other.restResource),
          restMethod(other.restMethod),
          restRequest(other.restRequest),
          mock(other.mock),
          mockOperation(other.mockOperation),
          mockResponse(other.mockResponse),
          suite(other.suite),
          testCase(other.testCase),
          step(other.step),
          loadTest(other.loadTest) {}

    // Calls f with the node's own record (of the kind's type) and returns what it returns.
    template <typename F>
    decltype(auto) visit(F&& f) const {
        switch (kind) {
            case NodeKind::Interface:
                return f(*iface);
            case NodeKind::Operation:
                return f(*operation);
            case NodeKind::Request:
                return f(*request);
            case NodeKind::RestService:
                return f(*restService);
            case NodeKind::RestResource:
                return f(*restResource);
            case NodeKind::RestMethod:
                return f(*restMethod);
            case NodeKind::RestRequest:
                return f(*restRequest);
            case NodeKind::MockService:
                return f(*mock);
            case NodeKind::MockOperation:
                return f(*mockOperation);
            case NodeKind::MockResponse:
                return f(*mockResponse);
            case NodeKind::TestSuite:
                return f(*suite);
            case NodeKind::TestCase:
                return f(*testCase);
            case NodeKind::TestStep:
                return f(*step);
            case NodeKind::LoadTest:
                return f(*loadTest);
            case NodeKind::Project:
                break;
        }
        return f(*project);
    }

    // The node's own record's id and name.
    const std::string& id() const {
        return visit([](const auto& record) -> const std::string& { return record.id; });
    }
    const std::string& name() const {
        return visit([](const auto& record) -> const std::string& { return record.name; });
    }
};

using Node = BasicNode<false>;
using EditableNode = BasicNode<true>;

// The index: node id -> node. Filled per project: the project, its interfaces (operations,
// requests), REST services (resources, methods, requests), mock services (operations, responses),
// test suites (test cases, each with its steps, then its load tests). A later node wins over an
// earlier one of the same id.
using NodeIndex = std::unordered_map<std::string, EditableNode>;

void indexProject(NodeIndex& index, const ProjectEntry* entry, Project& project);

}  // namespace quillmar::model
