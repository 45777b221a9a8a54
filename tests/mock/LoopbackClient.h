#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;

// Clients for the mock listener tests: libcurl for well-formed HTTP, raw sockets for the bytes a
// client library never sends, and the curl program.
namespace quillmar::test {

struct HttpCall {
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> body;
};

struct HttpResult {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string error;  // libcurl's, when the call failed
    long newConnections = 0;

    std::vector<std::string> headerValues(const std::string& lowerCaseName) const;
};

// One call on a fresh connection.
HttpResult send(const HttpCall& call);

// Calls over one kept-alive connection.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    HttpResult send(const HttpCall& call);

private:
    CURL* m_curl;
};

// Connects, writes the bytes and reads until the server closes (or 10 s pass).
std::string rawExchange(std::uint16_t port, const std::string& bytes);
// Connects, writes the bytes and closes at once.
void sendAndHangUp(std::uint16_t port, const std::string& bytes);

class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    void write(const std::string& bytes);
    // Everything read up to and including the marker (or until the server closes, 10 s at most).
    std::string readUntil(const std::string& marker);

private:
    int m_fd = -1;
    std::string m_pending;
};

// Runs a program and returns its standard output.
std::string runProgram(const std::vector<std::string>& arguments);

std::string lowerCase(std::string text);

}  // namespace quillmar::test
