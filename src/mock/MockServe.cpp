/*
 * Serves a project's mock services from a process without a window: it loads the project into a
 * workspace, applies environment and port offset, starts one listener per chosen mock and waits
 * for a stop signal. Bad input ends the run before a listener starts, and a failed start stops the
 * mocks already up. Requests reach the output through the store's log signal, apart from the start
 * and stop sequence.
 */
#include "MockServe.h"

#include "Mocks.h"

#include "model/HeadlessDialogs.h"
#include "model/HostBridge.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"
#include "testing/DynamicValueWorker.h"
#include "testing/ScriptRunner.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <ostream>

namespace quillmar::mock {
namespace {

// SIGINT and SIGTERM as a Qt signal: the handler writes to a pipe that the event loop watches.
class StopSignals : public QObject {
    Q_OBJECT
public:
    StopSignals() {
        // Both ends are non-blocking: the drain loop must end once the pipe is empty, and the
        // signal handler must not hang on a full one.
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            // Empties the pipe, since the notifier would fire again while bytes remain. Signals
            // that arrive close together can thus give a single stopRequested.
            while (::read(s_pipe[0], &byte, 1) == 1) {
            }
            Q_EMIT stopRequested();
        });
        struct sigaction action {};
        action.sa_handler = &StopSignals::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // The old handlers are back before the pipe closes, so a late signal does not write to a
    // closed descriptor. The notifier goes before the descriptor it watches.
    ~StopSignals() override {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        delete m_notifier;
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
    }

Q_SIGNALS:
    void stopRequested();

private:
    // Runs in signal context, where only async-signal-safe calls such as write are allowed. A
    // write that fails on a full pipe does no harm, because the bytes already there wake the
    // reader.
    static void onSignal(int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    }

    // Static because a signal handler gets no object pointer; this allows one StopSignals at a
    // time.
    static inline int s_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

std::string clockTime(std::int64_t msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
}

// One line per request: time, method, path, operation → response, status, milliseconds.
std::string logLine(const MockLogEntry& entry) {
    // Without a match but with a query and an error, a line looks like "12:00:00.000 GET /a?x=1 -
    // → - 500 3 ms (message)".
    std::string line = clockTime(entry.time) + " " + entry.method + " " + entry.path;
    if (!entry.query.empty()) line += "?" + entry.query;
    line += " " + entry.operation.value_or("-") + " → " + entry.response.value_or("-");
    line += " " + std::to_string(entry.status) + " " + std::to_string(entry.durationMs) + " ms";
    if (entry.error) line += " (" + *entry.error + ")";
    return line;
}

// logChanged also fires when a log is cleared, hence the check for an empty one. New entries go to
// the front, so front() is the request just answered. The stream must outlive the store.
void printRequests(Mocks& mocks, std::ostream& out) {
    QObject::connect(&mocks, &Mocks::logChanged, &mocks, [&mocks, &out](const std::string& mockId) {
        const auto& log = mocks.log(mockId);
        if (!log.empty()) out << logLine(log.front()) << '\n' << std::flush;
    });
}

// Leaves a port of 0 as it is and does no range check; serveMocks reads the shifted port back and
// checks it.
std::function<void(const model::EditableNode&)> shiftPort(std::int64_t offset) {
    return [offset](const model::EditableNode& node) {
        if (node.mock && node.mock->port != 0) node.mock->port += offset;
    };
}

struct Selected {
    std::string id;
    std::string name;
};

// The mock services to start, or the reason the choice is wrong.
Result<std::vector<Selected>> selectMocks(const model::Project& project, const std::vector<std::string>& names) {
    std::vector<Selected> selected;
    if (names.empty()) {
        for (const model::MockService& mock : project.mockServices) selected.push_back({mock.id, mock.name});
        if (selected.empty()) return Error{"the project has no mock services"};
        return selected;
    }
    // The given order is kept. Of mocks with the same name the first counts, and a name given
    // twice is started once.
    for (const std::string& name : names) {
        const model::MockService* found = nullptr;
        for (const model::MockService& mock : project.mockServices)
            if (mock.name == name && !found) found = &mock;
        if (!found) return Error{"the project has no mock service named '" + name + "'"};
        bool already = false;
        for (const Selected& s : selected) already = already || s.id == found->id;
        if (!already) selected.push_back({found->id, found->name});
    }
    return selected;
}

}  // namespace

QCoro::Task<int> serveMocks(host::Host& host, ServeOptions options, std::ostream& out, std::ostream& err) {
    model::MessageCatalogue::instance().setCurrentLanguage(options.language);
    StopSignals stopSignals;  // first: a signal during start-up is not lost
    model::HostBridge bridge(host);
    // Errors go to the error stream; the notice of a started mock is replaced by the address line.
    model::HeadlessDialogs dialogs(&err);
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);

    std::string path = options.projectPath;
    Result<bool> opened = co_await workspace.openProject(std::move(path));
    if (!opened || workspace.entries().empty()) {
        err << (opened ? std::string("no project") : opened.error()) << '\n';
        co_return kServeBadInput;
    }
    const std::string projectId = workspace.entries().front()->project.id;
    if (options.environment) {
        std::optional<std::string> environmentId;
        for (const model::Environment& environment : workspace.entries().front()->project.environments)
            if (environment.name == *options.environment) environmentId = environment.id;
        if (!environmentId) {
            err << "the project has no environment named '" << *options.environment << "'\n";
            co_return kServeBadInput;
        }
        workspace.setActiveEnvironment(projectId, environmentId);
    }
    Result<std::vector<Selected>> selected = selectMocks(workspace.entries().front()->project, options.mockNames);
    if (!selected) {
        err << selected.error() << '\n';
        co_return kServeBadInput;
    }
    // Checks the ports of the whole selection before one is opened. With an offset of 100, port
    // 65500 becomes 65600 and ends the run while there is nothing to stop yet.
    for (const Selected& mock : *selected) {
        if (options.portOffset != 0) workspace.edit(mock.id, shiftPort(options.portOffset));
        const std::int64_t port = workspace.node(mock.id)->mock->port;
        if (port < 0 || port > 65535) {
            err << "the port of '" << mock.name << "' with the offset, " << port << ", is not a port number\n";
            co_return kServeBadInput;
        }
    }

    testing::DynamicValueWorker dynamicValues;
    model::setDynamicValueClient(&dynamicValues);
    testing::ScriptRunner scripts;
    Mocks mocks(workspace, bridge, dialogs, scripts.function());
    // Connected before the first start, so that a request arriving right after a listener opens is
    // printed too.
    printRequests(mocks, out);

    int code = kServeStopped;
    std::vector<std::string> started;
    for (const Selected& mock : *selected) {
        std::string id = mock.id;
        Result<std::uint16_t> port = co_await mocks.start(std::move(id));
        if (!port) {  // the store has shown the message on err
            code = kServeCannotBind;
            break;
        }
        started.push_back(mock.id);
        // mockUrl prefers the running port, so a mock configured with port 0 is printed with the
        // port it was bound to.
        const std::optional<model::Node> node = workspace.node(mock.id);
        out << mock.name << ": " << mocks.mockUrl(*node->mock, "127.0.0.1") << '\n' << std::flush;
    }
    if (code == kServeStopped) co_await qCoro(&stopSignals, &StopSignals::stopRequested);
    // The store's destructor does not stop listeners, so those that were started are stopped here,
    // also after a failed start.
    for (std::string& id : started) co_await mocks.stop(std::move(id));
    // The client is a raw pointer to a local object, so it is withdrawn before that object is
    // destroyed.
    model::setDynamicValueClient(nullptr);
    co_return code;
}

}  // namespace quillmar::mock

#include "MockServe.moc"
