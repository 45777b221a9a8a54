/*
 * Tests the parts that let a user move through a project: tree rows and filter, back and forward
 * history, tabs, quick open, node labels and status marks. The tests that need nodes share one
 * small shop project, which the fixture builds and indexes before each of them. History, tabs,
 * scores and status are tested on objects of their own, without a project. Expected values are
 * mostly lists of ids in display order, so a change of order fails as well as a missing entry.
 */
#include "model/NavigationHistory.h"
#include "model/NodeDisplay.h"
#include "model/NodeStatus.h"
#include "model/QuickOpen.h"
#include "model/TabList.h"
#include "model/TreeRows.h"
#include "model/Workspace.h"

#include "SampleProject.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

using Ids = std::vector<std::string>;

// A small shop: an interface with two operations, a REST service, a suite and a mock.
Project shopProject() {
    // The short ids set here are what the tables below refer to. Children are copied when they are
    // assigned to their parent, so each object has to be complete before it goes into the next one
    // up; a later change to the local variable would not reach the project.
    Project project;
    project.id = "p";
    project.name = "Shop";
    Interface iface{"if", "ShopSoap", "soap", SoapVersion::Soap12, "", "", {}, {}};
    Operation getCustomer{"op-get", "getCustomer", "", "", {}};
    getCustomer.requests = {SoapRequest{"r-get", "Request 1", "", 60000, {}, {}, ""}};
    Operation agency{"op-agency", "agency", "", "", {}};
    agency.requests = {SoapRequest{"r-a1", "Berlin", "", 60000, {}, {}, ""},
                       SoapRequest{"r-a2", "Hamburg", "", 60000, {}, {}, ""}};
    iface.operations = {getCustomer, agency};
    project.interfaces = {iface};

    RestService service{"svc", "Pets", {}, {}};
    RestResource resource{"res", "Pet", "/pets/{id}", {}, {}};
    RestMethod method{"m", "Find pet", HttpMethod::Get, {}, {}};
    // "Request 2" counts as a generic name, which is why the display test expects the method's
    // name beside it.
    method.requests = {RestRequest{"rr", "Request 2", "", 60000, {}, {}, {}, "", ""}};
    resource.methods = {method};
    service.resources = {resource};
    project.restServices = {service};

    TestSuite suite{"suite", "Smoke", false, {}, {}};
    TestCase testCase{"case", "Order flow", false, true, {}, {}, {}};
    TestStep step;
    step.id = "step";
    step.name = "Wait a bit";
    testCase.steps = {step};
    suite.testCases = {testCase};
    project.testSuites = {suite};

    MockService mock{"mock", "Mock", 8088, "", false, {}};
    MockOperation mockOperation;
    mockOperation.id = "mop";
    // Has the same name as the SOAP operation, so a filter for that name has to find both.
    mockOperation.name = "getCustomer";
    mockOperation.responses = {MockResponseDef{"mr", "Found", 404, "", 0, {}, ""}};
    mock.operations = {mockOperation};
    project.mockServices = {mock};
    return project;
}

class NavigationTest : public ::testing::Test {
protected:
    // The entry has to hold its project before indexing, because the index is built from both of
    // them.
    void SetUp() override {
        entry.project = shopProject();
        indexProject(index, &entry, entry.project);
    }
    Node node(const std::string& id) const { return Node(index.at(id)); }
    // Reduces the rows to their ids in display order, enough to compare what is visible; depth and
    // open state have a test of their own.
    Ids rowIds(const std::set<std::string>& expanded, const std::string& filter) const {
        Ids ids;
        for (const auto& row : treeRows({&entry}, expanded, filter)) ids.push_back(row.id);
        return ids;
    }

    ProjectEntry entry;
    NodeIndex index;
};

TEST_F(NavigationTest, displaysEveryKindWithItsIconAndExtras) {
    // The resource is shown by its path instead of its name "Pet", and the method by its verb
    // instead of "Find pet". The REST request carries both the verb and that method name as
    // extras. The SOAP version, the port and the mock's status appear as short tags.
    struct Case {
        const char* id;
        NodeDisplay expected;
    } cases[] = {
        {"p", {"p", "Shop", "project", NodeKind::Project, {}, {}, {}, false}},
        {"if", {"if", "ShopSoap", "interface", NodeKind::Interface, "SOAP 1.2", {}, {}, false}},
        {"svc", {"svc", "Pets", "globe", NodeKind::RestService, "REST", {}, {}, false}},
        {"res", {"res", "/pets/{id}", "link", NodeKind::RestResource, {}, {}, {}, false}},
        {"m", {"m", "GET", "operation", NodeKind::RestMethod, {}, {}, {}, false}},
        {"rr", {"rr", "Request 2", "request", NodeKind::RestRequest, {}, "GET", "Find pet", false}},
        {"step", {"step", "Wait a bit", "clock", NodeKind::TestStep, {}, {}, {}, false}},
        {"mock", {"mock", "Mock", "server", NodeKind::MockService, ":8088", {}, {}, false}},
        {"mr", {"mr", "Found", "reply", NodeKind::MockResponse, "404", {}, {}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(displayOf(node(c.id)), c.expected);
    }
}

TEST(NodeDisplayTest, callsOnlyEmptyNumberedOrPlainRequestNamesGeneric) {
    // Generic are an empty name, a bare number, and the word "request" with or without a number,
    // whatever its case and blanks. Other words or a letter after the number make the name count
    // as chosen.
    for (const char* name : {"", "Request", "request 12", " REQUEST  3 ", "7"}) EXPECT_TRUE(isGenericRequestName(name)) << name;
    for (const char* name : {"Requests", "Find", "Request 1a", "1 Request"}) EXPECT_FALSE(isGenericRequestName(name)) << name;
}

TEST_F(NavigationTest, listsChildrenAndPathsAsNavigationShowsThem) {
    EXPECT_EQ(navigationChildren(node("p")), (Ids{"if", "svc", "suite", "mock"}));
    // The path below still contains the method "m", although the list of children skips it.
    EXPECT_EQ(navigationChildren(node("res")), (Ids{"rr"}));  // methods are no level
    EXPECT_EQ(nodePath(node("rr")), (Ids{"p", "svc", "res", "m", "rr"}));
    EXPECT_EQ(nodePath(node("step")), (Ids{"p", "suite", "case", "step"}));
}

TEST_F(NavigationTest, treeShowsWhatIsExpandedAndWhatTheFilterKeeps) {
    // The expanded set is filled only in rows without a filter. The filter rows leave it empty and
    // still show nested nodes, so a filter opens the way to its matches by itself.
    struct Case {
        const char* name;
        std::set<std::string> expanded;
        const char* filter;
        Ids expected;
    } cases[] = {
        {"closed project", {}, "", {"p"}},
        {"project open", {"p"}, "", {"p", "if", "svc", "suite", "mock"}},
        {"operation open", {"p", "if", "op-agency"}, "",
         {"p", "if", "op-get", "op-agency", "r-a1", "r-a2", "svc", "suite", "mock"}},
        {"request name keeps its operation", {}, "  HAMBURG ", {"p", "if", "op-agency", "r-a2"}},
        {"operation name match keeps it closed", {}, "getcustomer", {"p", "if", "op-get", "mock", "mop"}},
        {"resource path keeps the resource alone", {}, "pets/", {"p", "svc", "res"}},
        {"method name shows its requests", {}, "find", {"p", "svc", "res", "rr"}},
        {"step name", {}, "wait", {"p", "suite", "case", "step"}},
        {"mock response", {}, "found", {"p", "mock", "mop", "mr"}},
        {"interface name alone keeps nothing", {}, "shopsoap", {"p"}},
        {"nothing matches", {}, "zzz", {"p"}},
    };
    // The filter ignores case and outer blanks. A matching request brings its parents along, while
    // a matching operation is shown without its requests. A method has no row, so a match on its
    // name shows its requests instead. A match on the interface name alone adds nothing, and the
    // project row stays even when nothing matches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowIds(c.expanded, c.filter), c.expected);
    }
}

TEST_F(NavigationTest, treeRowsCarryDepthAndDisclosure) {
    const auto rows = treeRows({&entry}, {"p", "if"}, "");
    // Guards the index access that follows.
    ASSERT_GE(rows.size(), 4u);
    // Both nodes have children, but only "if" is in the expanded set, so only its last flag is
    // true. The number is the depth, one more for the operation than for its interface.
    EXPECT_EQ(rows[1], (TreeRow{"if", NodeKind::Interface, 1, true, true}));
    EXPECT_EQ(rows[2], (TreeRow{"op-get", NodeKind::Operation, 2, true, false}));
}

TEST(TreeFilterTest, foldsCaseBeyondAscii) {
    // The search text has to be folded by the caller, while the text searched in is passed as it
    // is.
    EXPECT_TRUE(containsFolded("Größe ÄNDERN", foldCase("änd")));
    EXPECT_FALSE(containsFolded("Größe", foldCase("x")));
}

TEST(NavigationHistoryTest, dropsWhatLayAheadWhenANewNodeIsSelected) {
    NavigationHistory history;
    // Accepts each id, as if no node had been deleted.
    const auto all = [](const std::string&) { return true; };
    for (const char* id : {"A", "B", "C"}) history.visit(id);
    EXPECT_EQ(history.go(-1, all), "B");
    EXPECT_EQ(history.go(-1, all), "A");
    EXPECT_FALSE(history.canGo(-1, all));
    EXPECT_EQ(history.go(-1, all), std::nullopt);
    // The position is at A after two steps back, so visiting D cuts off B and C.
    history.visit("D");
    EXPECT_EQ(history.entries(), (Ids{"A", "D"}));
    history.visit("D");  // the same node again adds nothing
    EXPECT_EQ(history.entries(), (Ids{"A", "D"}));
}

TEST(NavigationHistoryTest, skipsDeletedNodesAndKeepsTheLastHundred) {
    NavigationHistory history;
    for (const char* id : {"A", "B", "C"}) history.visit(id);
    // Tells which nodes still exist. Starting at C, a step back passes over B to A, and a step
    // forward passes over it again to C.
    const auto withoutB = [](const std::string& id) { return id != "B"; };
    EXPECT_EQ(history.go(-1, withoutB), "A");
    EXPECT_TRUE(history.canGo(1, withoutB));
    EXPECT_EQ(history.go(1, withoutB), "C");

    NavigationHistory longOne;
    // Visits 0 to 149. The oldest 50 fall out, so the list begins with "50" and the newest entry
    // sits at the zero-based position 99.
    for (int i = 0; i < 150; ++i) longOne.visit(std::to_string(i));
    EXPECT_EQ(longOne.entries().size(), 100u);
    EXPECT_EQ(longOne.entries().front(), "50");
    EXPECT_EQ(longOne.position(), 99);
}

// Builds both the starting lists and the expected ones; true marks a pinned tab.
std::vector<Tab> tabsOf(std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<Tab> tabs;
    for (const auto& [id, pinned] : list) tabs.push_back(Tab{id, pinned});
    return tabs;
}

TEST(TabListTest, opensAfterThePreviousTabButNeverBeforeAPinnedOne) {
    TabList tabs(tabsOf({{"P1", true}, {"P2", true}, {"U", false}, {"V", false}}));
    EXPECT_TRUE(tabs.open("N", std::string("U")));
    EXPECT_EQ(tabs.tabs(), tabsOf({{"P1", true}, {"P2", true}, {"U", false}, {"N", false}, {"V", false}}));
    // The place after P1 has index 1, inside the pinned group, so the tab moves on to index 2, the
    // first place behind it.
    EXPECT_TRUE(tabs.open("M", std::string("P1")));  // after P1 would be before P2
    EXPECT_EQ(tabs.indexOf("M"), 2u);
    // An unknown previous tab puts the new one at the end: six tabs are open by now, so its index
    // is 6.
    EXPECT_TRUE(tabs.open("Z", std::string("no tab")));
    EXPECT_EQ(tabs.indexOf("Z"), 6u);
    // A tab that is already open is not opened again.
    EXPECT_FALSE(tabs.open("U", std::nullopt));
}

TEST(TabListTest, closesAndTellsWhatToSelect) {
    TabList tabs(tabsOf({{"P", true}, {"A", false}, {"B", false}, {"C", false}}));
    // The second argument is the selected tab. Closing the selected B lets C move into its place,
    // and C is selected next.
    EXPECT_EQ(tabs.close("B", std::string("B")), "C");
    EXPECT_EQ(tabs.close("C", std::string("C")), "A");  // the last when none is at that position
    // The selected tab P stays open, so there is nothing new to select.
    EXPECT_EQ(tabs.close("A", std::string("P")), std::nullopt);

    TabList others(tabsOf({{"P", true}, {"A", false}, {"B", false}, {"C", false}}));
    // The selected A is among the closed tabs, so the selection goes to B, the tab that was kept.
    // The pinned P survives.
    EXPECT_EQ(others.closeOthers("B", std::string("A")), "B");
    EXPECT_EQ(others.tabs(), tabsOf({{"P", true}, {"B", false}}));

    TabList sides(tabsOf({{"P", true}, {"A", false}, {"B", false}, {"C", false}}));
    // C is selected and lies to the right, so closing the left side needs no new selection.
    // Closing the right side afterwards removes C, and B takes over.
    EXPECT_EQ(sides.closeLeft("B", std::string("C")), std::nullopt);
    EXPECT_EQ(sides.tabs(), tabsOf({{"P", true}, {"B", false}, {"C", false}}));
    EXPECT_EQ(sides.closeRight("B", std::string("C")), "B");
    EXPECT_EQ(sides.tabs(), tabsOf({{"P", true}, {"B", false}}));

    TabList all(tabsOf({{"P", true}, {"Q", true}, {"A", false}}));
    EXPECT_EQ(all.closeAll(std::string("A")), "P");  // pinned tabs stay
    EXPECT_EQ(all.tabs(), tabsOf({{"P", true}, {"Q", true}}));
}

TEST(TabListTest, pinsToTheFrontAndMovesOnlyWithinAGroup) {
    TabList tabs(tabsOf({{"P", true}, {"A", false}, {"B", false}}));
    // A newly pinned tab goes to the end of the pinned group, behind P.
    tabs.togglePin("B");
    EXPECT_EQ(tabs.tabs(), tabsOf({{"P", true}, {"B", true}, {"A", false}}));
    // Index 2 is the unpinned A and index 0 lies in the pinned group, so the move is refused.
    EXPECT_FALSE(tabs.move(2, 0));
    EXPECT_TRUE(tabs.move(1, 0));
    EXPECT_EQ(tabs.tabs(), tabsOf({{"B", true}, {"P", true}, {"A", false}}));
    // An unpinned tab becomes the first of the unpinned ones, ahead of A.
    tabs.togglePin("P");
    EXPECT_EQ(tabs.tabs(), tabsOf({{"B", true}, {"P", false}, {"A", false}}));
}

TEST(TabListTest, cyclesWithWrapAroundAndDropsTabsOfDeletedNodes) {
    TabList tabs(tabsOf({{"A", false}, {"B", false}, {"C", false}}));
    EXPECT_EQ(tabs.cycle(1, std::string("C")), "A");
    EXPECT_EQ(tabs.cycle(-1, std::string("A")), "C");
    // With nothing selected, cycling forward starts at the first tab.
    EXPECT_EQ(tabs.cycle(1, std::nullopt), "A");
    // The predicate names the tabs to keep, and the result tells whether one was dropped.
    EXPECT_TRUE(tabs.prune([](const std::string& id) { return id != "B"; }));
    EXPECT_EQ(tabs.tabs(), tabsOf({{"A", false}, {"C", false}}));
    EXPECT_FALSE(tabs.prune([](const std::string&) { return true; }));
}

TEST(QuickOpenTest, scoresStartsOfWordsAndRunsAboveScatteredLetters) {
    const auto getCustomer = quickOpenScore("gc", "getCustomer");
    const auto agency = quickOpenScore("gc", "agency");
    ASSERT_TRUE(getCustomer && agency);
    EXPECT_GT(*getCustomer, *agency);
    // Two letters at word starts give 8 each, 1 is taken off because they are apart, and 0.05 for
    // each of the 11 characters of the name: 14.45. In "ab" below, the second letter follows the
    // first directly and gives 5 with no such deduction, which makes 12.9.
    EXPECT_DOUBLE_EQ(*getCustomer, 8 + 8 - 1 - 0.05 * 11);
    // A letter that does not occur means no match at all, which differs from the score 0 that a
    // blank query gets.
    EXPECT_EQ(quickOpenScore("g x", "getCustomer"), std::nullopt);
    EXPECT_EQ(quickOpenScore(" ", "anything"), 0.0);
    EXPECT_DOUBLE_EQ(*quickOpenScore("ab", "ab"), 8 + 5 - 0.1);
}

TEST_F(NavigationTest, quickOpenRanksMatchesAndListsRequestsForAnEmptyQuery) {
    const auto candidates = quickOpenCandidates({&entry}, index);
    // Each indexed node is a candidate, not only the requests.
    ASSERT_EQ(candidates.size(), index.size());
    const auto byPath = std::find_if(candidates.begin(), candidates.end(), [](const auto& c) { return c.id == "rr"; });
    ASSERT_NE(byPath, candidates.end());
    // The path uses the displayed labels of the parents, so the resource appears by its path and
    // the method by its verb. The request's own name is left out.
    EXPECT_EQ(byPath->path, "Shop › Pets › /pets/{id} › GET");

    Ids empty;
    // The results are pointers, so the list of candidates has to stay alive while they are read.
    for (const auto* candidate : quickOpenResults("", candidates)) empty.push_back(candidate->id);
    // An empty query offers the requests and the test case, in project order, and leaves out
    // containers such as the interface and the suite.
    EXPECT_EQ(empty, (Ids{"r-get", "r-a1", "r-a2", "rr", "case"}));

    const auto ranked = quickOpenResults("gc", candidates);
    ASSERT_FALSE(ranked.empty());
    // The mock operation has the same name, yet the SOAP operation has to come first.
    EXPECT_EQ(ranked.front()->id, "op-get");
}

TEST(NodeStatusTest, followsTheLastExchange) {
    Exchange running;
    running.running = true;
    Exchange failed;
    failed.error = "down";
    Exchange fault;
    // The response has to be assigned before its status can be set through the arrow. The status
    // 200 is deliberate: the SOAP fault alone must make the result bad.
    fault.response = host::HttpResponse{};
    fault.response->status = 200;
    fault.fault = SoapFault{"c", "m", {}};
    Exchange serverError;
    serverError.response = host::HttpResponse{};
    serverError.response->status = 503;
    Exchange notFound;
    notFound.response = host::HttpResponse{};
    notFound.response->status = 404;
    Exchange unresolved;
    unresolved.response = host::HttpResponse{};
    unresolved.response->status = 200;
    unresolved.unresolved = {"x"};
    Exchange fine;
    fine.response = host::HttpResponse{};
    fine.response->status = 204;
    // A request without an exchange has no status, which is not the same as Ok.
    EXPECT_EQ(requestStatus(nullptr), std::nullopt);
    EXPECT_EQ(requestStatus(&running), NodeStatus::Running);
    EXPECT_EQ(requestStatus(&failed), NodeStatus::Bad);
    EXPECT_EQ(requestStatus(&fault), NodeStatus::Bad);
    EXPECT_EQ(requestStatus(&serverError), NodeStatus::Bad);
    // A 404 is only a warning, while the 503 above counts as bad. Unresolved placeholders also
    // turn a 200 into a warning.
    EXPECT_EQ(requestStatus(&notFound), NodeStatus::Warn);
    EXPECT_EQ(requestStatus(&unresolved), NodeStatus::Warn);
    EXPECT_EQ(requestStatus(&fine), NodeStatus::Ok);
}

}  // namespace
}  // namespace quillmar::model
