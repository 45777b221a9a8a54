/*
 * Maps node kinds to their text names and back, and fills the id index by walking one project from
 * the top down. At each level the parent's node is copied, given its new kind and one more record
 * pointer, and stored under the record's id. Every stored node therefore carries the whole chain
 * of records above it, and a lookup needs no search for parents.
 */
#include "NodeIndex.h"

#include <array>

namespace quillmar::model {
namespace {

// The position in this array is the enum value, so names must stay in the order of NodeKind: a
// kind inserted in only one of the two shifts the names after it.
constexpr std::array<std::string_view, 15> kNodeKindNames = {
    "project",      "interface",  "operation",   "request",     "restService",
    "restResource", "restMethod", "restRequest", "mockService", "mockOperation",
    "mockResponse", "testSuite",  "testCase",    "testStep",    "loadTest"};

}  // namespace

std::string_view nodeKindName(NodeKind kind) {
    // There is no bounds check; kind must be one of the named enumerators.
    return kNodeKindNames[static_cast<std::size_t>(kind)];
}

// The match is exact, including case: "testCase" is found, "testcase" gives nothing.
std::optional<NodeKind> parseNodeKind(std::string_view text) {
    for (std::size_t i = 0; i < kNodeKindNames.size(); ++i) {
        if (kNodeKindNames[i] == text) return static_cast<NodeKind>(i);
    }
    return std::nullopt;
}

// Adds to the index and never erases, so ids from an earlier run that the project no longer has
// remain unless the caller clears them.
void indexProject(NodeIndex& index, const ProjectEntry* entry, Project& project) {
    EditableNode base;
    base.entry = entry;
    base.project = &project;
    auto put = [&index](const std::string& id, const EditableNode& node) {
        // Overwriting is what lets the later of two equal ids win; a plain insert would keep the
        // earlier one.
        index.insert_or_assign(id, node);
    };
    put(project.id, base);

    // The loops must bind by reference, since the index stores the addresses of these records. A
    // copy would leave pointers to a loop variable that is gone after its pass.
    for (Interface& iface : project.interfaces) {
        // The copy brings along the entry and project set in base. Branches start from base again,
        // so an interface's pointers never show up in a REST, mock or test node.
        EditableNode ifaceNode = base;
        ifaceNode.kind = NodeKind::Interface;
        ifaceNode.iface = &iface;
        put(iface.id, ifaceNode);
        for (Operation& operation : iface.operations) {
            EditableNode operationNode = ifaceNode;
            operationNode.kind = NodeKind::Operation;
            operationNode.operation = &operation;
            put(operation.id, operationNode);
            for (SoapRequest& request : operation.requests) {
                EditableNode requestNode = operationNode;
                requestNode.kind = NodeKind::Request;
                requestNode.request = &request;
                put(request.id, requestNode);
            }
        }
    }

    for (RestService& service : project.restServices) {
        EditableNode serviceNode = base;
        serviceNode.kind = NodeKind::RestService;
        serviceNode.restService = &service;
        put(service.id, serviceNode);
        for (RestResource& resource : service.resources) {
            EditableNode resourceNode = serviceNode;
            resourceNode.kind = NodeKind::RestResource;
            resourceNode.restResource = &resource;
            put(resource.id, resourceNode);
            for (RestMethod& method : resource.methods) {
                EditableNode methodNode = resourceNode;
                methodNode.kind = NodeKind::RestMethod;
                methodNode.restMethod = &method;
                put(method.id, methodNode);
                for (RestRequest& request : method.requests) {
                    EditableNode requestNode = methodNode;
                    requestNode.kind = NodeKind::RestRequest;
                    requestNode.restRequest = &request;
                    put(request.id, requestNode);
                }
            }
        }
    }

    for (MockService& mock : project.mockServices) {
        EditableNode mockNode = base;
        mockNode.kind = NodeKind::MockService;
        mockNode.mock = &mock;
        put(mock.id, mockNode);
        for (MockOperation& operation : mock.operations) {
            EditableNode operationNode = mockNode;
            operationNode.kind = NodeKind::MockOperation;
            operationNode.mockOperation = &operation;
            put(operation.id, operationNode);
            for (MockResponseDef& response : operation.responses) {
                EditableNode responseNode = operationNode;
                responseNode.kind = NodeKind::MockResponse;
                responseNode.mockResponse = &response;
                put(response.id, responseNode);
            }
        }
    }

    for (TestSuite& suite : project.testSuites) {
        EditableNode suiteNode = base;
        suiteNode.kind = NodeKind::TestSuite;
        suiteNode.suite = &suite;
        put(suite.id, suiteNode);
        for (TestCase& testCase : suite.testCases) {
            EditableNode caseNode = suiteNode;
            caseNode.kind = NodeKind::TestCase;
            caseNode.testCase = &testCase;
            put(testCase.id, caseNode);
            for (TestStep& step : testCase.steps) {
                EditableNode stepNode = caseNode;
                stepNode.kind = NodeKind::TestStep;
                stepNode.step = &step;
                put(step.id, stepNode);
            }
            // Load tests are siblings of the steps: they start from caseNode, not from a step's
            // node, so their step pointer stays null.
            for (LoadTest& loadTest : testCase.loadTests) {
                EditableNode loadNode = caseNode;
                loadNode.kind = NodeKind::LoadTest;
                loadNode.loadTest = &loadTest;
                put(loadTest.id, loadNode);
            }
        }
    }
}

}  // namespace quillmar::model
