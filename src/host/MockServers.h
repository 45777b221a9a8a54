#pragma once

#include "HostRecords.h"
#include "Result.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace quillmar::host {

// What one connection of a mock listener may cost: bounded memory per connection and bounded
// time for a client that sends slowly (or not at all).
struct MockServerLimits {
    std::uint32_t maxHeaderBytes = 64 * 1024;          // request line and headers together: else 431
    std::uint64_t maxBodyBytes = 64ull * 1024 * 1024;  // one request's body: else 413
    // Until a request's headers are complete, counted from the end of the previous answer (or the
    // connection's start); then the connection is closed.
    std::chrono::milliseconds headerTimeout{30'000};
    std::chrono::milliseconds bodyTimeout{30'000};  // longest pause while a body arrives
    std::chrono::milliseconds replyTimeout{120'000};  // for mock_respond: else 504
    // Open connections of all listeners together. At the cap the listeners stop accepting until a
    // connection ends; further clients wait in the listen backlog. Keeps a flood from using up the
    // process's file descriptors and memory.
    std::uint32_t maxConnections = 512;
};

// The mock listeners of the native host: one HTTP/1.1 listener per running mock id, served by one
// network thread that this object owns and joins. Every complete request goes to the sink and waits
// there until respond() answers it or the reply time-out passes. Listener threads never see project
// data: they know mock ids, ports and request ids only. All public calls are thread-safe.
class MockServers {
public:
    explicit MockServers(MockServerLimits limits = {});
    ~MockServers();
    MockServers(const MockServers&) = delete;
    MockServers& operator=(const MockServers&) = delete;

    // Binds 127.0.0.1 (or 0.0.0.0 when isPublic) at port (0: any free port) and starts serving;
    // the port bound. Fails with "Der Mock läuft bereits" or "Port N lässt sich nicht öffnen: …".
    Result<std::uint16_t> start(const std::string& mockId, std::uint16_t port, bool isPublic);
    // Closes the listening socket (the port is free when this returns) and ends the mock's
    // connections: requests still waiting for their answer get 503. Unknown ids are ignored.
    void stop(const std::string& mockId);
    std::map<std::string, std::uint16_t> running() const;
    // Hands the answer to the waiting request; unknown or expired ids are ignored. Cheap: one map
    // removal and one post to the network thread.
    void respond(std::uint64_t requestId, MockResponse response);
    void setSink(MockRequestSink sink);

    struct Core;

private:
    std::unique_ptr<Core> m_core;
};

}  // namespace quillmar::host
