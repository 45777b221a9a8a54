#include "MockServers.h"

#include "MockHttp.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>

#include <fcntl.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quillmar::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session;

// Not inherited by child processes (the script sandbox), which would otherwise keep a stopped
// mock's port or a client's connection open.
void closeOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::string remoteText(const tcp::endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

// One running listener; lives on the network thread (only `stopped` is read elsewhere).
struct Listener {
    explicit Listener(tcp::acceptor a, std::string id) : acceptor(std::move(a)), mockId(std::move(id)) {}
    tcp::acceptor acceptor;
    std::string mockId;
    bool stopped = false;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    bool paused = false;  // not accepting while all connections are taken
};

}  // namespace

struct MockServers::Core {
    explicit Core(MockServerLimits l) : limits(l) {}

    MockServerLimits limits;
    // Network thread only. Declared before the io_context: sessions it still holds at its
    // destruction count themselves out here.
    std::size_t openSessions = 0;
    std::vector<std::weak_ptr<Listener>> pausedListeners;
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::once_flag threadStarted;

    mutable std::mutex listenersMutex;
    struct Running {
        std::shared_ptr<Listener> listener;
        std::uint16_t port = 0;
    };
    std::map<std::string, Running> listeners;

    std::mutex waitingMutex;
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> waiting;
    std::atomic<std::uint64_t> counter{0};

    std::mutex sinkMutex;
    MockRequestSink sink;

    void startThread() {
        std::call_once(threadStarted, [this] {
            work.emplace(io.get_executor());
            thread = std::thread([this] {
                for (;;) {
                    try {
                        io.run();
                        return;
                    } catch (...) {
                        // A handler that threw (out of memory) loses its connection; the rest go on.
                    }
                }
            });
        });
    }

    // Takes the waiting entry; true for exactly one of answer, time-out, disconnect and stop.
    bool takeWaiting(std::uint64_t id) {
        std::lock_guard lock(waitingMutex);
        return waiting.erase(id) > 0;
    }

    bool deliver(MockRequestEvent&& event) {
        std::lock_guard lock(sinkMutex);
        return sink && sink(std::move(event));
    }

    void accept(const std::shared_ptr<Listener>& listener);
    void stopListener(const std::shared_ptr<Listener>& listener);
    void sessionOpened() { ++openSessions; }
    // A connection ended: listeners paused at the cap accept again.
    void sessionClosed();
};

namespace {

// One connection: reads requests one after another, hands each to the sink and writes the answer.
// Lives on the network thread only.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, MockServers::Core* core, std::shared_ptr<Listener> listener)
        : m_stream(std::move(socket)), m_core(core), m_listener(std::move(listener)),
          m_replyTimer(m_core->io) {
        m_core->sessionOpened();
        beast::error_code ignored;
        m_remote = remoteText(m_stream.socket().remote_endpoint(ignored));
    }

    ~Session() {
        m_listener->sessions.erase(this);
        m_core->sessionClosed();
    }

    void start() {
        m_listener->sessions.emplace(this, weak_from_this());
        readHeader();
    }

    // The answer from mock_respond; its waiting entry is already taken.
    void reply(MockResponse response) {
        if (m_state != State::Waiting) return;
        m_replyTimer.cancel();
        Result<mockhttp::Answer> answer = mockhttp::serializeAnswer(response, m_framing);
        if (answer) {
            sendAnswer(std::move(*answer));
        } else {
            sendAnswer(mockhttp::plainAnswer(500, "Ungültige Antwort: " + answer.error(), m_framing));
        }
    }

    // The mock was stopped: a waiting request gets 503, everything else ends now or after the
    // answer being written.
    void stopByMock() {
        if (m_state == State::Waiting) {
            if (!m_core->takeWaiting(m_requestId)) return;  // its answer is already on the way
            m_replyTimer.cancel();
            sendAnswer(mockhttp::plainAnswer(503, "Mock wurde gestoppt", m_framing));
        } else if (m_state == State::Reading) {
            close();
        }
    }

private:
    enum class State { Reading, Waiting, Writing, Closed };

    void readHeader() {
        m_state = State::Reading;
        m_parser.emplace();
        mockhttp::configureParser(*m_parser, m_core->limits);
        m_stream.expires_after(m_core->limits.headerTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    self->onHeader(error);
                                });
    }

    void onHeader(beast::error_code error) {
        if (m_state == State::Closed) return;
        if (error) return failRead(error);
        const auto& request = m_parser->get();
        m_framing = mockhttp::Framing{request.keep_alive(), request.version() < 11,
                                      request.method() == http::verb::head};
        if (!m_parser->is_done() && mockhttp::expectsContinue(request)) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            m_stream.expires_after(m_core->limits.bodyTimeout);
            asio::async_write(m_stream, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                  if (e) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        if (m_state == State::Closed) return;
        if (m_parser->is_done()) return dispatch();
        m_stream.expires_after(m_core->limits.bodyTimeout);
        http::async_read_some(m_stream, m_buffer, *m_parser,
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                  if (self->m_state == State::Closed) return;
                                  if (error) return self->failRead(error);
                                  self->readBody();
                              });
    }

    void failRead(const beast::error_code& error) {
        const bool headerDone = m_parser && m_parser->is_header_done();
        std::optional<mockhttp::FailureAnswer> failure =
            mockhttp::readFailureAnswer(error, headerDone, m_core->limits);
        if (!failure) return close();
        mockhttp::Framing framing = m_framing;
        framing.keepAlive = false;  // the rest of the stream cannot be trusted
        sendAnswer(mockhttp::plainAnswer(failure->status, failure->text, framing));
    }

    void dispatch() {
        m_requestId = m_core->counter.fetch_add(1);
        MockRequestEvent event =
            mockhttp::requestEvent(m_parser->get(), m_listener->mockId, m_requestId, m_remote);
        m_parser.reset();
        m_state = State::Waiting;
        m_stream.expires_never();
        {
            std::lock_guard lock(m_core->waitingMutex);
            m_core->waiting.emplace(m_requestId, weak_from_this());
        }
        if (!m_core->deliver(std::move(event))) {
            if (m_core->takeWaiting(m_requestId))
                sendAnswer(mockhttp::plainAnswer(500, "Quillmar ist nicht bereit", m_framing));
            return;
        }
        m_replyTimer.expires_after(m_core->limits.replyTimeout);
        m_replyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->m_state != State::Waiting) return;
            if (!self->m_core->takeWaiting(self->m_requestId)) return;
            self->sendAnswer(
                mockhttp::plainAnswer(504, "Quillmar hat nicht rechtzeitig geantwortet", self->m_framing));
        });
        watchClient();
    }

    // While the request waits, a read notices a client that hangs up, so that its request stops
    // waiting. Bytes that arrive meanwhile (a pipelined request) stay in the buffer.
    void watchClient() {
        if (m_buffer.size() >= m_core->limits.maxHeaderBytes) return;
        m_watching = true;
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code error, std::size_t n) {
                                     self->onWatch(error, n);
                                 });
    }

    void onWatch(beast::error_code error, std::size_t n) {
        m_watching = false;
        if (!error) m_buffer.commit(n);
        if (m_pending) {  // the answer came while the read was pending
            writePending();
            return;
        }
        if (m_state != State::Waiting) return;
        if (error) {
            if (m_core->takeWaiting(m_requestId)) {
                m_replyTimer.cancel();
                close();
            } else {
                m_clientGone = true;  // the answer is on its way; it ends the connection
            }
            return;
        }
        watchClient();
    }

    void sendAnswer(mockhttp::Answer answer) {
        m_state = State::Writing;
        m_pending = std::move(answer);
        if (m_clientGone) return close();
        if (m_watching) {
            m_stream.socket().cancel();  // onWatch writes the answer
            return;
        }
        writePending();
    }

    void writePending() {
        if (m_clientGone) return close();
        m_stream.expires_after(m_core->limits.bodyTimeout);
        asio::async_write(m_stream, asio::buffer(m_pending->bytes),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              const bool again = !error && !self->m_pending->close && !self->m_listener->stopped;
                              self->m_pending.reset();
                              if (!again) return self->close();
                              self->readHeader();
                          });
    }

    void close() {
        if (m_state == State::Closed) return;
        m_state = State::Closed;
        m_replyTimer.cancel();
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    MockServers::Core* m_core;  // outlives every session: its io_context holds them
    std::shared_ptr<Listener> m_listener;
    asio::steady_timer m_replyTimer;
    beast::flat_buffer m_buffer;
    std::optional<mockhttp::Parser> m_parser;
    std::string m_remote;
    mockhttp::Framing m_framing;
    std::optional<mockhttp::Answer> m_pending;
    std::uint64_t m_requestId = 0;
    State m_state = State::Reading;
    bool m_watching = false;
    bool m_clientGone = false;
};

}  // namespace

void MockServers::Core::accept(const std::shared_ptr<Listener>& listener) {
    listener->acceptor.async_accept([self = this, listener](beast::error_code error, tcp::socket socket) {
        if (listener->stopped) return;
        if (!error) {
            closeOnExec(socket.native_handle());
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Session>(std::move(socket), self, listener)->start();
        } else if (error == asio::error::operation_aborted) {
            return;
        } else {
            // Other accept failures (too many open files) are passing, but would fail again at
            // once: try again a little later instead of spinning.
            auto retry = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(50));
            retry->async_wait([self, listener, retry](beast::error_code) {
                if (!listener->stopped) self->accept(listener);
            });
            return;
        }
        if (self->openSessions >= self->limits.maxConnections) {
            listener->paused = true;
            self->pausedListeners.push_back(listener);
            return;
        }
        self->accept(listener);
    });
}

void MockServers::Core::sessionClosed() {
    --openSessions;
    if (openSessions >= limits.maxConnections || pausedListeners.empty()) return;
    std::vector<std::weak_ptr<Listener>> paused;
    paused.swap(pausedListeners);
    for (const auto& weak : paused) {
        const std::shared_ptr<Listener> listener = weak.lock();
        if (!listener || listener->stopped || !listener->paused) continue;
        listener->paused = false;
        accept(listener);
    }
}

void MockServers::Core::stopListener(const std::shared_ptr<Listener>& listener) {
    if (listener->stopped) return;
    listener->stopped = true;
    beast::error_code ignored;
    listener->acceptor.close(ignored);
    // Copy first: a session that closes leaves the map.
    std::vector<std::shared_ptr<Session>> sessions;
    for (auto& [raw, weak] : listener->sessions)
        if (auto session = weak.lock()) sessions.push_back(std::move(session));
    for (const auto& session : sessions) session->stopByMock();
}

MockServers::MockServers(MockServerLimits limits) : m_core(std::make_unique<Core>(limits)) {}

MockServers::~MockServers() {
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(m_core->listenersMutex);
        for (auto& [id, running] : m_core->listeners) listeners.push_back(running.listener);
        m_core->listeners.clear();
    }
    setSink({});
    if (m_core->thread.joinable()) {
        asio::post(m_core->io, [core = m_core.get(), listeners] {
            for (const auto& listener : listeners) core->stopListener(listener);
        });
        m_core->work.reset();
        // Sessions still waiting hold the loop; stop it after the stopped listeners had their turn.
        asio::post(m_core->io, [core = m_core.get()] { core->io.stop(); });
        m_core->thread.join();
    }
}

Result<std::uint16_t> MockServers::start(const std::string& mockId, std::uint16_t port, bool isPublic) {
    {
        std::lock_guard lock(m_core->listenersMutex);
        if (m_core->listeners.contains(mockId)) return Error{"Der Mock läuft bereits"};
    }
    auto failure = [port](const beast::error_code& error) {
        return Error{"Port " + std::to_string(port) + " lässt sich nicht öffnen: " + error.message()};
    };
    tcp::acceptor acceptor(m_core->io);
    const tcp::endpoint endpoint(isPublic ? asio::ip::address_v4::any() : asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (error) return failure(error);
    closeOnExec(acceptor.native_handle());
    // Lets a stopped mock's port be bound again at once despite connections in TIME_WAIT; a port
    // that another socket listens on still fails.
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(128, error);
    if (error) return failure(error);
    const std::uint16_t bound = acceptor.local_endpoint(error).port();
    if (error) return failure(error);

    auto listener = std::make_shared<Listener>(std::move(acceptor), mockId);
    std::shared_ptr<Listener> replaced;
    {
        std::lock_guard lock(m_core->listenersMutex);
        auto& slot = m_core->listeners[mockId];
        replaced = std::move(slot.listener);
        slot = Core::Running{listener, bound};
    }
    m_core->startThread();
    asio::post(m_core->io, [core = m_core.get(), listener, replaced] {
        if (replaced) core->stopListener(replaced);
        core->accept(listener);
    });
    return bound;
}

void MockServers::stop(const std::string& mockId) {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(m_core->listenersMutex);
        auto it = m_core->listeners.find(mockId);
        if (it == m_core->listeners.end()) return;
        listener = std::move(it->second.listener);
        m_core->listeners.erase(it);
    }
    // Waits for the network thread, which only runs short handlers, so that the port is free when
    // this returns.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    asio::post(m_core->io, [core = m_core.get(), listener, &closed] {
        core->stopListener(listener);
        closed.set_value();
    });
    done.wait();
}

std::map<std::string, std::uint16_t> MockServers::running() const {
    std::map<std::string, std::uint16_t> ports;
    std::lock_guard lock(m_core->listenersMutex);
    for (const auto& [id, running] : m_core->listeners) ports.emplace(id, running.port);
    return ports;
}

void MockServers::respond(std::uint64_t requestId, MockResponse response) {
    std::weak_ptr<Session> session;
    {
        std::lock_guard lock(m_core->waitingMutex);
        auto it = m_core->waiting.find(requestId);
        if (it == m_core->waiting.end()) return;
        session = std::move(it->second);
        m_core->waiting.erase(it);
    }
    // Locked on the network thread only, so that a session is never destroyed on another thread.
    asio::post(m_core->io, [session = std::move(session), response = std::move(response)]() mutable {
        if (auto alive = session.lock()) alive->reply(std::move(response));
    });
}

void MockServers::setSink(MockRequestSink sink) {
    std::lock_guard lock(m_core->sinkMutex);
    m_core->sink = std::move(sink);
}

}  // namespace quillmar::host
