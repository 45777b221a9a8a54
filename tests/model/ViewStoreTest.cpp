/*
 * Exercises the tabs, the selection history and the display switches that a view store keeps
 * beside a workspace, then the rows of the board and the moving of test steps. The tests act
 * mostly through the workspace (select, delete, new project) and read the effect off the store, so
 * they depend on the store following the workspace's changes. What is persisted is checked under
 * the settings keys or by building a second store over the same settings. The last two tests use
 * the base fixture directly and need no view store.
 */
#include "model/BoardRows.h"
#include "model/StepOrder.h"
#include "model/ViewStore.h"

#include "RichWorkspaceFixture.h"

namespace quillmar::model {
namespace {

using Ids = std::vector<std::string>;

class ViewStoreTest : public RichWorkspaceTest {
protected:
    Ids tabIds() const {
        Ids ids;
        for (const auto& tab : view->tabs()) ids.push_back(tab.id);
        return ids;
    }
    // The base set-up comes first because the store is constructed from the workspace it prepares.
    void SetUp() override {
        RichWorkspaceTest::SetUp();
        view = std::make_unique<ViewStore>(*workspace, settings);
    }
    // As a member of the derived fixture it is destroyed before the base's members, so the store
    // goes while workspace and settings still exist.
    std::unique_ptr<ViewStore> view;
};

TEST_F(ViewStoreTest, opensTabsForSelectedNodesAndStoresThem) {
    workspace->select("req-1");
    workspace->select("suite-1");
    workspace->select("op-1");
    EXPECT_EQ(tabIds(), (Ids{"req-1", "suite-1", "op-1"}));
    // A node that already has a tab gets no second one and its tab keeps its place; this only sets
    // the position for the next insertion.
    workspace->select("req-1");
    workspace->select("case-1");  // right after the previously selected tab
    EXPECT_EQ(tabIds(), (Ids{"req-1", "case-1", "suite-1", "op-1"}));
    // An unpinned tab is stored with its id alone; the pinned key shows up once a tab is pinned,
    // as below.
    EXPECT_EQ(settings.value(tabsKey),
              nlohmann::json::parse(R"([{"id":"req-1"},{"id":"case-1"},{"id":"suite-1"},{"id":"op-1"}])"));

    // Pinning also moves the tab: op-1 goes from index 3 to index 0, in the stored array too.
    view->togglePin("op-1");
    EXPECT_EQ((*settings.value(tabsKey))[0], nlohmann::json::parse(R"({"id":"op-1","pinned":true})"));
    ViewStore again(*workspace, settings);  // read back
    EXPECT_EQ(again.tabs().front(), (Tab{"op-1", true}));
}

TEST_F(ViewStoreTest, closingTheSelectedTabSelectsItsNeighbourAndDeletedNodesLoseTheirTabs) {
    for (const char* id : {"req-1", "suite-1", "op-1"}) workspace->select(id);
    workspace->select("suite-1");
    // The order is req-1, suite-1, op-1, so the right neighbour op-1 takes over. When op-1 is then
    // closed it is the last tab, and the left neighbour req-1 is chosen.
    view->close("suite-1");
    EXPECT_EQ(workspace->selectedId(), "op-1");
    EXPECT_TRUE(view->closeCurrent());
    EXPECT_EQ(workspace->selectedId(), "req-1");
    EXPECT_TRUE(workspace->deleteNode("req-1"));  // selects its operation, which opens a tab again
    EXPECT_EQ(tabIds(), (Ids{"op-1"}));
}

TEST_F(ViewStoreTest, keepsTabsOfProjectsStillToBeReopened) {
    settings.setValue(tabsKey, nlohmann::json::parse(R"([{"id":"req-1"},{"id":"elsewhere"}])"));
    ViewStore restoring(*workspace, settings);
    // "elsewhere" matches no open node, so the hold has to be in place before the index changes.
    // Under it the tabs are req-1, elsewhere and the new project, three in all; releasing it drops
    // elsewhere.
    restoring.holdPruning(true);
    const std::string opened = workspace->newProject();  // the index changes meanwhile
    EXPECT_EQ(restoring.tabs().size(), 3u);                // and the new project gets its tab
    restoring.holdPruning(false);
    std::vector<std::string> ids;
    for (const auto& tab : restoring.tabs()) ids.push_back(tab.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"req-1", opened}));
}

TEST_F(ViewStoreTest, historyGoesBackAndForwardWithoutRecordingItself) {
    for (const char* id : {"req-1", "suite-1", "op-1"}) workspace->select(id);
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
    // The history is req-1, suite-1, op-1. Two steps back reach req-1 only if the first step did
    // not add an entry of its own.
    view->go(-1);
    view->go(-1);
    EXPECT_EQ(workspace->selectedId(), "req-1");
    view->go(1);
    EXPECT_EQ(workspace->selectedId(), "suite-1");
    // Selecting from the middle of the history cuts off what lay ahead: op-1 is dropped, case-1
    // follows suite-1, and one step back gives suite-1 again.
    workspace->select("case-1");
    EXPECT_FALSE(view->canGoForward());
    view->go(-1);
    EXPECT_EQ(workspace->selectedId(), "suite-1");
}

TEST_F(ViewStoreTest, hiddenTabsOpenNothingAndTheSwitchesAreStored) {
    view->setShowTabs(false);
    view->setShowBoard(false);
    workspace->select("req-1");
    EXPECT_TRUE(tabIds().empty());
    EXPECT_EQ(settings.value(showTabsKey), false);
    EXPECT_EQ(settings.value(showBoardKey), false);
    ViewStore again(*workspace, settings);
    EXPECT_FALSE(again.showTabs());
    // This switch was not touched above, so the second store reports its default.
    EXPECT_TRUE(again.showCollections());
}

}  // namespace
}  // namespace quillmar::model

namespace quillmar::model {
namespace {

TEST_F(RichWorkspaceTest, boardRowsNameTheirContextAndSkipGoneRequests) {
    const auto rows = boardRows(*workspace);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "req-1");
    EXPECT_EQ(rows[0].context, "PlaceOrder");
    EXPECT_FALSE(rows[0].projectName);  // one project open
    EXPECT_EQ(rows[1].id, "rest-req-1");
    EXPECT_EQ(rows[1].method, "PATCH");
    EXPECT_EQ(rows[1].context, "Update pet · /pets/{petId}");

    // The row goes with its request, which leaves only rest-req-1.
    EXPECT_TRUE(workspace->deleteNode("req-1"));
    EXPECT_EQ(boardRows(*workspace).size(), 1u);
    // With a second project open the rows carry the name of their project, which was absent
    // before.
    workspace->newProject();
    EXPECT_EQ(boardRows(*workspace)[0].projectName, project().name);

    // The index counts from 0 and the hint from 1, so index 8 is the ninth and last row with a
    // key. The flag picks between the two notations.
    EXPECT_EQ(boardKeyHint(0, false), "Alt+1");
    EXPECT_EQ(boardKeyHint(8, true), "⌃9");
    EXPECT_EQ(boardKeyHint(9, false), std::nullopt);
}

}  // namespace
}  // namespace quillmar::model

namespace quillmar::model {
namespace {

// The last argument says where the step lands: false is before the target, true is behind it.
TEST_F(RichWorkspaceTest, movesAStepBeforeOrBehindAnotherOfItsCase) {
    const auto order = [this] {
        std::vector<std::string> ids;
        for (const auto& step : project().testSuites[0].testCases[0].steps) ids.push_back(step.id);
        return ids;
    };
    const auto before = order();  // step-1 … step-7
    // The slice of four taken below needs at least that many steps.
    ASSERT_GE(before.size(), 4u);
    EXPECT_TRUE(moveStepTo(*workspace, "step-1", "step-3", false));
    EXPECT_EQ(order()[0], "step-2");
    EXPECT_EQ(order()[1], "step-1");
    // From step-2, step-1, step-3, step-4 the last one is taken out and put behind step-2.
    EXPECT_TRUE(moveStepTo(*workspace, "step-4", "step-2", true));
    const auto moved = order();
    EXPECT_EQ((std::vector<std::string>(moved.begin(), moved.begin() + 4)),
              (std::vector<std::string>{"step-2", "step-4", "step-1", "step-3"}));
    EXPECT_FALSE(moveStepTo(*workspace, "step-2", "step-4", false));  // already there
    EXPECT_FALSE(moveStepTo(*workspace, "step-2", "req-1", false));   // no step
    // A step cannot be its own target, whichever side is asked for.
    EXPECT_FALSE(moveStepTo(*workspace, "step-2", "step-2", true));
}

}  // namespace
}  // namespace quillmar::model
