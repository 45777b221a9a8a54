#pragma once

#include "CaseRun.h"
#include "LoadRun.h"
#include "RunContext.h"
#include "RunResults.h"
#include "model/HostBridge.h"
#include "model/Workspace.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillmar::soap {
class SoapWorkspace;
}

namespace quillmar::testing {

class ScriptRunner;

// The script step's starter text.
extern const char* const kStarterScript;

// system_info through the bridge, asked at the first call and kept (empty values when it fails).
std::function<QCoro::Task<host::SystemInfo>()> cachedSystemInfo(model::HostBridge& bridge);

// The run dependencies of the program: http_request and system_info through the bridge (system
// information asked once and kept), the standard expansion, the schema from the SOAP workspace's
// parsed interfaces and the script worker (each may be null: no schema check, no scripts). The
// objects must outlive the result.
RunDeps standardRunDeps(model::HostBridge& bridge, soap::SoapWorkspace* soap, ScriptRunner* scripts);

// The `tests` store: runs of cases, suites and single steps on the workspace's live projects (one
// at a time), their results in memory, and the editing operations on suites, cases and steps.
// Main thread only.
class TestsStore final : public QObject {
    Q_OBJECT
public:
    struct ActiveRun {
        std::string id;  // the suite, case or step that was started
        Signal signal;
    };
    struct StepOptions {
        std::optional<std::string> requestId;  // the SOAP or REST request a request step copies
        std::optional<std::string> afterId;    // insert after this step
    };

    TestsStore(model::Workspace& workspace, RunDeps deps, QObject* parent = nullptr);
    ~TestsStore() override;

    // --- results ---
    std::shared_ptr<const TestCaseResult> caseResult(const std::string& caseId) const;
    std::shared_ptr<const TestSuiteResult> suiteResult(const std::string& suiteId) const;
    // The step's entry in its case's last result, or null.
    const TestStepResult* stepResult(const std::string& stepId) const;
    const std::optional<ActiveRun>& active() const { return m_active; }
    bool running() const { return m_active.has_value(); }

    // --- runs (ignored while another run is active) ---
    QCoro::Task<> runCase(std::string caseId);
    QCoro::Task<> runSuite(std::string suiteId);
    QCoro::Task<> runStep(std::string stepId);
    // Runs a load test; its statistics are replaced by each snapshot as it arrives.
    QCoro::Task<> runLoad(std::string loadTestId);
    // The last snapshot of a load test in this session, or null.
    const LoadStats* loadStats(const std::string& loadTestId) const;
    // Sets the active run's signal.
    void cancel();
    // Applies one transfer of a transfer step now, outside any run.
    TransferResult tryTransfer(const std::string& stepId, const model::Transfer& transfer);
    // The value a transfer end of a transfer step reads now (with the responses of the case's last
    // run), without writing anything; nothing when the property or the match is missing.
    Result<std::optional<std::string>> previewTransferEnd(const std::string& stepId, const model::TransferEnd& end);

    // --- editing ---
    // A new suite (with one new case) at the end of the project; the suite's id.
    std::optional<std::string> addSuite(const std::string& projectId);
    // A new case at the end of the suite, selected; its id.
    std::optional<std::string> addCase(const std::string& suiteId);
    // A new step of the type (a request step copies options.requestId; a REST request makes a
    // restRequest step); nothing when the request it needs is missing.
    std::optional<std::string> addStep(const std::string& caseId, model::StepType type, const StepOptions& options = {});
    std::optional<std::string> addLoadTest(const std::string& caseId);
    // Moves a step by delta places, clamped; true when it moved.
    bool moveStep(const std::string& stepId, int delta);
    // Puts a step before (or after) another step of the same case.
    bool moveStepTo(const std::string& stepId, const std::string& targetId, bool after);
    // A deep copy of a step or a case right after it, with new ids and a unique copy name; selected.
    std::optional<std::string> duplicate(const std::string& nodeId);

Q_SIGNALS:
    void caseResultChanged(const std::string& caseId);
    void suiteResultChanged(const std::string& suiteId);
    void activeChanged();
    void loadStatsChanged(const std::string& loadTestId);

private:
    RunContext contextFor(const std::string& projectId, const std::string& suiteId, const std::string& caseId,
                          Signal signal);
    ContextMaker suiteContexts(const std::string& projectId, const std::string& suiteId, const Signal& signal);
    CaseCallback caseStorer();
    bool begin(const std::string& id);
    void end();
    void discardResult(const std::string& caseId);
    QCoro::Task<> runCaseInside(std::string caseId);
    QCoro::Task<> runSuiteInside(std::string suiteId);
    QCoro::Task<> runStepInside(std::string stepId);
    QCoro::Task<> runLoadInside(std::string loadTestId);
    LoadUpdate loadStorer(const std::string& loadTestId);

    model::Workspace& m_workspace;
    RunDeps m_deps;
    std::map<std::string, std::shared_ptr<TestCaseResult>> m_caseResults;
    std::map<std::string, std::shared_ptr<TestSuiteResult>> m_suiteResults;
    std::map<std::string, std::shared_ptr<ExchangeMap>> m_exchanges;  // by case id, kept between runs
    std::map<std::string, LoadStats> m_loadStats;  // by load test id, kept for the session
    std::optional<ActiveRun> m_active;
};

}  // namespace quillmar::testing
