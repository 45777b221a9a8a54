#pragma once

#include "HostRecords.h"
#include "Result.h"
#include "TlsFiles.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmar::host {

inline constexpr std::string_view kUserAgent = "Quillmar/1.1.0";

// One exchange as the client sends it.
struct OutgoingRequest {
    std::string method;  // an upper-case HTTP token
    std::string url;
    HeaderList headers;
    std::optional<std::string> body;
    std::uint64_t timeoutMs = 0;               // 0: no limit
    std::optional<std::string> authorization;  // appended after the caller's own headers
    std::optional<LoadedTls> tls;              // trust and client certificate of this exchange
    std::uint64_t maxBodyBytes = 0;            // a larger body ends the transfer; 0: no limit
    // Download progress (bytes so far, announced total or 0) for large bodies, on the home thread.
    DownloadProgress progress;
};

struct ReceivedResponse {
    unsigned status = 0;
    HeaderList headers;  // names in lower case, grouped by first occurrence
    std::string body;    // after transfer decompression
};

struct HttpClientOptions {
    std::string userAgent{kUserAgent};
    // Extra certificate authorities to trust, a PEM file; empty: the system store. Defaults to
    // $SSL_CERT_FILE, the usual way to point OpenSSL programs at a different trust store.
    std::string caFile;
    std::chrono::milliseconds idleTimeout{90'000};
    bool http1Only = false;       // HTTP/1.1 only, even where TLS would offer HTTP/2
    long maxIdleConnections = 0;  // connections the pool keeps in all; 0: the library's default
};

// The HTTP client: one connection pool shared by every request. libcurl runs non-blocking on the
// event loop of the thread that created the client (its home thread); requests from that thread
// cost no thread switch, which is what keeps sequential requests close to the wire's speed.
// send() may be called from any thread; results arrive on the home thread (callback form) or
// through a QFuture that resumes awaiting coroutines on their own thread.
class HttpClient {
public:
    using Completion = std::function<void(Result<ReceivedResponse>)>;

    static Result<std::unique_ptr<HttpClient>> create(HttpClientOptions options = defaultOptions());
    static HttpClientOptions defaultOptions();
    ~HttpClient();

    // The settings the client was made with.
    const HttpClientOptions& options() const { return m_options; }

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The completion runs on the home thread.
    void send(OutgoingRequest request, Completion done);

    // co_await client.send(request): resumes the coroutine on the thread it awaited from.
    class SendOperation;
    SendOperation send(OutgoingRequest request);

    struct Transfer;
    struct ProxySettings;
    class Driver;

private:
    explicit HttpClient(HttpClientOptions options);
    Result<std::string> checkedUrl(const std::string& url);

    const HttpClientOptions m_options;
    std::unique_ptr<Driver> m_driver;  // lives on the home thread
    std::mutex m_urlCacheMutex;        // guards the two fields below
    std::string m_lastUrl;
    std::string m_lastCheckedUrl;
};

class HttpClient::SendOperation {
public:
    SendOperation(HttpClient& client, OutgoingRequest request)
        : m_client(client), m_request(std::move(request)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    Result<ReceivedResponse> await_resume() { return std::move(*m_result); }

private:
    HttpClient& m_client;
    OutgoingRequest m_request;
    std::optional<Result<ReceivedResponse>> m_result;
};

}  // namespace quillmar::host
