#pragma once

#include "MockDispatch.h"

#include "host/HostRecords.h"
#include "host/Result.h"
#include "model/DialogService.h"
#include "model/HostBridge.h"
#include "model/Workspace.h"
#include "testing/ScriptRunner.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillmar::mock {

// One request a mock answered, as its log shows it.
struct MockLogEntry {
    std::uint64_t id = 0;   // from 1, over all mocks, for the run
    std::int64_t time = 0;  // arrival, milliseconds since the epoch
    std::string method;
    std::string path;
    std::string query;
    std::string remote;
    host::HeaderList requestHeaders;
    std::string requestBody;
    std::optional<std::string> operation;  // the matched operation's name
    std::optional<std::string> response;   // the chosen response's name
    std::string reason;
    std::optional<std::string> error;
    std::uint16_t status = 0;
    host::HeaderList responseHeaders;
    std::string responseBody;
    std::int64_t durationMs = 0;  // from arrival to the end of mock_respond
    std::vector<DispatchLog> logs;
};

// The mocks store: which mock services run, their request logs (200 newest first) and the
// sequence positions of the operations. Every request reads the current project, so edits apply to
// the next request. Main thread only; requests are handled concurrently, each in its own task.
class Mocks : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kLogLimit = 200;

    // runScript runs dispatch scripts (the script worker's function).
    Mocks(model::Workspace& workspace, model::HostBridge& bridge, model::DialogService& dialogs,
          testing::RunScript runScript, QObject* parent = nullptr);
    ~Mocks() override;

    // Once per run: subscribes to mock-request and takes the listeners the host already runs.
    QCoro::Task<> init();
    // Starts the listener of the mock service; its port. A failure is also shown as an error notice;
    // a mock that runs already gives its port, an unknown id mock.gone (without a notice).
    QCoro::Task<Result<std::uint16_t>> start(std::string mockId);
    QCoro::Task<> stop(std::string mockId);
    void clearLog(const std::string& mockId);
    // http://HOST:PORT + the mock's path; the running port, else the configured one.
    std::string mockUrl(const model::MockService& mock, const std::string& host = "localhost") const;

    const std::map<std::string, std::uint16_t>& running() const { return m_running; }
    bool isRunning(const std::string& mockId) const { return m_running.contains(mockId); }
    // Newest first; empty for a mock without requests.
    const std::deque<MockLogEntry>& log(const std::string& mockId) const;
    // Requests dispatched in sequence so far by the operation since the last start.
    std::int64_t sequencePosition(const std::string& operationId) const;

    // Handles one mock-request event and answers it through mock_respond.
    QCoro::Task<> handleRequest(host::MockRequestEvent event);

    // --- creating mock services (MockCreation.cpp) ---
    // A new mock service is put at the end of its project's list on a port no other mock service
    // of the project uses (from 8088 up), under a unique name; the project and the mock are
    // expanded. Each answers the new node's id, nothing when the starting node does not exist.

    // "Mock service" with one REST operation (selected).
    std::optional<std::string> createEmpty(const std::string& projectId);
    // One SOAP operation per operation of the interface, each with a sample response; the mock's
    // address joins the interface's endpoints; the mock is selected. Without a parsable stored
    // WSDL the responses are empty and mock.noWsdl is shown.
    QCoro::Task<std::optional<std::string>> createFromInterface(std::string interfaceId);
    // One REST operation per method of every resource, answering "{}"; the mock's address joins the
    // service's endpoints; the mock is selected.
    std::optional<std::string> createFromRestService(const std::string& serviceId);
    // A new operation ("GET /" or "Operation", made unique) with one response, selected.
    std::optional<std::string> addOperation(const std::string& mockId, model::MockKind kind);
    // A copy of the source response (a response of the operation), or a new empty one, appended
    // and selected.
    std::optional<std::string> addResponse(const std::string& operationId,
                                           const std::optional<std::string>& sourceResponseId = std::nullopt);

Q_SIGNALS:
    void runningChanged(const std::string& mockId);
    // An entry was added (at the front) or the log was cleared.
    void logChanged(const std::string& mockId);

private:
    QCoro::Task<> completeRequestElements(std::string mockId);
    void stopVanished();
    void addLogEntry(const std::string& mockId, MockLogEntry entry);
    // Appends the mock to the project (port, name and path set as for every new mock); its id.
    std::optional<std::string> addMockService(const std::string& projectId, model::MockService mock);

    model::Workspace& m_workspace;
    model::HostBridge& m_bridge;
    model::DialogService& m_dialogs;
    testing::RunScript m_runScript;
    std::map<std::string, std::uint16_t> m_running;
    std::map<std::string, std::deque<MockLogEntry>> m_logs;
    std::map<std::string, std::int64_t> m_sequencePositions;
    std::mt19937 m_random;
    std::uint64_t m_nextLogId = 1;
    bool m_subscribed = false;
};

}  // namespace quillmar::mock
