#pragma once

#include "Host.h"
#include "HttpClient.h"
#include "MockServers.h"

#include <memory>

namespace quillmar::host {

// The host of this program: owns the shared HTTP client and the mock listeners for the whole run.
// Commands may run concurrently; each resumes its caller on the caller's thread.
class NativeHost final : public Host {
public:
    // Fails with "HTTP-Client konnte nicht erstellt werden" when the client cannot start.
    static Result<std::unique_ptr<NativeHost>> create(
        HttpClientOptions options = HttpClient::defaultOptions(), MockServerLimits mockLimits = {});
    ~NativeHost() override;

    QCoro::Task<Result<HttpResponse>> http_request(HttpRequest request) override;
    QCoro::Task<Result<std::string>> load_resource(std::string url) override;
    QCoro::Task<Result<std::string>> read_text_file(std::string path) override;
    QCoro::Task<Result<void>> write_text_file(std::string path, std::string content) override;
    QCoro::Task<Result<SystemInfo>> system_info() override;
    QCoro::Task<Result<std::uint16_t>> mock_start(std::string mockId, std::uint16_t port,
                                                  bool isPublic) override;
    QCoro::Task<Result<void>> mock_stop(std::string mockId) override;
    QCoro::Task<Result<std::map<std::string, std::uint16_t>>> mock_running() override;
    QCoro::Task<Result<void>> mock_respond(std::uint64_t requestId, MockResponse response) override;
    void setMockRequestSink(MockRequestSink sink) override;

    HttpClient& httpClient() { return *m_httpClient; }

private:
    NativeHost(std::unique_ptr<HttpClient> client, MockServerLimits mockLimits);

    std::unique_ptr<HttpClient> m_httpClient;
    std::unique_ptr<MockServers> m_mocks;
};

}  // namespace quillmar::host
