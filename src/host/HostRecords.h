#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::host {

// Ordered [name, value] pairs; duplicates are kept.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Auth {
    std::string kind;  // basic, bearer, digest, ntlm; anything else means none
    std::string username;
    std::string password;
    std::string domain;
    std::string workstation;
    std::string token;
};

// TLS settings of one request, already expanded. Paths name files on this machine.
struct TlsSettings {
    std::string caFile;       // PEM certificate authorities trusted in addition to the system store
    std::string certFile;     // client certificate: PEM (key inside or in keyFile) or PKCS#12
    std::string keyFile;      // PEM private key of a PEM certificate; empty: the key is in certFile
    std::string keyPassword;  // of the key or the PKCS#12 file; a secret, never logged
    bool operator==(const TlsSettings&) const = default;
};

// Bytes of the answer body received so far and the size the server announced (0: unknown).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Answers above this size end the transfer unless the request sets its own limit.
inline constexpr std::uint64_t kDefaultMaxResponseBytes = 200ull * 1024 * 1024;

struct HttpRequest {
    std::string url;
    std::string method;
    HeaderList headers;
    std::optional<std::string> body;
    std::optional<std::uint64_t> timeoutMs;  // absent or 0: no limit
    std::optional<Auth> auth;
    std::optional<TlsSettings> tls{};
    // Largest answer body accepted, in bytes; absent: kDefaultMaxResponseBytes; 0: no limit.
    std::optional<std::uint64_t> maxResponseBytes{};
    // Not part of the command's JSON: called with the download progress of large answers
    // (over 10 MB), at most about ten times a second, on the thread of the host's HTTP client.
    DownloadProgress onProgress{};
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::string statusText;
    HeaderList headers;  // names in lower case, grouped by first occurrence
    std::string body;
    std::uint64_t timeMs = 0;
    std::uint64_t size = 0;
    std::optional<std::string> bodyBase64;  // only for binary bodies, at most the first 2 MiB
};

struct SystemInfo {
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> env;
};

struct MockResponse {
    std::uint16_t status = 0;
    HeaderList headers;
    std::string body;
};

// One request a mock listener received, handed to the program as the mock-request event.
struct MockRequestEvent {
    std::string mockId;
    std::uint64_t requestId = 0;  // to quote in mock_respond; unique for the whole run
    std::string method;           // as received
    std::string path;             // percent-encoding unchanged; "/" when the target has none
    std::string query;            // after "?", unchanged
    HeaderList headers;           // names in lower case, values valid UTF-8
    std::string body;             // valid UTF-8 (bad bytes became U+FFFD)
    std::string remote;           // "127.0.0.1:50912"
};

// Receives mock-request events. Called on a listener thread: it must only hand the event over
// (post it) and return false when it cannot, which answers the client with 500.
using MockRequestSink = std::function<bool(MockRequestEvent&& event)>;

}  // namespace quillmar::host
