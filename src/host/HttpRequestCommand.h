#pragma once

#include "HostRecords.h"
#include "HttpClient.h"
#include "Result.h"

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <string>

namespace quillmar::host {

// The method upper-cased (Unicode rules) when it is an HTTP token; nothing otherwise.
std::optional<std::string> normaliseMethod(const std::string& method);

// Steps after the body is read: status text, decoded body, Base64 copy for binary bodies.
HttpResponse buildHttpResponse(ReceivedResponse&& received, std::chrono::nanoseconds elapsed);

// The http_request command: method check, authentication, one exchange (or a handshake), the record.
QCoro::Task<Result<HttpResponse>> executeHttpRequest(HttpClient& client, HttpRequest request);

}  // namespace quillmar::host
