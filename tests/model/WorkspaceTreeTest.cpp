/*
 * Drives a workspace through deleting, renaming, adding, duplicating and board moves, then checks
 * the resulting project, selection and board. The tests name nodes by id and read results back
 * through project(), node() and selectedId(). Within a test the calls build on each other, so a
 * later expectation holds only if the earlier edits took effect. Where one node refers to another,
 * by step name, response name or definition URL, the tests check that the reference follows the
 * change or survives it.
 */
#include "model/Workspace.h"

#include "RichWorkspaceFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillmar::model {
namespace {

// Strips blanks only, not tabs or line ends, and turns an all-blank text into an empty one. It
// works out the expected name without calling the workspace.
std::string trimmedForTest(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

using WorkspaceTreeTest = RichWorkspaceTest;

// All rows run on one workspace, so their order matters. With a, b, c under op-2, deleting b at
// position 1 selects c, which moves into that position; deleting c then leaves nothing there, so
// the last one, a, is selected; deleting a empties op-2 and selects it.
TEST_F(WorkspaceTreeTest, deleteSelectsTheNeighbourOrTheParent) {
    addRequests("op-2", {"a", "b", "c"});
    struct Case {
        const char* deleted;
        const char* selected;
    };
    // Rows go from child to parent where both are deleted: rest-req-1 must go before m-1, and m-1
    // before res-1, or the child would already be gone with its parent. Moving a row changes which
    // siblings are left and so which id is selected.
    const Case cases[] = {
        {"b", "c"},         // the one now at the same position
        {"c", "a"},         // else the last
        {"a", "op-2"},      // else the operation
        {"req-1", "op-1"},  // the only request
        {"rest-req-1", "m-1"},
        {"m-1", "res-1"},
        {"res-1", "rs-1"},
        {"rs-1", projectId.c_str()},
        {"load-1", "case-1"},
        {"resp-1", "resp-2"},
        {"resp-2", "mop-1"},
        {"mop-1", "mock-1"},
        {"mock-2", projectId.c_str()},
        {"step-1", "step-2"},
        {"step-7", "step-6"},
        {"case-1", "case-2"},
        {"suite-1", "suite-2"},
        {"suite-2", projectId.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        // Stops at the first failed deletion, because the rows after it expect that node to be
        // gone.
        ASSERT_TRUE(workspace->deleteNode(c.deleted));
        EXPECT_FALSE(workspace->node(c.deleted));
        EXPECT_EQ(workspace->selectedId(), c.selected);
    }
    // The project itself, an operation and an unknown id are all refused.
    EXPECT_FALSE(workspace->deleteNode(projectId));
    EXPECT_FALSE(workspace->deleteNode("op-1"));
    EXPECT_FALSE(workspace->deleteNode("gone"));
    EXPECT_TRUE(project().board.empty());  // req-1 and rest-req-1 left the board with their nodes
    EXPECT_EQ(project().collections, test::richProject().collections);  // collections keep their items
}

TEST_F(WorkspaceTreeTest, deletingAnInterfaceKeepsDefinitionsAnotherInterfaceUses) {
    // Gives if-2 the shop URL, so that two interfaces share one definition entry.
    ASSERT_TRUE(workspace->edit("if-2", [](const EditableNode& node) {
        node.iface->definitionUrl = "http://shop.example/shop?wsdl";
    }));
    ASSERT_TRUE(workspace->deleteNode("if-1"));
    EXPECT_TRUE(project().definitions.contains("http://shop.example/shop?wsdl"));
    // req-1 leaves the board although only its interface was deleted: removing a subtree also
    // clears the board of the requests inside it.
    EXPECT_EQ(project().board, std::vector<std::string>{"rest-req-1"});
    // The project is selected even though if-2 still exists; interfaces do not hand the selection
    // to a sibling as steps do.
    EXPECT_EQ(workspace->selectedId(), projectId);

    ASSERT_TRUE(workspace->deleteNode("if-2"));
    // The shared entry goes only with the last interface that names it.
    EXPECT_FALSE(project().definitions.contains("http://shop.example/shop?wsdl"));
    EXPECT_TRUE(project().definitions.contains("http://archive.example/a.wsdl"));
}

TEST_F(WorkspaceTreeTest, renamingAStepCarriesItsReferencesAlong) {
    // Puts a reference to step-1 in the body, the endpoint, a header and a parameter, so each of
    // these fields has to be rewritten by the rename. "Placed" begins with the same letters as
    // "Place"; matching without the closing # would turn it into "Authd".
    ASSERT_TRUE(workspace->edit("step-2", [](const EditableNode& node) {
        auto& request = std::get<RestRequest>(node.step->request);
        request.body = "{\"id\": \"${Place#Response#//id}\", \"keep\": \"${Placed#x}\"}";
        request.endpoint = "${Place#Endpoint}";
        request.headers = {{"X-Id", "${Place#Response}", true}};
        request.params = {{"q", "${Place#Request}", ParamStyle::Query, false}};
    }));
    ASSERT_TRUE(workspace->rename("step-1", "  Auth "));

    const TestCase& testCase = project().testSuites[0].testCases[0];
    EXPECT_EQ(testCase.steps[0].name, "Auth");
    // A step's request holds its own copy of the name, which has to stay equal to the step's.
    EXPECT_EQ(std::get<SoapRequest>(testCase.steps[0].request).name, "Auth");
    const auto& rest = std::get<RestRequest>(testCase.steps[1].request);
    EXPECT_EQ(rest.body, "{\"id\": \"${Auth#Response#//id}\", \"keep\": \"${Placed#x}\"}");
    EXPECT_EQ(rest.endpoint, "${Auth#Endpoint}");
    EXPECT_EQ(rest.headers[0].value, "${Auth#Response}");
    EXPECT_EQ(rest.params[0].value, "${Auth#Request}");
    // Transfers and conditions hold the bare step name instead of a ${...} expression, so they
    // need their own update.
    EXPECT_EQ(testCase.steps[2].transfers[0].source.step, "Auth");
    EXPECT_EQ(testCase.steps[5].conditions[0].targetStep, "Auth");

    // The name of another step becomes unique.
    ASSERT_TRUE(workspace->rename("step-7", "Auth"));
    EXPECT_EQ(project().testSuites[0].testCases[0].steps[6].name, "Auth 2");
    // The transfer still means step-1. Since step-7 became "Auth 2", the name "Auth" stays
    // unambiguous.
    EXPECT_EQ(project().testSuites[0].testCases[0].steps[2].transfers[0].source.step, "Auth");
}

// Default and rules point to a response by name, so a rename has to update them or they would
// point at nothing.
TEST_F(WorkspaceTreeTest, renamingAMockResponseFollowsInDefaultAndRules) {
    ASSERT_TRUE(workspace->rename("resp-1", "Standard"));
    const MockOperation& operation = project().mockServices[0].operations[0];
    EXPECT_EQ(operation.defaultResponse, "Standard");
    EXPECT_EQ(operation.rules[1].response, "Standard");
    EXPECT_EQ(operation.rules[0].response, "Big");
    ASSERT_TRUE(workspace->rename("resp-2", "Standard"));
    EXPECT_EQ(project().mockServices[0].operations[0].responses[1].name, "Standard 2");
    // The rule takes the name finally given, not the one asked for; with plain "Standard" it would
    // switch from resp-2 to resp-1.
    EXPECT_EQ(project().mockServices[0].operations[0].rules[0].response, "Standard 2");
}

TEST_F(WorkspaceTreeTest, renameTakesTheTrimmedNameAndRefusesWhatItCannotDo) {
    struct Case {
        const char* id;
        const char* name;
        bool renamed;
    };
    // The order counts for rs-1: its first rename to "Tiere" succeeds, the second returns false
    // because the name is already in place. A name of blanks only is refused as well.
    const Case cases[] = {
        {"if-1", " Shop ", true},  {"rs-1", "Tiere", true},  {"case-2", "Soon", true},
        {"load-1", "Heavy", true}, {"op-1", "Other", false}, {"req-1", "   ", false},
        {"rs-1", "Tiere", false},  {"gone", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " -> '" + c.name + "'");
        // Copies the name before the call, so a refused rename can be shown to have changed
        // nothing. An unknown id gives an empty text, which is not compared later.
        const std::string before = workspace->node(c.id) ? workspace->node(c.id)->name() : "";
        EXPECT_EQ(workspace->rename(c.id, c.name), c.renamed);
        if (c.renamed) {
            EXPECT_EQ(workspace->node(c.id)->name(), trimmedForTest(c.name));
        }
        if (!c.renamed && workspace->node(c.id)) {
            EXPECT_EQ(workspace->node(c.id)->name(), before);
        }
    }
}

TEST_F(WorkspaceTreeTest, addAndDuplicateRequestsNameAndPlaceTheNewRequest) {
    // With "Request 1" and "Request 2" in place, the next new request has to become "Request 3".
    addRequests("op-1", {"Request 2"});
    std::optional<std::string> added = workspace->addRequest("op-1");
    ASSERT_TRUE(added);
    std::optional<Node> node = workspace->node(*added);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->request->name, "Request 3");
    EXPECT_EQ(node->request->endpoint, "http://shop.example/shop");
    EXPECT_EQ(node->request->body, test::richProject().interfaces[0].operations[0].requests[0].body);
    EXPECT_TRUE(node->request->headers.empty());
    EXPECT_EQ(node->request->timeoutMs, 60000);
    EXPECT_EQ(workspace->selectedId(), added);
    EXPECT_TRUE(workspace->isExpanded("op-1"));

    std::optional<std::string> first = workspace->addRequest("op-2");
    ASSERT_TRUE(first);
    // Numbering is per operation: op-2 starts at 1 although op-1 has a "Request 1" too.
    EXPECT_EQ(workspace->node(*first)->request->name, "Request 1");
    EXPECT_EQ(workspace->node(*first)->request->endpoint, "http://shop.example/shop");  // the interface's

    std::optional<std::string> copy = workspace->duplicateRequest("req-1");
    std::optional<std::string> copy2 = workspace->duplicateRequest("req-1");
    ASSERT_TRUE(copy && copy2);
    const auto& requests = project().interfaces[0].operations[0].requests;
    // Two requests from the start, one added and two copies make five. Each copy goes directly
    // behind its original, so the second pushes the first from index 1 to 2.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].name, "Request 1 copy 2");
    EXPECT_EQ(requests[2].name, "Request 1 copy");
    EXPECT_EQ(requests[2].id, *copy);
    EXPECT_EQ(requests[2].body, requests[0].body);
    EXPECT_EQ(requests[2].auth, requests[0].auth);
    // Adding needs an operation's id and duplicating a request's; the wrong kind of node yields an
    // empty result.
    EXPECT_FALSE(workspace->addRequest("req-1"));
    EXPECT_FALSE(workspace->duplicateRequest("op-1"));
}

TEST_F(WorkspaceTreeTest, boardTakesOnlyRequestsAndMovesThem) {
    addRequests("op-2", {"a", "b"});
    workspace->toggleBoard("a");
    // With true the request is put on the board and stays there, so the repeated call neither
    // removes b nor lists it twice. Without the argument the call switches between on and off.
    workspace->toggleBoard("b", true);
    workspace->toggleBoard("b", true);
    workspace->toggleBoard("case-1");
    EXPECT_EQ(project().board, (std::vector<std::string>{"req-1", "rest-req-1", "a", "b"}));
    EXPECT_TRUE(workspace->isOnBoard("a"));
    EXPECT_FALSE(workspace->isOnBoard("case-1"));

    // The second argument names the entry to insert before. An empty id, or one not on the board,
    // moves the request to the end, and moving an entry before itself changes nothing.
    workspace->moveOnBoard("b", "req-1");
    EXPECT_EQ(project().board, (std::vector<std::string>{"b", "req-1", "rest-req-1", "a"}));
    workspace->moveOnBoard("b", "");
    EXPECT_EQ(project().board, (std::vector<std::string>{"req-1", "rest-req-1", "a", "b"}));
    workspace->moveOnBoard("req-1", "not on the board");
    EXPECT_EQ(project().board, (std::vector<std::string>{"rest-req-1", "a", "b", "req-1"}));
    workspace->moveOnBoard("a", "a");
    EXPECT_EQ(project().board, (std::vector<std::string>{"rest-req-1", "a", "b", "req-1"}));

    workspace->toggleBoard("rest-req-1");
    EXPECT_FALSE(workspace->isOnBoard("rest-req-1"));
}

}  // namespace
}  // namespace quillmar::model
