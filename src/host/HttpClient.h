#pragma once

#include "HostRecords.h"
#include "Result.h"

#include <QFuture>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::host {

inline constexpr std::string_view kUserAgent = "Quillmar/1.1.0";

// One exchange as the client sends it.
struct OutgoingRequest {
    std::string method;  // an upper-case HTTP token
    std::string url;
    HeaderList headers;
    std::optional<std::string> body;
    std::uint64_t timeoutMs = 0;  // 0: no limit
    std::optional<std::string> authorization;  // appended after the caller's own headers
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
    bool http1Only = false;
    long maxIdleConnections = 0;  // 0: the library's default
};

// The HTTP client: one connection pool shared by every request, driven by one network thread.
// send() may be called from any thread, concurrently; results arrive on the network thread
// (callback form) or through a QFuture.
class HttpClient {
public:
    using Completion = std::function<void(Result<ReceivedResponse>)>;

    static Result<std::unique_ptr<HttpClient>> create(HttpClientOptions options = defaultOptions());
    static HttpClientOptions defaultOptions();
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(OutgoingRequest request, Completion done);
    QFuture<Result<ReceivedResponse>> send(OutgoingRequest request);

    struct Transfer;

private:
    explicit HttpClient(HttpClientOptions options);
    bool start();
    void run();
    void begin(std::unique_ptr<Transfer> transfer);
    void finish(void* easy, int code);
    void closeIdlePool();

    HttpClientOptions m_options;
    void* m_multi = nullptr;  // CURLM*, touched only by the network thread after start()
    std::thread m_thread;
    std::mutex m_mutex;  // guards m_pending and m_stopping
    std::vector<std::unique_ptr<Transfer>> m_pending;
    bool m_stopping = false;
    // Network-thread state.
    std::vector<std::unique_ptr<Transfer>> m_active;
    std::vector<void*> m_spareHandles;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_poolUsed = false;
};

}  // namespace quillmar::host
