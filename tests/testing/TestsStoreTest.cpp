/*
 * Exercises the TestsStore against a real workspace, a project file on disk and a local HTTP
 * server. The fixture writes and opens a project with one REST request, and each test then adds a
 * suite, whose first case is filled with steps copied from that request or made anew. Edits go
 * through the store or workspace->edit, runs go through runCase, runStep or runLoad, and results
 * are read back from the store by id. Single runs write into the open project, load tests into
 * copies.
 */
#include "testing/TestsStore.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"
#include "testing/ScriptRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

using test::await;

// The store over a workspace with one project: a REST request "Request 1" of GET /echo.
class TestsStoreTest : public ::testing::Test {
protected:
    // The order matters: each object is built on the one before it, from the native host over the
    // bridge and the workspace to the store. The project takes the way through a file, so that it
    // is opened just as a user's project would be.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        store = std::make_unique<TestsStore>(*workspace, standardRunDeps(*bridge, nullptr, &scripts));

        model::Project project = model::newProject("Store");
        model::RestRequest request;
        request.id = "rr-1";
        request.name = "Request 1";
        request.endpoint = server.url("");
        model::RestMethod get{"m-get", "Fetch", model::HttpMethod::Get, {}, {request}};
        model::RestResource resource{"res-1", "Echo", "/echo", {}, {get}};
        project.restServices.push_back(model::RestService{"svc-1", "Service", {server.url("")}, {resource}});
        const QString file = directory.filePath(QStringLiteral("store.quillmar.yaml"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(model::writeProject(project)));
        // Closing flushes the file; the workspace reads it right afterwards.
        out.close();
        auto opened = await(workspace->openProject(file.toStdString()));
        // Two things can go wrong here: opening may fail with an error, or succeed with a false
        // value.
        ASSERT_TRUE(opened && *opened);
        projectId = workspace->entries().front()->project.id;
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // The id has to belong to an existing test case, since nothing is checked before the
    // dereference. The reference points into the workspace's own data.
    const model::TestCase& testCase(const std::string& id) const { return *workspace->node(id)->testCase; }
    std::vector<std::string> stepNames(const std::string& caseId) const {
        std::vector<std::string> names;
        for (const auto& step : testCase(caseId).steps) names.push_back(step.name);
        return names;
    }

    QTemporaryDir directory;
    test::TestHttpServer server;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    // Members are destroyed in reverse order, so the store goes before the scripts, the workspace,
    // the bridge and the host it works with. Keep this order when adding one.
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    ScriptRunner scripts;
    std::unique_ptr<TestsStore> store;
    std::string projectId;
};

// Follows one case through adding, moving, running and copying; the expected names build on the
// steps before, so the order of the blocks counts.
TEST_F(TestsStoreTest, editingKeepsNamesUniqueAndDiscardsResults) {
    const auto suiteId = store->addSuite(projectId);
    ASSERT_TRUE(suiteId);
    const model::TestSuite& suite = *workspace->node(*suiteId)->suite;
    EXPECT_EQ(suite.name, "Test suite");
    ASSERT_EQ(suite.testCases.size(), 1u);
    const std::string caseId = suite.testCases[0].id;
    EXPECT_EQ(workspace->selectedId(), caseId);
    EXPECT_TRUE(testCase(caseId).abortOnError);
    EXPECT_EQ(workspace->node(*store->addSuite(projectId))->suite->name, "Test suite 2");

    // The general type Request is settled by the source: rr-1 is a REST request, so the step
    // becomes a RestRequest. It gets its own copy of the request, whose id is that of the step.
    const auto rest = store->addStep(caseId, model::StepType::Request, {"rr-1", {}});
    ASSERT_TRUE(rest);
    const model::TestStep& made = *workspace->node(*rest)->step;
    EXPECT_EQ(made.type, model::StepType::RestRequest);
    EXPECT_EQ(made.name, "GET Echo");
    EXPECT_EQ(made.path, "/echo");
    EXPECT_EQ(std::get<model::RestRequest>(made.request).id, *rest);
    ASSERT_EQ(made.assertions.size(), 1u);
    EXPECT_EQ(made.assertions[0].codes, "200");
    // An unknown source id adds no step and returns nothing.
    EXPECT_FALSE(store->addStep(caseId, model::StepType::RestRequest, {"missing", {}}));

    const auto delay = store->addStep(caseId, model::StepType::Delay);
    // The last argument names the step to insert after, so Script lands between GET Echo and the
    // Delay added before it. The next Delay goes to the end and is numbered, because the name is
    // taken.
    const auto script = store->addStep(caseId, model::StepType::Script, {{}, *rest});
    store->addStep(caseId, model::StepType::Delay);
    EXPECT_EQ(stepNames(caseId), (std::vector<std::string>{"GET Echo", "Script", "Delay", "Delay 2"}));
    EXPECT_TRUE(workspace->node(*script)->step->script.starts_with("// JavaScript"));

    // The delay stands at index 2, so -5 is limited to the front and still counts as a move. From
    // there -1 changes nothing and returns false. moveStepTo then puts it behind the script, which
    // restores the old order.
    EXPECT_TRUE(store->moveStep(*delay, -5));
    EXPECT_FALSE(store->moveStep(*delay, -1));
    EXPECT_TRUE(store->moveStepTo(*delay, *script, true));
    EXPECT_EQ(stepNames(caseId), (std::vector<std::string>{"GET Echo", "Script", "Delay", "Delay 2"}));

    await(store->runCase(caseId));
    ASSERT_TRUE(store->caseResult(caseId));
    const auto copy = store->duplicate(*rest);
    EXPECT_FALSE(store->caseResult(caseId)) << "a copied step discards the case's result";
    EXPECT_EQ(workspace->node(*copy)->step->name, "GET Echo copy");
    // The id inside the copied request has to follow the new step, or two steps would share one
    // request id.
    EXPECT_EQ(std::get<model::RestRequest>(workspace->node(*copy)->step->request).id, *copy);

    const auto caseCopy = store->duplicate(caseId);
    ASSERT_TRUE(caseCopy);
    EXPECT_EQ(testCase(*caseCopy).name, "Test case copy");
    EXPECT_EQ(stepNames(*caseCopy), stepNames(caseId));
    EXPECT_NE(testCase(*caseCopy).steps[0].id, testCase(caseId).steps[0].id);
    const auto loadTest = store->addLoadTest(caseId);
    EXPECT_EQ(workspace->node(*loadTest)->loadTest->name, "Load test");
}

// Cancels a run while it waits in its delay step, then uses the exchanges that run left behind for
// a single step and for a trial transfer.
TEST_F(TestsStoreTest, oneRunAtATimeAndSingleStepsSeeTheLastExchanges) {
    const auto suiteId = store->addSuite(projectId);
    ASSERT_TRUE(suiteId);
    const std::string caseId = workspace->node(*suiteId)->suite->testCases[0].id;
    const auto rest = store->addStep(caseId, model::StepType::RestRequest, {"rr-1", {}});
    const auto jump = store->addStep(caseId, model::StepType::Goto);
    // The target "Delay" is a step name and doesn't exist yet at this point; the step is added
    // just below.
    workspace->edit(*jump, [](const model::EditableNode& node) {
        node.step->conditions = {{"has path", "$.path", "Delay"}};
    });
    const auto delay = store->addStep(caseId, model::StepType::Delay);
    // At 20 s the run is still inside this step when the timer cancels it after 300 ms.
    workspace->edit(*delay, [](const model::EditableNode& node) { node.step->delayMs = 20000; });

    int activeChanges = 0;
    QObject::connect(store.get(), &TestsStore::activeChanged, store.get(), [&] { ++activeChanges; });
    // Fires from the event loop that the await of runCase below keeps turning, so it has to be set
    // up before that call.
    QTimer::singleShot(300, store.get(), [this] {
        ASSERT_TRUE(store->running());
        await(store->runStep(store->active()->id));  // ignored: a run is active
        store->cancel();
    });
    await(store->runCase(caseId));
    EXPECT_FALSE(store->running());
    // One change when the run starts and one when it ends; the ignored runStep adds none.
    EXPECT_EQ(activeChanges, 2);
    const auto result = store->caseResult(caseId);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, RunStatus::Cancelled);
    EXPECT_EQ(store->stepResult(*rest)->status, RunStatus::Passed);

    // Run alone, the jump sends no request. Its condition finds $.path in the response that GET
    // Echo received during the cancelled run.
    await(store->runStep(*jump));
    const TestStepResult* jumped = store->stepResult(*jump);
    ASSERT_TRUE(jumped);
    EXPECT_EQ(jumped->status, RunStatus::Passed);
    EXPECT_EQ(jumped->messages, (std::vector<std::string>{"“has path” matches → continue at “Delay”"}));
    EXPECT_EQ(store->caseResult(caseId)->status, RunStatus::Cancelled) << "a single step leaves the case status";

    model::Transfer transfer;
    transfer.name = "path";
    transfer.source = {"GET Echo", "Response", "$.path"};
    transfer.target = {"#TestCase#", "path", ""};
    // A trial isn't a dry run: it writes the value into the case of the open project, as the next
    // check shows.
    const TransferResult tried = store->tryTransfer(*jump, transfer);
    EXPECT_EQ(tried.status, CheckStatus::Passed) << tried.message;
    EXPECT_EQ(testCase(caseId).properties, (std::vector<model::Property>{{"path", "/echo"}}));
    EXPECT_EQ(store->tryTransfer("nothing", transfer).message, "No test case");
}

// Runs a case with a transfer on several threads and checks that the project stays as it was,
// although each run writes a property.
TEST_F(TestsStoreTest, loadTestsRunOnWorkerThreadsAndLeaveTheProjectAlone) {
    const auto suiteId = store->addSuite(projectId);
    ASSERT_TRUE(suiteId);
    const std::string caseId = workspace->node(*suiteId)->suite->testCases[0].id;
    ASSERT_TRUE(store->addStep(caseId, model::StepType::RestRequest, {"rr-1", {}}));
    const auto transfer = store->addStep(caseId, model::StepType::Transfer);
    workspace->edit(*transfer, [](const model::EditableNode& node) {
        model::Transfer path;
        path.name = "path";
        path.source = {"GET Echo", "Response", "$.path"};
        path.target = {"#TestCase#", "path", ""};
        node.step->transfers = {path};
    });
    const auto loadId = store->addLoadTest(caseId);
    ASSERT_TRUE(loadId);
    EXPECT_EQ(workspace->node(*loadId)->loadTest->name, "Load test");
    workspace->edit(*loadId, [](const model::EditableNode& node) {
        // The limit counts runs over all threads together: 8 threads share 40 runs instead of
        // doing 40 each.
        node.loadTest->threads = 8;
        node.loadTest->limitType = model::LimitType::Count;
        node.loadTest->limit = 40;
    });
    // Taken by value, so it can be compared with the live project after the run.
    const model::Project before = workspace->entries().front()->project;

    std::vector<LoadStatus> seen;
    int removed = 0;
    // The signal carries only the id. Statistics that can no longer be found under it mean that
    // they were removed, which is counted apart from status updates.
    QObject::connect(store.get(), &TestsStore::loadStatsChanged, store.get(), [&](const std::string& id) {
        if (const LoadStats* stats = store->loadStats(id)) {
            seen.push_back(stats->status);
        } else {
            ++removed;
        }
    });
    await(store->runLoad(*loadId));
    EXPECT_FALSE(store->running());
    const LoadStats* stats = store->loadStats(*loadId);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->status, LoadStatus::Done);
    EXPECT_EQ(stats->runs, 40);
    EXPECT_EQ(stats->failedRuns, 0);
    ASSERT_EQ(stats->steps.size(), 2u);
    // The transfer is the second step, so a count of 40 shows that every run got past the request.
    EXPECT_EQ(stats->steps[1].count, 40);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), LoadStatus::Done);
    EXPECT_EQ(workspace->entries().front()->project, before) << "the transfers wrote into copies";

    await(store->runLoad(*loadId));
    // Exactly 1, since the first start had no earlier statistics to remove. The 40 runs below show
    // that counting began anew rather than reaching 80.
    EXPECT_EQ(removed, 1) << "a new start removes the last statistics first";
    EXPECT_EQ(store->loadStats(*loadId)->runs, 40);
}

}  // namespace
}  // namespace quillmar::testing
