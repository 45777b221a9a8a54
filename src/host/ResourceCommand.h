#pragma once

#include "HttpClient.h"
#include "Result.h"

#include <QCoroTask>

#include <chrono>
#include <string>

namespace quillmar::host {

inline constexpr std::chrono::milliseconds kResourceTimeout{60'000};

// The load_resource command: a file URL is read from disk, anything else fetched with GET.
QCoro::Task<Result<std::string>> loadResource(HttpClient& client, std::string url,
                                              std::chrono::milliseconds timeout = kResourceTimeout);

}  // namespace quillmar::host
