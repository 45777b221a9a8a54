#pragma once

#include "RunResults.h"
#include "ScriptRunner.h"
#include "host/HostRecords.h"
#include "host/Result.h"
#include "model/Exchange.h"
#include "model/ProjectRecords.h"
#include "model/PropertyExpansion.h"
#include "soap/WsdlModel.h"

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

// The cancel signal of one run; may be set from any thread.
struct CancelSignal {
    std::atomic<bool> cancelled{false};
};
using Signal = std::shared_ptr<CancelSignal>;

// The project a run reads and changes: the workspace's live project (a run in the editor) or a
// private copy (the command line, load-test users on worker threads). Used from one thread.
class RunProject {
public:
    virtual ~RunProject() = default;
    // The project as it is now, or null when it was closed. Valid until the next edit or suspension.
    virtual const model::Project* project() const = 0;
    // The id of the project's active environment, if any.
    virtual std::optional<std::string> activeEnvironmentId() const = 0;
    // Changes the project's records (marking the project changed); false when it is gone.
    virtual bool edit(const std::function<void(model::Project&)>& change) = 0;
};

// A run project over a private copy.
std::shared_ptr<RunProject> projectCopy(model::Project project, std::optional<std::string> activeEnvironmentId = {});

// What the schema check of a SOAP step needs: the parsed WSDL, its operation and the SOAP version.
struct RunSchema {
    std::shared_ptr<const soap::WsdlModel> wsdl;
    const soap::WsdlOperation* operation = nullptr;  // owned by wsdl
    std::string soapVersion;
};

// An HTTP function with a connection pool of its own, made on the thread that will use it; owner
// keeps the pool alive and must be released on that same thread.
struct ThreadHttp {
    model::HttpFunction http;
    std::shared_ptr<void> owner;
};
using ThreadHttpFactory = std::function<Result<ThreadHttp>()>;

// All of a run's contact with the outside, so that it can be replaced.
struct RunDeps {
    model::HttpFunction http;
    model::ExpandAllFunction expandAll;
    // The machine's system properties and environment variables (asked once by whoever fills this).
    std::function<QCoro::Task<host::SystemInfo>()> systemInfo;
    // The schema for a SOAP step's check (by its interface and operation ids), or nothing.
    std::function<QCoro::Task<std::optional<RunSchema>>(std::string interfaceId, std::string operationId)> schemaFor;
    // Runs a script step's script; script steps are skipped without it.
    RunScript runScript;
    // Told whenever a result record of the case changed, so that views can follow.
    std::function<void(const TestCaseResult&)> changed;
    // Replaces the cancellable wait of delay steps.
    std::function<QCoro::Task<>(std::chrono::milliseconds, Signal)> sleep;
    // When set, load-test users run on worker threads, each thread sending through an HTTP function
    // this makes there; they expand texts without inline scripts in place (the standard expansion)
    // and hand everything else of these deps to the thread that started the load test. Without it
    // every user runs on that thread.
    ThreadHttpFactory threadHttp;
};

// Send results by step id; shared so a store can keep a case's exchanges between runs.
using ExchangeMap = std::map<std::string, std::shared_ptr<const model::Exchange>, std::less<>>;

// One case run's context.
struct RunContext {
    std::shared_ptr<RunProject> project;
    std::string suiteId;
    std::string caseId;
    RunDeps deps;
    std::shared_ptr<ExchangeMap> exchanges = std::make_shared<ExchangeMap>();
    Signal signal = std::make_shared<CancelSignal>();
    std::map<std::string, std::string, std::less<>> scriptResults;  // script step id -> returned text

    // The records as they are now (null when gone); valid until the next edit or suspension.
    const model::TestSuite* suite() const;
    const model::TestCase* testCase() const;
};

// A property of a step or scope (#Project#, #TestSuite#, #TestCase#) as transfers, step references
// and scripts read it; nothing when there is no such property.
std::optional<std::string> readStepProperty(const RunContext& context, const std::string& step,
                                            const std::string& property);
// Writes a property; run.notWritable when it cannot be written. Properties of scopes and
// properties steps are created on demand.
Result<void> writeStepProperty(RunContext& context, const std::string& step, const std::string& property,
                               const std::string& value);
// readStepProperty and writeStepProperty bound to the context (which must outlive the access).
StepPropertyAccess stepPropertyAccess(RunContext& context);

// The expansion snapshot of a step: the three scopes as they are now, the machine's values and
// the step references found in the texts and the scope values.
QCoro::Task<model::ExpansionSnapshot> buildRunSnapshot(RunContext& context, std::vector<std::string> texts);

// Waits the time or until the signal is found cancelled (checked every 100 ms).
QCoro::Task<> cancellableWait(std::chrono::milliseconds time, Signal signal);

}  // namespace quillmar::testing
