/*
 * Runs mock listeners on loopback ports and talks to them with HTTP clients, raw sockets and curl,
 * checking both what the listener hands to its sink and what the client gets back. A request goes
 * from the client through the listener into an EventQueue; the test thread takes it out, calls
 * respond with the event's requestId and then reads the client's result. A client that depends on
 * that answer has to run beside the test thread, because it blocks until the answer or a timeout
 * comes. The sink is set before a mock is started, and the fixture's short limits end the timeout
 * cases in fractions of a second.
 */
#include "host/MockServers.h"

#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace quillmar::host {
namespace {

using test::HttpCall;
using test::HttpResult;

// Collects the events a listener hands over, as the program's sink would post them.
class EventQueue {
public:
    // The returned function keeps a pointer to this queue, so the queue has to outlive whatever
    // may still call the sink. It runs on the caller's thread and takes the mutex, while the test
    // reads from its own thread.
    MockRequestSink sink() {
        return [this](MockRequestEvent&& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
            m_changed.notify_all();
            return true;
        };
    }

    // Takes out the oldest event, or gives nullopt when none comes within the wait. A wait of zero
    // only looks at what is already queued, which the tests use to show that nothing was
    // delivered.
    std::optional<MockRequestEvent> next(std::chrono::seconds wait = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        // The predicate covers an event that arrived before this call, whose notification nobody
        // was waiting for, as well as spurious wakeups.
        if (!m_changed.wait_for(lock, wait, [this] { return !m_events.empty(); })) return std::nullopt;
        MockRequestEvent event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MockRequestEvent> m_events;
};

class MockServersTest : public ::testing::Test {
protected:
    void SetUp() override { servers.setSink(events.sink()); }

    // Port 0 lets the system choose a free port, so tests do not compete for a fixed one. A failed
    // start is recorded without ending the test, and 0 is returned.
    std::uint16_t startMock(const std::string& id = "m1") {
        Result<std::uint16_t> port = servers.start(id, 0, false);
        EXPECT_TRUE(port.ok()) << (port.ok() ? "" : port.error());
        return port.ok() ? *port : 0;
    }

    static std::string url(std::uint16_t port, const std::string& target) {
        return "http://127.0.0.1:" + std::to_string(port) + target;
    }

    // Sends the call on a thread, answers its event with the response and returns what the client got.
    HttpResult roundTrip(const HttpCall& call, const MockResponse& response, MockRequestEvent* seen = nullptr) {
        // The client needs its own thread: on this one it would block before respond is reached
        // and end in the timeout answer. If no event comes, the expectation below fails and get()
        // still waits for the client to finish.
        auto client = std::async(std::launch::async, [call] { return test::send(call); });
        std::optional<MockRequestEvent> event = events.next();
        EXPECT_TRUE(event.has_value());
        if (event) {
            servers.respond(event->requestId, response);
            if (seen) *seen = *event;
        }
        return client.get();
    }

    // Declared before servers and therefore destroyed after it, so the sink's pointer holds for as
    // long as the listeners exist.
    EventQueue events;
    MockServers servers{shortLimits()};

    // Static because the initializer of servers calls it while the fixture is still being
    // constructed.
    static MockServerLimits shortLimits() {
        MockServerLimits l;
        // The sizes are matched to the request tests: 5000 filler bytes exceed 4096, and a
        // declared length of 1001 is one byte over the body limit.
        l.maxHeaderBytes = 4096;
        l.maxBodyBytes = 1000;
        l.headerTimeout = std::chrono::milliseconds(300);
        l.bodyTimeout = std::chrono::milliseconds(300);
        // This also binds the tests that do answer: a respond later than 400 ms after the request
        // finds the client already served with 504.
        l.replyTimeout = std::chrono::milliseconds(400);
        return l;
    }
};

TEST_F(MockServersTest, startWithPortZeroBindsAFreePortThatRunningLists) {
    const std::uint16_t port = startMock("a");
    ASSERT_NE(port, 0);
    EXPECT_EQ(servers.running(), (std::map<std::string, std::uint16_t>{{"a", port}}));

    // Port 0 could always bind another free port, so this refusal can only come from the id being
    // in use.
    Result<std::uint16_t> again = servers.start("a", 0, false);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Der Mock läuft bereits");
    EXPECT_EQ(servers.running().at("a"), port) << "the first listener keeps running";

    Result<std::uint16_t> taken = servers.start("b", port, false);
    ASSERT_FALSE(taken.ok());
    // rfind with position 0 matches only at the start, so it works as a prefix test. What follows
    // the colon is left open.
    EXPECT_EQ(taken.error().rfind("Port " + std::to_string(port) + " lässt sich nicht öffnen: ", 0), 0u) << taken.error();
    EXPECT_FALSE(servers.running().contains("b"));

    servers.stop("a");
    EXPECT_TRUE(servers.running().empty());
    servers.stop("never-started");  // ignored
    // No wait comes between stop and this start, so stop must have released the port by the time
    // it returns.
    Result<std::uint16_t> rebound = servers.start("b", port, false);
    ASSERT_TRUE(rebound.ok()) << rebound.error();
    EXPECT_EQ(*rebound, port) << "the port is free at once after the stop";
}

TEST_F(MockServersTest, eventCarriesTheRequestAndTheAnswerReachesTheClientUnchanged) {
    const std::uint16_t port = startMock("orders");
    HttpCall call;
    // The escapes must survive: a decoded %2F would turn one path segment into two. The question
    // mark belongs to neither path nor query.
    call.url = url(port, "/shop/orders%2F1?x=1&y=%20");
    call.method = "PUT";
    call.headers = {"X-Trace: one", "X-Trace: two", "Content-Type: text/plain"};
    // The blank after E9 ends the hex escape; a letter from a to f there would be read as part of
    // it.
    call.body = std::string("caf\xE9 ok");  // Latin-1: not UTF-8
    MockResponse response{201, {{"X-Dup", "1"}, {"X-Dup", "2"}, {"Content-Type", "application/json"}}, "{\"ok\":true}"};
    MockRequestEvent event;
    const HttpResult result = roundTrip(call, response, &event);

    EXPECT_EQ(event.mockId, "orders");
    EXPECT_EQ(event.method, "PUT");
    EXPECT_EQ(event.path, "/shop/orders%2F1");
    EXPECT_EQ(event.query, "x=1&y=%20");
    // The byte E9 followed by a blank is not valid UTF-8, so it is replaced by EF BF BD, the
    // encoding of U+FFFD. The bytes around it stay as they were.
    EXPECT_EQ(event.body, "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(event.remote.rfind("127.0.0.1:", 0), 0u) << event.remote;
    std::vector<std::string> traces;
    // Names arrive in lower case, and a repeated header keeps one entry per value in the order
    // sent, instead of a joined "one, two".
    for (const auto& [name, value] : event.headers) {
        EXPECT_EQ(name, test::lowerCase(name));
        if (name == "x-trace") traces.push_back(value);
    }
    EXPECT_EQ(traces, (std::vector<std::string>{"one", "two"}));

    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.status, 201);
    EXPECT_EQ(result.body, "{\"ok\":true}");
    EXPECT_EQ(result.headerValues("x-dup"), (std::vector<std::string>{"1", "2"}));
    // The response states no length; the listener adds it, and the 11 is the byte count of
    // {"ok":true}. Exactly one value also rules out a duplicate.
    EXPECT_EQ(result.headerValues("content-length"), (std::vector<std::string>{"11"}));
    EXPECT_EQ(result.headerValues("date").size(), 1u);
}

TEST_F(MockServersTest, keepAliveServesSeveralRequestsOnOneConnectionWithRisingIds) {
    const std::uint16_t port = startMock("a");
    test::Connection connection;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        HttpCall call;
        call.url = url(port, "/r" + std::to_string(i));
        // Capturing call by reference works because client is declared after it: should an
        // assertion leave the loop early, the future's destructor waits for the thread before call
        // is destroyed.
        auto client = std::async(std::launch::async, [&] { return connection.send(call); });
        std::optional<MockRequestEvent> event = events.next();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->path, "/r" + std::to_string(i));
        ids.push_back(event->requestId);
        servers.respond(event->requestId, MockResponse{200, {}, "n" + std::to_string(i)});
        HttpResult result = client.get();
        EXPECT_EQ(result.body, "n" + std::to_string(i));
        // Only the first request may open a connection; 0 for the next two proves that the
        // listener kept it open after answering.
        EXPECT_EQ(result.newConnections, i == 0 ? 1 : 0) << "request " << i;
    }
    // Only the order is checked, not steps of one, so gaps between ids are allowed.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);

    // Ids keep rising over other mocks and over a stop and start.
    servers.stop("a");
    const std::uint16_t other = startMock("b");
    HttpCall call;
    call.url = url(other, "/");
    MockRequestEvent event;
    roundTrip(call, MockResponse{204, {}, ""}, &event);
    EXPECT_GT(event.requestId, ids[2]);
    EXPECT_EQ(event.path, "/");
}

TEST_F(MockServersTest, unsendableAnswersBecome500WithTheReason) {
    const std::uint16_t port = startMock();
    struct Case {
        const char* name;
        MockResponse response;
        const char* reason;
    };
    const Case cases[] = {
        {"status over 999", {1000, {}, "x"}, "Ungültige Antwort: Statuscode 1000"},
        {"status under 100", {99, {}, "x"}, "Ungültige Antwort: Statuscode 99"},
        {"blank in a name", {200, {{"Bad Name", "v"}}, "x"}, "Ungültige Antwort: Header-Name „Bad Name“"},
        {"line break in a value", {200, {{"X", "a\r\nInjected: 1"}}, "x"}, "Ungültige Antwort: Wert des Headers „X“"},
    };
    // The listener itself replaces the answer: respond is called as usual, and the client sees a
    // 500 whose body begins with the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpCall call;
        call.url = url(port, "/");
        const HttpResult result = roundTrip(call, c.response);
        EXPECT_EQ(result.status, 500);
        EXPECT_EQ(result.body.rfind(c.reason, 0), 0u) << result.body;
        EXPECT_EQ(result.headerValues("content-type"), (std::vector<std::string>{"text/plain; charset=utf-8"}));
        // Written out as given, the CR LF in the value would end X and start a header of its own
        // named Injected.
        EXPECT_TRUE(result.headerValues("injected").empty());
    }
    // The framing stays ours: a stated Content-Length that is wrong does not break the connection.
    HttpCall call;
    call.url = url(port, "/");
    // 999 is the highest status that passes, as 1000 was refused above. With the stated 99 sent
    // on, the client would wait for 96 bytes that never come after the three of "abc"; the
    // listener sends the real length instead.
    const HttpResult framed = roundTrip(call, MockResponse{999, {{"Content-Length", "99"}}, "abc"});
    EXPECT_EQ(framed.status, 999);
    EXPECT_EQ(framed.body, "abc");
}

TEST_F(MockServersTest, unansweredRequestGets504AndALateAnswerIsIgnored) {
    const std::uint16_t port = startMock();
    HttpCall call;
    call.url = url(port, "/slow");
    auto client = std::async(std::launch::async, [call] { return test::send(call); });
    std::optional<MockRequestEvent> event = events.next();
    ASSERT_TRUE(event);
    // Nothing has answered yet, so this blocks until replyTimeout, 400 ms here, produces the 504.
    const HttpResult result = client.get();
    EXPECT_EQ(result.status, 504);
    EXPECT_EQ(result.body, "Quillmar hat nicht rechtzeitig geantwortet");
    servers.respond(event->requestId, MockResponse{200, {}, "late"});  // ignored
    servers.respond(123456789, MockResponse{200, {}, "unknown"});     // ignored

    // A further round trip shows that the two stray answers neither stopped the listener nor
    // leaked into another request: the body is "fine", not "late".
    HttpCall next;
    next.url = url(port, "/next");
    EXPECT_EQ(roundTrip(next, MockResponse{200, {}, "fine"}).body, "fine");
}

TEST_F(MockServersTest, withoutASinkTheRequestGets500NotReady) {
    // Replaces the sink that SetUp installed, and does so before the mock starts.
    servers.setSink({});
    const std::uint16_t port = startMock();
    HttpCall call;
    call.url = url(port, "/");
    // Can run on the test thread because the listener answers by itself, with nobody calling
    // respond.
    const HttpResult result = test::send(call);
    EXPECT_EQ(result.status, 500);
    EXPECT_EQ(result.body, "Quillmar ist nicht bereit");
}

TEST_F(MockServersTest, stopAnswersWaitingRequestsWith503AndClosesTheListener) {
    const std::uint16_t port = startMock();
    HttpCall call;
    call.url = url(port, "/waiting");
    auto client = std::async(std::launch::async, [call] { return test::send(call); });
    // Taking the event first proves that the request is waiting inside the listener. A stop before
    // that could close the port on a client that has not got through yet, and no 503 would come.
    std::optional<MockRequestEvent> event = events.next();
    ASSERT_TRUE(event);
    servers.stop("m1");
    const HttpResult result = client.get();
    EXPECT_EQ(result.status, 503);
    EXPECT_EQ(result.body, "Mock wurde gestoppt");
    servers.respond(event->requestId, MockResponse{200, {}, "too late"});  // ignored

    // The same call again now fails at connecting, so the result carries an error instead of a
    // status.
    const HttpResult refused = test::send(call);
    EXPECT_FALSE(refused.error.empty()) << "nothing listens any more";
}

TEST_F(MockServersTest, headRequestGetsTheLengthButNoBody) {
    const std::uint16_t port = startMock();
    HttpCall call;
    call.url = url(port, "/");
    call.method = "HEAD";
    const HttpResult result = roundTrip(call, MockResponse{200, {}, "twelve bytes"});
    ASSERT_TRUE(result.error.empty()) << result.error;
    // The length is that of the body a GET would get, 12 for "twelve bytes", although none of
    // these bytes is sent.
    EXPECT_EQ(result.headerValues("content-length"), (std::vector<std::string>{"12"}));
    EXPECT_EQ(result.body, "");
}

// Raw bytes over a socket: what a well-behaved client library never sends.
TEST_F(MockServersTest, malformedAndOversizedRequestsGetTheirStatusAndTheConnectionCloses) {
    const std::uint16_t port = startMock();
    struct Case {
        const char* name;
        std::string bytes;
        const char* statusLine;
        const char* bodyStart;
    };
    // The declared 1001 is refused from the header alone, as no body byte follows it. In the
    // chunked case 3e8 is hexadecimal for 1000, exactly the limit, and the next chunk of 5 takes
    // it to 1005. The size zz is no hexadecimal number, so that body cannot be read.
    const Case cases[] = {
        {"garbage request line", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 ", "Ungültiger Request: "},
        {"headers over the limit", "GET / HTTP/1.1\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 ", "Request-Header zu groß"},
        {"request line over the limit", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431 ",
         "Request-Header zu groß"},
        {"declared body over the limit", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", "HTTP/1.1 413 ",
         "Body zu groß"},
        {"chunked body over the limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'b') + "\r\n5\r\nbbbbb\r\n0\r\n\r\n",
         "HTTP/1.1 413 ", "Body zu groß"},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400 ",
         "Body nicht lesbar: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = test::rawExchange(port, c.bytes);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer.substr(0, 200);
        // The first blank line ends the headers; the body starts four characters later, after CR
        // LF CR LF.
        const std::size_t bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        EXPECT_EQ(answer.substr(bodyAt + 4).rfind(c.bodyStart, 0), 0u) << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    }
    // No wait is needed, since each exchange above has already ended with its answer.
    EXPECT_FALSE(events.next(std::chrono::seconds(0))) << "none of them reached the program";
}

TEST_F(MockServersTest, slowClientsAreCutOffAndTheirRequestsNeverArrive) {
    // Each exchange below takes about 300 ms, the deadline for headers and for the body. The
    // second one promises 10 bytes and sends 3, so its headers are complete and only the body
    // deadline can end it.
    const std::uint16_t port = startMock();
    // Headers that never end: the connection closes after the header deadline, without answer.
    EXPECT_EQ(test::rawExchange(port, "GET / HTTP/1.1\r\nX-Slow: 1\r\n"), "");
    // A body that stops arriving.
    EXPECT_EQ(test::rawExchange(port, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"), "");
    EXPECT_FALSE(events.next(std::chrono::seconds(0)));
}

TEST_F(MockServersTest, clientThatHangsUpStopsWaitingAndTheListenerGoesOn) {
    const std::uint16_t port = startMock();
    // The request is complete when the client leaves, so it still reaches the queue.
    test::sendAndHangUp(port, "GET /gone HTTP/1.1\r\nHost: x\r\n\r\n");
    std::optional<MockRequestEvent> event = events.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->path, "/gone");
    // An answer for a client that has gone must do no harm; the round trip below shows that the
    // listener still serves others.
    servers.respond(event->requestId, MockResponse{200, {}, "nobody listens"});

    HttpCall call;
    call.url = url(port, "/after");
    EXPECT_EQ(roundTrip(call, MockResponse{200, {}, "ok"}).body, "ok");
}

TEST_F(MockServersTest, expectContinueGetsTheInterimAnswerBeforeTheBody) {
    const std::uint16_t port = startMock();
    test::RawConnection raw(port);
    raw.write("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    // The body is still unsent here. A listener that waited for it first would run into the body
    // deadline, and this comparison would fail.
    EXPECT_EQ(raw.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    raw.write("hello");
    std::optional<MockRequestEvent> event = events.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->body, "hello");
    servers.respond(event->requestId, MockResponse{200, {}, "done"});
    // The final status line comes first in what is read now, because the interim answer was
    // already consumed above.
    EXPECT_EQ(raw.readUntil("done").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(MockServersTest, theCurlProgramGetsTheAnswer) {
    const std::uint16_t port = startMock();
    // url is static, so the lambda gets by with the port alone. With --data-binary curl sends a
    // POST, and -i puts the response headers into the output, which is why the status line stands
    // at its start.
    auto client = std::async(std::launch::async, [port] {
        return test::runProgram({"curl", "-s", "-i", "--data-binary", "payload", "-H", "SOAPAction: \"urn:x\"",
                                 url(port, "/svc")});
    });
    std::optional<MockRequestEvent> event = events.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->method, "POST");
    EXPECT_EQ(event->body, "payload");
    servers.respond(event->requestId, MockResponse{202, {{"X-Mock", "yes"}}, "accepted"});
    const std::string output = client.get();
    EXPECT_EQ(output.rfind("HTTP/1.1 202 Accepted\r\n", 0), 0u) << output;
    EXPECT_NE(output.find("X-Mock: yes\r\n"), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - 8), "accepted");
}

// Uses its own servers instead of the fixture because the requests are held for over a second; the
// fixture's replyTimeout of 400 ms would answer them with 504 and free the places too early.
TEST(MockServersLimitTest, clientsBeyondTheConnectionCapWaitUntilAConnectionEnds) {
    MockServerLimits limits;
    limits.maxConnections = 2;
    MockServers servers(limits);
    EventQueue events;
    servers.setSink(events.sink());
    Result<std::uint16_t> port = servers.start("capped", 0, false);
    ASSERT_TRUE(port.ok()) << port.error();

    // Two connections whose requests wait for their answers hold both places.
    const std::string request = "GET /held HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    test::RawConnection first(*port);
    first.write(request);
    // Waiting for each event before going on makes sure this connection holds its place before the
    // next one is opened.
    const std::optional<MockRequestEvent> firstEvent = events.next();
    ASSERT_TRUE(firstEvent.has_value());
    test::RawConnection second(*port);
    second.write(request);
    const std::optional<MockRequestEvent> secondEvent = events.next();
    ASSERT_TRUE(secondEvent.has_value());

    HttpCall call;
    call.url = "http://127.0.0.1:" + std::to_string(*port) + "/third";
    auto third = std::async(std::launch::async, [call] { return test::send(call); });
    // The third client may already be connected at socket level; what counts is that its request
    // does not reach the sink within a second.
    EXPECT_FALSE(events.next(std::chrono::seconds(1)).has_value()) << "the third client is not served yet";

    servers.respond(firstEvent->requestId, MockResponse{200, {}, "first"});
    EXPECT_NE(first.readUntil("first").find("first"), std::string::npos);
    const std::optional<MockRequestEvent> thirdEvent = events.next();
    ASSERT_TRUE(thirdEvent.has_value()) << "a freed place lets the waiting client in";
    EXPECT_EQ(thirdEvent->path, "/third");
    servers.respond(thirdEvent->requestId, MockResponse{200, {}, "third"});
    EXPECT_EQ(third.get().body, "third");
    // The second request was held throughout, so the third got in through the place of the first
    // alone.
    servers.respond(secondEvent->requestId, MockResponse{200, {}, "second"});
    EXPECT_NE(second.readUntil("second").find("second"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::host
