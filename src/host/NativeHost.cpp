/*
 * Turns each host command into a call on one of three back ends: the HTTP client, the blocking
 * pool for files and system data, or the mock listeners. The mock commands await nothing and
 * finish with the direct call they make. A request that reaches the sink set by setMockRequestSink
 * is answered later through mock_respond, matched by its request id.
 */
#include "NativeHost.h"

#include "BlockingWork.h"
#include "FileCommands.h"
#include "HttpRequestCommand.h"
#include "MockServers.h"
#include "ResourceCommand.h"
#include "SystemInfo.h"

namespace quillmar::host {
NativeHost::NativeHost(std::unique_ptr<HttpClient> client, MockServerLimits mockLimits)
    : m_httpClient(std::move(client)), m_mocks(std::make_unique<MockServers>(mockLimits)) {}

// Members are destroyed in reverse order of declaration, so the mock listeners end before the HTTP
// client does.
NativeHost::~NativeHost() = default;

Result<std::unique_ptr<NativeHost>> NativeHost::create(HttpClientOptions options, MockServerLimits mockLimits) {
    auto client = HttpClient::create(std::move(options));
    if (!client) return Error{client.error()};
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<NativeHost>(new NativeHost(std::move(*client), mockLimits));
}

QCoro::Task<Result<HttpResponse>> NativeHost::http_request(HttpRequest request) {
    co_return co_await executeHttpRequest(*m_httpClient, std::move(request));
}

QCoro::Task<Result<std::string>> NativeHost::load_resource(std::string url) {
    co_return co_await loadResource(*m_httpClient, std::move(url));
}

// These three are plain functions that hand a task to the blocking pool; see BlockingWork.h for
// why the lambdas are not built inside a coroutine.
QCoro::Task<Result<std::string>> NativeHost::read_text_file(std::string path) {
    // The closure owns the path, so the job does not depend on a parameter of a call that has
    // already returned.
    return runBlocking([path = std::move(path)] { return readTextFile(path); });
}

QCoro::Task<Result<void>> NativeHost::write_text_file(std::string path, std::string content) {
    return runBlocking(
        [path = std::move(path), content = std::move(content)] { return writeTextFile(path, content); });
}

QCoro::Task<Result<SystemInfo>> NativeHost::system_info() {
    return runBlocking([]() -> Result<SystemInfo> { return collectSystemInfo(); });
}

QCoro::Task<Result<std::uint16_t>> NativeHost::mock_start(std::string mockId, std::uint16_t port, bool isPublic) {
    co_return m_mocks->start(mockId, port, isPublic);
}

QCoro::Task<Result<void>> NativeHost::mock_stop(std::string mockId) {
    // stop() reports nothing and ignores unknown ids, so this command succeeds for those too.
    m_mocks->stop(mockId);
    co_return Result<void>{};
}

QCoro::Task<Result<std::map<std::string, std::uint16_t>>> NativeHost::mock_running() {
    co_return m_mocks->running();
}

QCoro::Task<Result<void>> NativeHost::mock_respond(std::uint64_t requestId, MockResponse response) {
    // Success means only that the answer was handed over; an expired id gives the same result.
    m_mocks->respond(requestId, std::move(response));
    co_return Result<void>{};
}

void NativeHost::setMockRequestSink(MockRequestSink sink) {
    m_mocks->setSink(std::move(sink));
}

}  // namespace quillmar::host
