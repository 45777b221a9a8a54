/*
 * Keeps track of the running mock listeners and answers their requests. Starting a mock subscribes
 * to the bridge's request events, fills in missing SOAP element names and then binds the port;
 * from then on each event runs through handleRequest, which matches an operation, dispatches it,
 * builds the answer, waits out the delay, responds and logs. The tasks interleave at their
 * suspensions and share the running ports, logs, sequence positions and random generator. Records
 * of the workspace can change during a suspension, so they are looked up again or copied
 * beforehand.
 */
#include "Mocks.h"

#include "model/Messages.h"
#include "model/TextHelpers.h"
#include "soap/WsdlImport.h"
#include "soap/WsdlModel.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <utility>

namespace quillmar::mock {
namespace {

const char* const kTextPlain = "text/plain;charset=UTF-8";

// The message becomes the response body, so the client sees the same text as the log entry's
// error.
host::MockResponse failureAnswer(const std::string& message) {
    return host::MockResponse{500, {{"Content-Type", kTextPlain}}, message};
}

IncomingRequest incomingRequest(const host::MockRequestEvent& event) {
    return IncomingRequest{event.method, event.path, event.query, event.headers, event.body};
}

// A SOAP operation whose body-element name can be looked up in its interface's WSDL.
struct MissingElement {
    std::string mockOperationId;
    std::string interfaceId;
    std::string wsdlOperationName;  // the project operation's name, else the mock operation's
};

// Lists the SOAP operations that belong to an interface but have no request element yet. An
// element that is already set is kept, whatever the WSDL says.
std::vector<MissingElement> missingElements(const model::Project& project, const model::MockService& mock) {
    std::vector<MissingElement> missing;
    for (const model::MockOperation& operation : mock.operations) {
        if (operation.kind != model::MockKind::Soap || operation.interfaceId.empty() || !operation.requestElement.empty())
            continue;
        // The mock operation's own name serves only as a fallback: it may differ from the project
        // operation's, and the WSDL is searched by name.
        std::string name = operation.name;
        for (const model::Interface& iface : project.interfaces) {
            if (iface.id != operation.interfaceId) continue;
            for (const model::Operation& projectOperation : iface.operations)
                if (projectOperation.id == operation.operationId) name = projectOperation.name;
        }
        missing.push_back({operation.id, operation.interfaceId, std::move(name)});
    }
    return missing;
}

std::function<void(const model::EditableNode&)> setRequestElement(std::string element) {
    return [element = std::move(element)](const model::EditableNode& node) {
        // Checked again at the time of the edit, because the element may have been set while the
        // WSDL was being parsed.
        if (node.mockOperation && node.mockOperation->requestElement.empty()) node.mockOperation->requestElement = element;
    };
}

std::function<void(host::MockRequestEvent)> requestHandler(Mocks* mocks) {
    // The task is not awaited, so further events can be handled while this one is suspended. The
    // raw pointer is why the destructor has to remove the handler.
    return [mocks](host::MockRequestEvent event) { mocks->handleRequest(std::move(event)); };
}

// Uses the steady clock, so a change of the system time does not distort the duration. Fractions
// are cut off: 1.9 ms gives 1.
std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Mocks::Mocks(model::Workspace& workspace, model::HostBridge& bridge, model::DialogService& dialogs,
             testing::RunScript runScript, QObject* parent)
    : QObject(parent),
      m_workspace(workspace),
      m_bridge(bridge),
      m_dialogs(dialogs),
      m_runScript(std::move(runScript)),
      m_random(std::random_device{}()) {
    // A mock can disappear with its whole project or through an edit inside it, so both signals
    // lead to the same check.
    connect(&m_workspace, &model::Workspace::entriesChanged, this, &Mocks::stopVanished);
    connect(&m_workspace, &model::Workspace::projectChanged, this, &Mocks::stopVanished);
}

Mocks::~Mocks() {
    if (m_subscribed) m_bridge.setMockRequestHandler(nullptr, {});
}

QCoro::Task<> Mocks::init() {
    if (!m_subscribed) {
        m_bridge.setMockRequestHandler(this, requestHandler(this));
        // Set before the first suspension, so that a start() running in the meantime does not
        // subscribe a second time.
        m_subscribed = true;
    }
    Result<std::map<std::string, std::uint16_t>> running = co_await m_bridge.mock_running();
    if (!running) co_return;
    for (const auto& [id, port] : *running) {
        // The second member is true only for a new id; a mock that is already known gets its port
        // updated without a signal.
        if (m_running.insert_or_assign(id, port).second) Q_EMIT runningChanged(id);
    }
}

QCoro::Task<Result<std::uint16_t>> Mocks::start(std::string mockId) {
    {
        std::optional<model::Node> node = m_workspace.node(mockId);
        if (!node || node->kind != model::NodeKind::MockService) co_return Error{model::text("mock.gone")};
        // A running mock keeps its listener and port. An edited port therefore takes effect only
        // after a stop and a new start.
        if (auto it = m_running.find(mockId); it != m_running.end()) co_return std::uint16_t(it->second);
    }
    // Covers callers that never ran init(). The handler has to be in place before the listener
    // opens, or the first requests would find nobody to answer them.
    if (!m_subscribed) {
        m_bridge.setMockRequestHandler(this, requestHandler(this));
        m_subscribed = true;
    }
    co_await completeRequestElements(mockId);

    // Looked up a second time: the mock may have been deleted or edited during the await, and
    // completing the elements edits the project itself.
    std::optional<model::Node> node = m_workspace.node(mockId);
    if (!node || node->kind != model::NodeKind::MockService) co_return Error{model::text("mock.gone")};
    const std::string name = node->mock->name;
    const std::int64_t port = node->mock->port;
    const bool isPublic = node->mock->isPublic;
    // Must come before the cast to 16 bits, which would wrap silently: 65537 would turn into port
    // 1.
    if (port < 0 || port > 65535) {
        Error failure{"Port " + std::to_string(port) + " lässt sich nicht öffnen: keine gültige Portnummer"};
        m_dialogs.error(failure);
        co_return failure;
    }
    Result<std::uint16_t> bound = co_await m_bridge.mock_start(mockId, static_cast<std::uint16_t>(port), isPublic);
    if (!bound) {
        m_dialogs.error(bound.error());
        co_return Error{bound.error()};
    }
    m_running.insert_or_assign(mockId, *bound);
    // The positions are keyed by operation id alone, so a start resets the sequences of the other
    // mocks as well.
    m_sequencePositions.clear();
    m_dialogs.notify(model::text("mock.started", {{"name", name}, {"port", std::to_string(*bound)}}));
    Q_EMIT runningChanged(mockId);
    co_return std::uint16_t(*bound);
}

// Best effort: an operation whose interface, WSDL or element name cannot be found is skipped
// without a notice, and the mock starts anyway.
QCoro::Task<> Mocks::completeRequestElements(std::string mockId) {
    std::optional<model::Node> node = m_workspace.node(mockId);
    if (!node || !node->mock) co_return;
    const std::vector<MissingElement> missing = missingElements(*node->project, *node->mock);
    if (missing.empty()) co_return;
    // The project is copied: the records may change while the WSDL is being parsed.
    const model::Project project = *node->project;
    for (const MissingElement& item : missing) {
        const model::Interface* iface = nullptr;
        for (const model::Interface& candidate : project.interfaces)
            if (candidate.id == item.interfaceId) iface = &candidate;
        if (!iface) continue;
        Result<std::optional<soap::ParsedInterface>> parsed = co_await soap::parsedInterfaceFromDefinitions(project, *iface);
        if (!parsed || !*parsed) continue;
        const soap::WsdlOperation* operation = soap::modelOperation(*(*parsed)->iface, item.wsdlOperationName);
        if (!operation) continue;
        const std::string element = soap::requestElementName(*operation);
        if (element.empty()) continue;
        m_workspace.edit(item.mockOperationId, setRequestElement(element));
    }
}

QCoro::Task<> Mocks::stop(std::string mockId) {
    Result<void> stopped = co_await m_bridge.mock_stop(mockId);
    if (!stopped) m_dialogs.error(stopped.error());
    // The mock counts as stopped even if the host reported an error. The signal is sent only if it
    // was listed as running, so a repeated stop stays silent.
    if (m_running.erase(mockId) > 0) Q_EMIT runningChanged(mockId);
}

void Mocks::stopVanished() {
    // The ids are collected first because stop() erases from m_running, which could invalidate the
    // iterator of a loop over it.
    std::vector<std::string> gone;
    for (const auto& [id, port] : m_running) {
        std::optional<model::Node> node = m_workspace.node(id);
        if (!node || node->kind != model::NodeKind::MockService) gone.push_back(id);
    }
    for (const std::string& id : gone) stop(id);
}

void Mocks::clearLog(const std::string& mockId) {
    if (m_logs.erase(mockId) > 0) Q_EMIT logChanged(mockId);
}

std::string Mocks::mockUrl(const model::MockService& mock, const std::string& host) const {
    const auto it = m_running.find(mock.id);
    // A mock with configured port 0 that was bound to 40123 gives ":40123" while it runs and ":0"
    // otherwise.
    const std::int64_t port = it != m_running.end() ? it->second : mock.port;
    return "http://" + host + ":" + std::to_string(port) + mock.path;
}

const std::deque<MockLogEntry>& Mocks::log(const std::string& mockId) const {
    // Static, since the function returns a reference and looking up an unknown mock must not
    // create a log for it.
    static const std::deque<MockLogEntry> empty;
    const auto it = m_logs.find(mockId);
    return it == m_logs.end() ? empty : it->second;
}

std::int64_t Mocks::sequencePosition(const std::string& operationId) const {
    const auto it = m_sequencePositions.find(operationId);
    return it == m_sequencePositions.end() ? 0 : it->second;
}

void Mocks::addLogEntry(const std::string& mockId, MockLogEntry entry) {
    std::deque<MockLogEntry>& log = m_logs[mockId];
    // Entries are added when a request is finished, not when it arrives. A request with id 1 and a
    // long delay can therefore end up in front of id 2.
    log.push_front(std::move(entry));
    while (log.size() > kLogLimit) log.pop_back();
    Q_EMIT logChanged(mockId);
}

QCoro::Task<> Mocks::handleRequest(host::MockRequestEvent event) {
    // The task outlives nothing it needs: after every suspension it ends when the store is gone.
    const QPointer<Mocks> self(this);
    // Two clocks are read: the steady one for the duration, the wall clock below for the time
    // shown in the log.
    const auto arrival = std::chrono::steady_clock::now();
    MockLogEntry entry;
    entry.id = m_nextLogId++;
    entry.time = QDateTime::currentMSecsSinceEpoch();
    entry.method = event.method;
    entry.path = event.path;
    entry.query = event.query;
    entry.remote = event.remote;
    entry.requestHeaders = event.headers;
    entry.requestBody = event.body;
    const IncomingRequest request = incomingRequest(event);
    host::MockResponse answer = failureAnswer({});
    std::optional<std::string> failure;
    std::int64_t delayMs = 0;

    std::optional<model::Node> node = m_workspace.node(event.mockId);
    std::optional<std::string> relative;
    std::optional<OperationMatch> match;
    if (node && node->kind == model::NodeKind::MockService) {
        // A path for which relativePath gives nothing leaves match empty as well and is treated
        // like a request without a matching operation.
        relative = relativePath(node->mock->path, request.path);
        if (relative) match = matchOperation(*node->mock, request, *relative);
    }
    if (!node || node->kind != model::NodeKind::MockService) {
        failure = model::text("mock.gone");
    } else if (!m_running.contains(event.mockId)) {
        // A request that reached the listener just before its stop: the listener no longer waits.
        failure = model::text("mock.notRunning", {{"name", node->mock->name}});
    } else if (!match) {
        // Only a reason is recorded, not a failure; a failure would replace this answer with the
        // 500 below.
        answer = noMatchAnswer(request);
        entry.reason = model::text("mock.noMatch.reason");
    } else {
        // Copied: the records may change while the dispatch or the expansion is awaited.
        const model::MockOperation operation = *match->operation;
        const std::string projectId = node->project->id;
        entry.operation = operation.name;
        // The snapshot costs a copy of the machine's variables: taken only when something uses it.
        std::optional<model::ExpansionSnapshot> snapshot;
        // A script needs the variables during dispatch; for the other kinds the decision waits
        // until the response is known.
        if (operation.dispatch == model::Dispatch::Script) {
            snapshot = co_await m_workspace.expansionSnapshot(projectId);
            if (!self) co_return;
        }
        // The position map and the random generator are passed as pointers to the members, so
        // concurrent requests work on the same state.
        DispatchInputs inputs{&m_sequencePositions, &m_random, m_runScript,
                              snapshot ? *snapshot : model::ExpansionSnapshot{}};
        DispatchResult result =
            co_await dispatch(operation, request, *relative, std::move(match->context), std::move(inputs));
        if (!self) co_return;
        entry.logs = std::move(result.logs);
        entry.reason = std::move(result.reason);
        // The error is checked first, so a dispatch that failed reports its own message rather
        // than the general one for a missing response.
        if (result.error) {
            failure = std::move(result.error);
        } else if (!result.response) {
            failure = model::text("mock.noResponse", {{"name", operation.name}});
        } else {
            entry.response = result.response->name;
            delayMs = result.response->delayMs;
            // A snapshot taken for the script is reused. A response without anything to expand is
            // built with an empty one.
            if (!snapshot && needsExpansion(*result.response)) {
                snapshot = co_await m_workspace.expansionSnapshot(projectId);
                if (!self) co_return;
            }
            model::ExpansionSnapshot used = snapshot ? std::move(*snapshot) : model::ExpansionSnapshot{};
            answer = co_await buildAnswer(std::move(*result.response), std::move(used), std::move(result.context));
            if (!self) co_return;
        }
    }
    // Failures are answered at once. The delay comes on top of the time that dispatch and building
    // took, and it suspends only this request's task.
    if (!failure && delayMs > 0) {
        // Precise: a coarse timer may fire up to 5 % early, and the delay is a promise to the client.
        QTimer delay;
        delay.setTimerType(Qt::PreciseTimer);
        delay.setSingleShot(true);
        delay.start(std::chrono::milliseconds(delayMs));
        co_await qCoro(delay).waitForTimeout();
        if (!self) co_return;
    }
    if (failure) {
        entry.error = *failure;
        answer = failureAnswer(*failure);
    }
    // Copied into the entry before the answer is moved into mock_respond.
    entry.status = answer.status;
    entry.responseHeaders = answer.headers;
    entry.responseBody = answer.body;
    Result<void> responded = co_await m_bridge.mock_respond(event.requestId, std::move(answer));
    if (!self) co_return;
    (void)responded;  // a failed answer leaves the client to the listener's time-out
    // Measured after the response, so it includes the delay. The entry is logged even if
    // responding failed.
    entry.durationMs = millisecondsSince(arrival);
    addLogEntry(event.mockId, std::move(entry));
}

}  // namespace quillmar::mock
