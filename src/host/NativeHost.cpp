#include "NativeHost.h"

#include "BlockingWork.h"
#include "FileCommands.h"
#include "HttpRequestCommand.h"
#include "ResourceCommand.h"
#include "SystemInfo.h"

namespace quillmar::host {
namespace {

// Mock listeners are not part of this build yet; their commands answer with this text.
Error mocksUnavailable() {
    return Error{"Mock-Dienste sind in dieser Version noch nicht verfügbar"};
}

}  // namespace

NativeHost::NativeHost(std::unique_ptr<HttpClient> client) : m_httpClient(std::move(client)) {}

Result<std::unique_ptr<NativeHost>> NativeHost::create(HttpClientOptions options) {
    auto client = HttpClient::create(std::move(options));
    if (!client) return Error{client.error()};
    return std::unique_ptr<NativeHost>(new NativeHost(std::move(*client)));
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
    return runBlocking([path = std::move(path)] { return readTextFile(path); });
}

QCoro::Task<Result<void>> NativeHost::write_text_file(std::string path, std::string content) {
    return runBlocking(
        [path = std::move(path), content = std::move(content)] { return writeTextFile(path, content); });
}

QCoro::Task<Result<SystemInfo>> NativeHost::system_info() {
    return runBlocking([]() -> Result<SystemInfo> { return collectSystemInfo(); });
}

QCoro::Task<Result<std::uint16_t>> NativeHost::mock_start(std::string, std::uint16_t, bool) {
    co_return mocksUnavailable();
}

QCoro::Task<Result<void>> NativeHost::mock_stop(std::string) {
    co_return mocksUnavailable();
}

QCoro::Task<Result<std::map<std::string, std::uint16_t>>> NativeHost::mock_running() {
    co_return mocksUnavailable();
}

QCoro::Task<Result<void>> NativeHost::mock_respond(std::uint64_t, MockResponse) {
    co_return mocksUnavailable();
}

}  // namespace quillmar::host
