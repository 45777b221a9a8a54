/*
 * Runs cases, suites, single steps and load tests of the workspace's live project, keeps their
 * latest results, and edits the test tree. A run takes the single active slot with begin(), builds
 * its context, awaits the runner and frees the slot with end(); results are stored by id and
 * announced by signals. Code that touches the store after a suspension goes through a QPointer,
 * because the store can be destroyed meanwhile. The editing methods go through Workspace::edit,
 * and a change to a case's list of steps drops that case's stored result.
 */
#include "TestsStore.h"

#include "ScriptRunner.h"
#include "model/Messages.h"
#include "model/PropertyScopes.h"
#include "soap/SoapWorkspace.h"

#include <QPointer>

#include <algorithm>

namespace quillmar::testing {

// The 5 seconds named in this text are ScriptRunner::defaultLimit written out by hand, so a change
// of that limit has to be made here too.
const char* const kStarterScript =
    "// JavaScript - läuft abgeschottet (kein Netzwerk, keine Dateien), max. 5 s.\n"
    "// Verfügbar: steps['Name'].response/.json()/.xpath(), project/testSuite/testCase\n"
    "// .getPropertyValue()/.setPropertyValue(), context.expand('${#Project#x}'), log.info(), assert()\n"
    "log.info('Hallo')\n";

namespace {

// The workspace's live project: every write is an edit of the project.
class WorkspaceProject final : public RunProject {
public:
    WorkspaceProject(model::Workspace& workspace, std::string projectId)
        : m_workspace(&workspace), m_projectId(std::move(projectId)) {}
    const model::Project* project() const override {
        // Looks the project up on each call instead of keeping a pointer, so a closed project or a
        // destroyed workspace gives null. Callers should not hold the returned pointer across a
        // suspension.
        const model::ProjectEntry* entry = m_workspace ? m_workspace->entry(m_projectId) : nullptr;
        return entry ? &entry->project : nullptr;
    }
    std::optional<std::string> activeEnvironmentId() const override {
        return m_workspace ? m_workspace->activeEnvironment(m_projectId) : std::nullopt;
    }
    // False tells the caller that nothing was changed because the workspace is gone; otherwise the
    // workspace's own answer is passed on.
    bool edit(const std::function<void(model::Project&)>& change) override {
        if (!m_workspace) return false;
        return m_workspace->edit(m_projectId, [&change](const model::EditableNode& node) { change(*node.project); });
    }

private:
    // Becomes null by itself when the workspace is destroyed, which a run still in progress may
    // live to see.
    QPointer<model::Workspace> m_workspace;
    std::string m_projectId;
};

struct SystemInfoCache {
    std::optional<host::SystemInfo> info;
};

QCoro::Task<host::SystemInfo> readSystemInfoOnce(model::HostBridge& bridge, std::shared_ptr<SystemInfoCache> cache) {
    if (!cache->info) {
        Result<host::SystemInfo> read = co_await bridge.system_info();
        // Checked again because two callers can both find the cache empty and wait for the bridge;
        // the first to finish fills it and the other takes that value. A failed read is stored as
        // an empty record, so it is not tried again.
        if (!cache->info) cache->info = read ? std::move(read).value() : host::SystemInfo{};
    }
    co_return host::SystemInfo(*cache->info);
}

QCoro::Task<std::optional<RunSchema>> workspaceSchema(QPointer<soap::SoapWorkspace> soap, std::string interfaceId,
                                                      std::string operationId) {
    // Without a SOAP workspace, or when it was destroyed since the function was made, the step
    // simply gets no schema.
    if (!soap) co_return std::nullopt;
    std::optional<soap::WsdlOperationRef> found = co_await soap->wsdlOperation(std::move(interfaceId), std::move(operationId));
    if (!found || !found->wsdl || !found->operation) co_return std::nullopt;
    co_return RunSchema{found->wsdl, found->operation, found->soapVersion};
}

std::vector<std::string> stepNames(const model::TestCase& testCase, const std::string* except = nullptr) {
    std::vector<std::string> names;
    for (const auto& step : testCase.steps) {
        if (!except || step.id != *except) names.push_back(step.name);
    }
    return names;
}

template <typename Records>
std::vector<std::string> namesOf(const Records& records) {
    std::vector<std::string> names;
    for (const auto& record : records) names.push_back(record.name);
    return names;
}

// The copied request of a request step takes the step's id (and name).
void alignRequest(model::TestStep& step) {
    // A step whose request is neither of the two kinds is left as it is. Call this after the
    // step's id and name are final, since both are copied.
    if (auto* soap = std::get_if<model::SoapRequest>(&step.request)) {
        soap->id = step.id;
        soap->name = step.name;
    } else if (auto* rest = std::get_if<model::RestRequest>(&step.request)) {
        rest->id = step.id;
        rest->name = step.name;
    }
}

model::Assertion namedAssertion(model::AssertionType type, std::string name) {
    model::Assertion assertion;
    assertion.type = type;
    assertion.name = std::move(name);
    return assertion;
}

std::optional<std::size_t> stepIndex(const model::TestCase& testCase, const std::string& stepId) {
    for (std::size_t i = 0; i < testCase.steps.size(); ++i) {
        if (testCase.steps[i].id == stepId) return i;
    }
    return std::nullopt;
}

}  // namespace

// Copies of the returned function share one cache, so the bridge is not asked again once a value
// is there. The bridge is held by reference and has to outlive them.
std::function<QCoro::Task<host::SystemInfo>()> cachedSystemInfo(model::HostBridge& bridge) {
    auto cache = std::make_shared<SystemInfoCache>();
    return [&bridge, cache]() { return readSystemInfoOnce(bridge, cache); };
}

RunDeps standardRunDeps(model::HostBridge& bridge, soap::SoapWorkspace* soap, ScriptRunner* scripts) {
    RunDeps deps;
    model::SendDependencies send = model::standardDependencies(bridge);
    deps.http = std::move(send.http);
    deps.expandAll = std::move(send.expandAll);
    deps.systemInfo = cachedSystemInfo(bridge);
    // Tracks the workspace weakly; a null argument is allowed and makes schemaFor answer with
    // nothing.
    QPointer<soap::SoapWorkspace> soapWorkspace(soap);
    deps.schemaFor = [soapWorkspace](std::string interfaceId, std::string operationId) {
        return workspaceSchema(soapWorkspace, std::move(interfaceId), std::move(operationId));
    };
    // Without a script runner runScript stays empty, which runScriptStep takes as the sign to skip
    // the step.
    if (scripts) deps.runScript = scripts->function();
    if (bridge.kind() == model::HostKind::Native) deps.threadHttp = threadHttpFor(bridge.host());
    return deps;
}

TestsStore::TestsStore(model::Workspace& workspace, RunDeps deps, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_deps(std::move(deps)) {}

// Only raises the flag and does not wait. Suspended runs share ownership of the signal, so they
// can still read it after the store is gone.
TestsStore::~TestsStore() {
    if (m_active) m_active->signal->cancelled = true;
}

std::shared_ptr<const TestCaseResult> TestsStore::caseResult(const std::string& caseId) const {
    auto found = m_caseResults.find(caseId);
    return found == m_caseResults.end() ? nullptr : found->second;
}

std::shared_ptr<const TestSuiteResult> TestsStore::suiteResult(const std::string& suiteId) const {
    auto found = m_suiteResults.find(suiteId);
    return found == m_suiteResults.end() ? nullptr : found->second;
}

// Finds the case through the workspace, since results are stored by case id. The pointer leads
// into the stored record and may dangle once that result is replaced or discarded, so use it at
// once.
const TestStepResult* TestsStore::stepResult(const std::string& stepId) const {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    if (!node || !node->testCase) return nullptr;
    auto found = m_caseResults.find(node->testCase->id);
    if (found == m_caseResults.end()) return nullptr;
    for (const auto& step : found->second->steps) {
        if (step.stepId == stepId) return &step;
    }
    return nullptr;
}

// Builds what a run needs from the live project and a copy of the store's dependencies, with
// changed replaced by this store's own signal.
RunContext TestsStore::contextFor(const std::string& projectId, const std::string& suiteId, const std::string& caseId,
                                  Signal signal) {
    RunContext context;
    context.project = std::make_shared<WorkspaceProject>(m_workspace, projectId);
    context.suiteId = suiteId;
    context.caseId = caseId;
    context.deps = m_deps;
    QPointer<TestsStore> self(this);
    // The callback may be called after the store is gone, hence the weak pointer instead of this.
    context.deps.changed = [self](const TestCaseResult& result) {
        if (self) Q_EMIT self->caseResultChanged(result.caseId);
    };
    // Made on first use and then kept for the case, so a later single step run, transfer trial or
    // preview works on the same exchanges as the run before it. discardResult does not clear them.
    auto& exchanges = m_exchanges[caseId];
    if (!exchanges) exchanges = std::make_shared<ExchangeMap>();
    context.exchanges = exchanges;
    context.signal = std::move(signal);
    return context;
}

// Acts as the lock that allows one run at a time, whatever its kind: the run methods return
// without doing anything when it gives false. Each run gets a new signal, so an earlier cancel
// does not stop it.
bool TestsStore::begin(const std::string& id) {
    if (m_active) return false;
    m_active = ActiveRun{id, std::make_shared<CancelSignal>()};
    Q_EMIT activeChanged();
    return true;
}

// Only for a run whose begin() gave true; otherwise it would free the slot of somebody else's run.
void TestsStore::end() {
    m_active.reset();
    Q_EMIT activeChanged();
}

void TestsStore::cancel() {
    // Asks the run to stop but keeps the slot. begin() goes on refusing until the coroutine has
    // really finished and called end().
    if (m_active) m_active->signal->cancelled = true;
}

void TestsStore::discardResult(const std::string& caseId) {
    if (m_caseResults.erase(caseId) > 0) Q_EMIT caseResultChanged(caseId);
}

QCoro::Task<> TestsStore::runCase(std::string caseId) {
    if (!begin(caseId)) co_return;
    // Taken before the await, because afterwards even reading a member would be wrong if the store
    // was destroyed. runSuite, runStep and runLoad follow the same pattern.
    QPointer<TestsStore> self(this);
    // An id that is not a test case makes the inner coroutine return early, so the slot is still
    // freed below.
    co_await runCaseInside(caseId);
    if (self) end();
}

QCoro::Task<> TestsStore::runSuite(std::string suiteId) {
    if (!begin(suiteId)) co_return;
    QPointer<TestsStore> self(this);
    co_await runSuiteInside(suiteId);
    if (self) end();
}

QCoro::Task<> TestsStore::runStep(std::string stepId) {
    if (!begin(stepId)) co_return;
    QPointer<TestsStore> self(this);
    co_await runStepInside(stepId);
    if (self) end();
}

QCoro::Task<> TestsStore::runLoad(std::string loadTestId) {
    if (!begin(loadTestId)) co_return;
    QPointer<TestsStore> self(this);
    co_await runLoadInside(loadTestId);
    if (self) end();
}

const LoadStats* TestsStore::loadStats(const std::string& loadTestId) const {
    const auto found = m_loadStats.find(loadTestId);
    return found == m_loadStats.end() ? nullptr : &found->second;
}

// Each update replaces the figures stored before it and is announced; updates that arrive after
// the store is gone are dropped.
LoadUpdate TestsStore::loadStorer(const std::string& loadTestId) {
    QPointer<TestsStore> self(this);
    return [self, loadTestId](const LoadStats& stats) {
        if (!self) return;
        self->m_loadStats[loadTestId] = stats;
        Q_EMIT self->loadStatsChanged(loadTestId);
    };
}

QCoro::Task<> TestsStore::runLoadInside(std::string loadTestId) {
    const std::optional<model::Node> node = m_workspace.node(loadTestId);
    if (!node || node->kind != model::NodeKind::LoadTest) co_return;
    // The figures of the previous run go first, so that loadStats() gives null until the new run
    // reports.
    if (m_loadStats.erase(loadTestId) > 0) Q_EMIT loadStatsChanged(loadTestId);
    // A copy, because the node points into the live project, which may be edited while the load
    // test runs.
    model::LoadTest loadTest = *node->loadTest;
    LoadTarget target{std::make_shared<WorkspaceProject>(m_workspace, node->project->id), node->suite->id,
                      node->testCase->id};
    RunDeps deps = m_deps;
    // m_active is set here because runLoad has called begin(). Calling this method without that
    // would dereference an empty optional.
    Signal signal = m_active->signal;
    LoadUpdate update = loadStorer(loadTestId);
    co_await runLoadTest(std::move(loadTest), std::move(target), std::move(deps), std::move(signal),
                         std::move(update));
}

QCoro::Task<> TestsStore::runCaseInside(std::string caseId) {
    const std::optional<model::Node> node = m_workspace.node(caseId);
    if (!node || node->kind != model::NodeKind::TestCase) co_return;
    RunContext context = contextFor(node->project->id, node->suite->id, caseId, m_active->signal);
    // Stored before the run starts and shared with the runner, so caseResult() shows the record
    // while it fills. Discarding it meanwhile only drops the store's share; the run keeps its own.
    auto result = std::make_shared<TestCaseResult>(freshCaseResult(*node->testCase));
    m_caseResults[caseId] = result;
    Q_EMIT caseResultChanged(caseId);
    co_await runTestCase(context, result);
}

QCoro::Task<> TestsStore::runSuiteInside(std::string suiteId) {
    const std::optional<model::Node> node = m_workspace.node(suiteId);
    if (!node || node->kind != model::NodeKind::TestSuite) co_return;
    // Copied out of the node before the first suspension, since its pointers lead into a project
    // that may change.
    const std::string projectId = node->project->id;
    QPointer<TestsStore> self(this);
    const Signal signal = m_active->signal;
    ContextMaker makeContext = suiteContexts(projectId, suiteId, signal);
    CaseCallback onCase = caseStorer();
    RunDeps deps = m_deps;
    auto project = std::make_shared<WorkspaceProject>(m_workspace, projectId);
    QCoro::Task<std::shared_ptr<TestSuiteResult>> running =
        runTestSuite(std::move(project), suiteId, std::move(makeContext), std::move(deps), signal, std::move(onCase));
    std::shared_ptr<TestSuiteResult> result = co_await std::move(running);
    // Without this check the next line would write into a destroyed map.
    if (!self) co_return;
    m_suiteResults[suiteId] = std::move(result);
    Q_EMIT suiteResultChanged(suiteId);
}

// Built outside the coroutines that use them (GCC 12 mishandles capturing lambdas made inside one).
ContextMaker TestsStore::suiteContexts(const std::string& projectId, const std::string& suiteId, const Signal& signal) {
    QPointer<TestsStore> self(this);
    // Called for each case with its id. If the store is gone it returns an empty context, one
    // without a project.
    return [self, projectId, suiteId, signal](const std::string& caseId) {
        return self ? self->contextFor(projectId, suiteId, caseId, signal) : RunContext{};
    };
}

// Puts a case's result under the case's own id, so a suite run replaces what an earlier single run
// left there.
CaseCallback TestsStore::caseStorer() {
    QPointer<TestsStore> self(this);
    return [self](const std::string& caseId, const std::shared_ptr<TestCaseResult>& result) {
        if (!self) return;
        self->m_caseResults[caseId] = result;
        Q_EMIT self->caseResultChanged(caseId);
    };
}

QCoro::Task<> TestsStore::runStepInside(std::string stepId) {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    if (!node || node->kind != model::NodeKind::TestStep || !node->testCase) co_return;
    const std::optional<std::size_t> index = stepIndex(*node->testCase, stepId);
    if (!index) co_return;
    const std::string caseId = node->testCase->id;
    RunContext context = contextFor(node->project->id, node->suite->id, caseId, m_active->signal);
    std::shared_ptr<TestCaseResult>& stored = m_caseResults[caseId];
    // A result with the same number of steps is reused, so running one step keeps what is known
    // about the others. With 3 results for 4 steps, index 3 would lie outside the record, so a
    // fresh one is made.
    if (!stored || stored->steps.size() != node->testCase->steps.size()) {
        stored = std::make_shared<TestCaseResult>(freshCaseResult(*node->testCase));
        Q_EMIT caseResultChanged(caseId);
    }
    const std::shared_ptr<TestCaseResult> result = stored;  // kept alive even when an edit discards it
    co_await runTestStep(context, *index, *result);
}

TransferResult TestsStore::tryTransfer(const std::string& stepId, const model::Transfer& transfer) {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    if (!node || !node->testCase) return TransferResult{transfer.name, CheckStatus::Failed, model::text("tests.noCase")};
    // The signal is a new one, not that of an active run, so this needs no begin() and also works
    // while something runs.
    RunContext context = contextFor(node->project->id, node->suite->id, node->testCase->id,
                                    std::make_shared<CancelSignal>());
    // Keeps a trial from being announced as a change of the case's result.
    context.deps.changed = nullptr;
    const StepPropertyAccess access = stepPropertyAccess(context);
    Result<TransferResult> applied = applyTransfer(access, transfer);
    // Turns an error into a failed result under the transfer's name, so the caller has one form to
    // show.
    if (!applied) return TransferResult{transfer.name, CheckStatus::Failed, applied.error()};
    return *applied;
}

// Passes on three outcomes that callers have to tell apart: an error, no value, and a value that
// may be an empty string.
Result<std::optional<std::string>> TestsStore::previewTransferEnd(const std::string& stepId,
                                                                  const model::TransferEnd& end) {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    if (!node || !node->testCase) return Error{model::text("tests.noCase")};
    RunContext context = contextFor(node->project->id, node->suite->id, node->testCase->id,
                                    std::make_shared<CancelSignal>());
    context.deps.changed = nullptr;
    return readStepValue(stepPropertyAccess(context), end);
}

std::optional<std::string> TestsStore::addSuite(const std::string& projectId) {
    model::TestSuite suite;
    suite.id = model::newId();
    const bool added = m_workspace.edit(projectId, [&suite](const model::EditableNode& node) {
        if (node.kind != model::NodeKind::Project) return;
        // The name is chosen inside the edit, against the suites as they are at that moment, and
        // stays empty if the node is not a project.
        suite.name = model::uniqueName(model::text("scope.testSuite"), namesOf(node.project->testSuites));
        node.project->testSuites.push_back(suite);
    });
    // The empty name catches the case that the edit went through but the lambda refused the node.
    if (!added || suite.name.empty()) return std::nullopt;
    m_workspace.toggle(projectId, true);
    // The new suite gets a first case at once. addCase also selects it, so the selection ends on
    // the case, not on the suite.
    addCase(suite.id);
    return suite.id;
}

std::optional<std::string> TestsStore::addCase(const std::string& suiteId) {
    model::TestCase testCase;
    testCase.id = model::newId();
    testCase.abortOnError = true;
    bool added = false;
    m_workspace.edit(suiteId, [&](const model::EditableNode& node) {
        if (node.kind != model::NodeKind::TestSuite) return;
        testCase.name = model::uniqueName(model::text("scope.testCase"), namesOf(node.suite->testCases));
        node.suite->testCases.push_back(testCase);
        // Set only where the case is really inserted, so an unknown id and a node of another kind
        // both end in no value.
        added = true;
    });
    if (!added) return std::nullopt;
    m_workspace.toggle(suiteId, true);
    m_workspace.select(testCase.id);
    return testCase.id;
}

// Builds the step completely, then inserts it in one edit. Request steps copy an existing request
// and fail without one; other kinds start with defaults. The new step is not selected, unlike a
// new case or load test.
std::optional<std::string> TestsStore::addStep(const std::string& caseId, model::StepType type,
                                               const StepOptions& options) {
    const std::optional<model::Node> target = m_workspace.node(caseId);
    if (!target || target->kind != model::NodeKind::TestCase) return std::nullopt;
    model::TestStep step;
    step.id = model::newId();
    step.type = type;
    std::string name;
    const bool isRequest = type == model::StepType::Request || type == model::StepType::RestRequest;
    model::Node source;  // kind Project: no request given or found
    if (isRequest && options.requestId) {
        if (const std::optional<model::Node> found = m_workspace.node(*options.requestId)) source = *found;
    }
    // The kind of the request found decides over the type asked for: a Request step made from a
    // REST request becomes a RestRequest step. The other way round is refused below.
    if (source.kind == model::NodeKind::RestRequest) step.type = model::StepType::RestRequest;
    if (step.type == model::StepType::RestRequest) {
        // The service may be absent and then leaves an empty id, but the request, method and
        // resource are read below without a further check.
        if (source.kind != model::NodeKind::RestRequest || !source.restRequest || !source.restMethod || !source.restResource) return std::nullopt;
        step.request = *source.restRequest;
        step.serviceId = source.restService ? source.restService->id : std::string();
        step.resourceId = source.restResource->id;
        step.method = source.restMethod->method;
        step.path = source.restResource->path;
        model::Assertion status = namedAssertion(model::AssertionType::HttpStatus, "HTTP-Status");
        status.codes = "200";
        step.assertions.push_back(std::move(status));
        // A generated name such as "Request 2" says little, so the method and the resource's name
        // replace it; a name with another beginning is kept.
        name = source.restRequest->name.starts_with("Request ")
                   ? std::string(model::httpMethodName(step.method)) + " " + source.restResource->name
                   : source.restRequest->name;
    } else if (step.type == model::StepType::Request) {
        if (source.kind != model::NodeKind::Request || !source.request || !source.iface ||
            !source.operation)
            return std::nullopt;
        step.request = *source.request;
        step.interfaceId = source.iface->id;
        step.operationId = source.operation->id;
        step.assertions.push_back(namedAssertion(model::AssertionType::SoapResponse, "SOAP-Response"));
        step.assertions.push_back(
            namedAssertion(model::AssertionType::NotSoapFault, model::text("assertion.type.notSoapFault")));
        // Only the exact name "Request 1" gives way to the operation's name; "Request 2" is kept,
        // unlike in the REST branch.
        name = source.request->name == "Request 1" ? source.operation->name : source.request->name;
        if (name.empty()) name = "Request";
    } else if (type == model::StepType::Delay) {
        step.delayMs = 1000;
    } else if (type == model::StepType::Script) {
        step.language = model::ScriptLanguage::Javascript;
        step.script = kStarterScript;
    }
    // Reached by steps without a request and by a REST step whose name came out empty; the key is
    // built from the step type's name.
    if (name.empty()) name = model::text("step.type." + std::string(model::stepTypeName(step.type)));
    // The name is made unique first and copied into the request by alignRequest afterwards, so
    // that both match.
    step.name = model::uniqueName(name, stepNames(*target->testCase));
    alignRequest(step);
    m_workspace.edit(caseId, [&](const model::EditableNode& node) {
        auto& steps = node.testCase->steps;
        // Without an id, or with one the case does not have, the step goes to the end. The check
        // for end() below is needed because end() + 1 would lie outside the list.
        auto after = options.afterId ? std::find_if(steps.begin(), steps.end(),
                                                    [&](const model::TestStep& s) { return s.id == *options.afterId; })
                                     : steps.end();
        steps.insert(after == steps.end() ? steps.end() : after + 1, step);
    });
    // The stored results no longer match the steps, so the whole case result goes.
    discardResult(caseId);
    m_workspace.toggle(caseId, true);
    return step.id;
}

std::optional<std::string> TestsStore::addLoadTest(const std::string& caseId) {
    model::LoadTest loadTest;
    loadTest.id = model::newId();
    bool added = false;
    m_workspace.edit(caseId, [&](const model::EditableNode& node) {
        if (node.kind != model::NodeKind::TestCase) return;
        loadTest.name = model::uniqueName(model::text("name.loadTest"), namesOf(node.testCase->loadTests));
        // A new load test starts with 5 threads and a time limit of 60, without ramp-up or delay.
        loadTest.threads = 5;
        loadTest.limitType = model::LimitType::Time;
        loadTest.limit = 60;
        loadTest.rampUpSec = 0;
        loadTest.delayMs = 0;
        node.testCase->loadTests.push_back(loadTest);
        added = true;
    });
    if (!added) return std::nullopt;
    m_workspace.toggle(caseId, true);
    m_workspace.select(loadTest.id);
    return loadTest.id;
}

// Moves a step by delta places and stops at the ends of the list. Returns false when nothing
// moves, so no edit is made and the result is kept.
bool TestsStore::moveStep(const std::string& stepId, int delta) {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    if (!node || node->kind != model::NodeKind::TestStep) return false;
    const std::optional<std::size_t> from = stepIndex(*node->testCase, stepId);
    const auto last = static_cast<long long>(node->testCase->steps.size()) - 1;
    // Signed arithmetic, so a negative target does not wrap round. With 4 steps, 1 - 5 gives -4
    // and is clamped to 0, and 3 + 5 gives 8 and is clamped to 3.
    const auto to = static_cast<std::size_t>(std::clamp(static_cast<long long>(*from) + delta, 0LL, last));
    if (to == *from) return false;
    const std::string caseId = node->testCase->id;
    m_workspace.edit(caseId, [&](const model::EditableNode& edited) {
        auto& steps = edited.testCase->steps;
        model::TestStep moved = std::move(steps[*from]);
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(*from));
        // The target index is that of the final list, so it needs no correction after the erase:
        // moving A from 0 to 2 in A B C D leaves B C D, and inserting at 2 gives B C A D.
        steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    });
    // Needed above all here: a move keeps the number of steps, so the size check in runStepInside
    // would not notice that the old results stand in the wrong places.
    discardResult(caseId);
    return true;
}

bool TestsStore::moveStepTo(const std::string& stepId, const std::string& targetId, bool after) {
    const std::optional<model::Node> node = m_workspace.node(stepId);
    const std::optional<model::Node> target = m_workspace.node(targetId);
    // Both steps have to belong to the same case. A step cannot be its own target, because it
    // would no longer be found once it is taken out.
    if (!node || !target || node->kind != model::NodeKind::TestStep || target->kind != model::NodeKind::TestStep ||
        node->testCase != target->testCase || stepId == targetId)
        return false;
    const std::string caseId = node->testCase->id;
    m_workspace.edit(caseId, [&](const model::EditableNode& edited) {
        auto& steps = edited.testCase->steps;
        auto from = std::find_if(steps.begin(), steps.end(), [&](const model::TestStep& s) { return s.id == stepId; });
        model::TestStep moved = std::move(*from);
        steps.erase(from);
        // Looked up only after the erase, which invalidates iterators and shifts positions. Moving
        // A behind C in A B C first leaves B C, then gives B C A.
        auto at = std::find_if(steps.begin(), steps.end(), [&](const model::TestStep& s) { return s.id == targetId; });
        steps.insert(after ? at + 1 : at, std::move(moved));
    });
    discardResult(caseId);
    return true;
}

std::optional<std::string> TestsStore::duplicate(const std::string& nodeId) {
    const std::optional<model::Node> node = m_workspace.node(nodeId);
    if (!node) return std::nullopt;
    if (node->kind == model::NodeKind::TestStep) {
        // Works on a copy, which gets its new id, name and request id before it enters the
        // project.
        model::TestStep copy = *node->step;
        copy.id = model::newId();
        copy.name = model::uniqueName(model::text("common.copyName", {{"name", copy.name}}), stepNames(*node->testCase));
        alignRequest(copy);
        const std::string caseId = node->testCase->id;
        m_workspace.edit(caseId, [&](const model::EditableNode& edited) {
            auto& steps = edited.testCase->steps;
            auto at = std::find_if(steps.begin(), steps.end(), [&](const model::TestStep& s) { return s.id == nodeId; });
            // Goes directly behind the original. The copy is not moved from, since its id is still
            // needed below.
            steps.insert(at + 1, copy);
        });
        discardResult(caseId);
        m_workspace.select(copy.id);
        return copy.id;
    }
    if (node->kind == model::NodeKind::TestCase) {
        model::TestCase copy = *node->testCase;
        copy.id = model::newId();
        copy.name = model::uniqueName(model::text("common.copyName", {{"name", copy.name}}),
                                      namesOf(node->suite->testCases));
        for (auto& step : copy.steps) {
            // The steps of a copied case need ids of their own, because steps are looked up by id
            // across the workspace. Their names may stay, as they only share the list of their own
            // case, so just the request ids are updated.
            step.id = model::newId();
            if (auto* soap = std::get_if<model::SoapRequest>(&step.request)) soap->id = step.id;
            if (auto* rest = std::get_if<model::RestRequest>(&step.request)) rest->id = step.id;
        }
        for (auto& loadTest : copy.loadTests) loadTest.id = model::newId();
        // The edit addresses the suite, whose list changes. No result is discarded: the original
        // case is untouched and the copy has a new id without one.
        m_workspace.edit(node->suite->id, [&](const model::EditableNode& edited) {
            auto& cases = edited.suite->testCases;
            auto at = std::find_if(cases.begin(), cases.end(), [&](const model::TestCase& c) { return c.id == nodeId; });
            cases.insert(at + 1, copy);
        });
        m_workspace.select(copy.id);
        return copy.id;
    }
    // Nodes other than steps and cases are not copied, and the caller gets no id.
    return std::nullopt;
}

}  // namespace quillmar::testing
