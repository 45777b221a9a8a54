/*
 * Runs collections of nodes and the workspace's expansion snapshot against the project that the
 * rich workspace fixture provides. Edits go through a Collections object built on that workspace,
 * and most results are read back from the stored project, so an edit that stayed inside the object
 * would show. The snapshot tests reuse the same fixture under another name and compare the scopes
 * before and after an environment is made active.
 */
#include "model/Collections.h"

#include "RichWorkspaceFixture.h"
#include "model/PropertyScopes.h"
#include "support/Await.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

class CollectionsTest : public RichWorkspaceTest {
protected:
    void SetUp() override {
        RichWorkspaceTest::SetUp();
        collections = std::make_unique<Collections>(*workspace);
    }

    // Reads the project directly instead of asking Collections. An unknown id gives a reference to
    // one static empty collection, which outlives the call, so a missing collection shows up as a
    // mismatch of name or items.
    const Collection& stored(const std::string& id) const {
        for (const auto& collection : project().collections) {
            if (collection.id == id) return collection;
        }
        static const Collection none;
        return none;
    }

    std::unique_ptr<Collections> collections;
};

TEST_F(CollectionsTest, listsCollectionsWithLabelsAndMarksMissingNodes) {
    const auto rows = collections->collections();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Favoriten");
    EXPECT_EQ(rows[0].projectId, projectId);
    ASSERT_EQ(rows[0].items.size(), 3u);
    EXPECT_FALSE(rows[0].items[0].missing);
    EXPECT_EQ(rows[0].items[0].kind, NodeKind::Request);
    EXPECT_TRUE(rows[0].items[2].missing);
    EXPECT_EQ(rows[0].items[2].label, "(deleted)");
    EXPECT_EQ(collections->forNode("req-1").size(), 2u);
    EXPECT_TRUE(collections->forNode("nowhere").empty());
}

TEST_F(CollectionsTest, editsCollectionsThroughTheWorkspace) {
    // A name made only of blanks creates nothing, while blanks around a real name are cut off.
    EXPECT_FALSE(collections->create("   "));
    // The node id given here does not put that node into the collection: the first add of "req-1"
    // below still reports success.
    const auto id = collections->create(" Smoke ", std::string("req-1"));
    ASSERT_TRUE(id);
    EXPECT_EQ(stored(*id).name, "Smoke");
    EXPECT_TRUE(workspace->entry(projectId)->dirty);

    EXPECT_TRUE(collections->add(*id, "req-1"));
    EXPECT_FALSE(collections->add(*id, "req-1")) << "already there";
    EXPECT_FALSE(collections->add(*id, "op-1")) << "operations cannot be collected";
    EXPECT_TRUE(collections->add(*id, "suite-1"));
    EXPECT_TRUE(collections->add(*id, "mock-1"));
    EXPECT_EQ(stored(*id).items, (std::vector<std::string>{"req-1", "suite-1", "mock-1"}));

    // Takes the item at index 2 out and puts it at index 0, so the two others move down by one.
    EXPECT_TRUE(collections->moveItem(*id, 2, 0));
    EXPECT_EQ(stored(*id).items, (std::vector<std::string>{"mock-1", "req-1", "suite-1"}));
    EXPECT_TRUE(collections->removeItem(*id, "req-1"));
    EXPECT_EQ(stored(*id).items, (std::vector<std::string>{"mock-1", "suite-1"}));
    EXPECT_TRUE(collections->rename(*id, "Nightly"));
    EXPECT_EQ(stored(*id).name, "Nightly");
    EXPECT_TRUE(collections->remove(*id));
    EXPECT_EQ(workspace->entry(projectId)->project.collections.size(), 2u);
}

TEST_F(CollectionsTest, opensOnlyItemsWhoseNodeExists) {
    const auto rows = collections->collections();
    // Opening selects the node. The failed attempt afterwards has to leave that selection as it
    // was.
    EXPECT_TRUE(collections->open(rows[0].items[1]));
    EXPECT_EQ(workspace->selectedId(), "suite-1");
    EXPECT_FALSE(collections->open(rows[0].items[2]));
    EXPECT_EQ(workspace->selectedId(), "suite-1");
}

TEST_F(CollectionsTest, keepsItemsOfDeletedNodes) {
    // Deleting a node leaves its id in the collection; the row is only marked as missing.
    ASSERT_TRUE(workspace->deleteNode("req-1"));
    const auto rows = collections->collections();
    EXPECT_TRUE(rows[0].items[0].missing);
    EXPECT_EQ(stored("col-1").items.front(), "req-1");
}

// The workspace's snapshot: project scope with the active environment, suite and case scopes when
// asked for, and the machine's values.
using WorkspaceSnapshotTest = CollectionsTest;

TEST_F(WorkspaceSnapshotTest, holdsEveryScope) {
    // No suite or case id is passed, so the suite scope stays empty.
    auto plain = ::quillmar::test::await(workspace->expansionSnapshot(projectId));
    EXPECT_EQ(plain.scopes.Project.at("baseUrl"), "http://localhost:8080");
    EXPECT_TRUE(plain.scopes.TestSuite.empty());
    // This value holds on Unix-like systems only.
    EXPECT_EQ(plain.system.at("file.separator"), "/");
    EXPECT_FALSE(plain.env.empty());

    // Has to come before the second snapshot, whose baseUrl then comes from the environment
    // instead of the project's localhost value.
    ActiveEnvironments(settings).setActive(projectId, std::string("env-1"));
    auto full = ::quillmar::test::await(
        workspace->expansionSnapshot(projectId, std::string("suite-1"), std::string("case-1")));
    EXPECT_EQ(full.scopes.Project.at("baseUrl"), "https://test.example");
    EXPECT_EQ(full.scopes.TestSuite.at("run"), "1");
    EXPECT_EQ(full.scopes.TestCase.count("orderId"), 1u);
    EXPECT_EQ(expand("${baseUrl}/orders/${#TestSuite#run}", full).text, "https://test.example/orders/1");
}

}  // namespace
}  // namespace quillmar::model
