#pragma once

#include "HostRecords.h"
#include "Result.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quillmar::host {

// The nine commands a host answers for the rest of the program. The native host below is one
// implementation; another host (an IDE embedding) can answer the same calls. Every failure is one
// German message text.
class Host {
public:
    virtual ~Host() = default;

    virtual QCoro::Task<Result<HttpResponse>> http_request(HttpRequest request) = 0;
    virtual QCoro::Task<Result<std::string>> load_resource(std::string url) = 0;
    virtual QCoro::Task<Result<std::string>> read_text_file(std::string path) = 0;
    virtual QCoro::Task<Result<void>> write_text_file(std::string path, std::string content) = 0;
    virtual QCoro::Task<Result<SystemInfo>> system_info() = 0;
    virtual QCoro::Task<Result<std::uint16_t>> mock_start(std::string mockId, std::uint16_t port,
                                                          bool isPublic) = 0;
    virtual QCoro::Task<Result<void>> mock_stop(std::string mockId) = 0;
    virtual QCoro::Task<Result<std::map<std::string, std::uint16_t>>> mock_running() = 0;
    virtual QCoro::Task<Result<void>> mock_respond(std::uint64_t requestId, MockResponse response) = 0;

    // Where the event mock-request goes; an empty sink leaves requests undeliverable. Replacing
    // the sink waits for a delivery in progress, so after the call the old sink is never called.
    virtual void setMockRequestSink(MockRequestSink sink) { (void)sink; }
};

}  // namespace quillmar::host
