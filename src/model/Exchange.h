#pragma once

#include "PropertyExpansion.h"
#include "host/HostRecords.h"
#include "host/Result.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::model {

// A SOAP fault read from a response body.
struct SoapFault {
    std::string code;
    std::string message;
    std::optional<std::string> detail;
    friend bool operator==(const SoapFault&, const SoapFault&) = default;
};

// What went out, after expansion. auth describes the credentials the host adds; it never holds them.
struct SentRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> auth;
    friend bool operator==(const SentRequest&, const SentRequest&) = default;
};

// How much of a large answer has arrived while its send runs.
struct DownloadState {
    std::uint64_t received = 0;
    std::uint64_t total = 0;  // as the server announced it; 0: unknown
    friend bool operator==(const DownloadState&, const DownloadState&) = default;
};

// The result of one send of a SOAP or REST request. Kept in memory only.
struct Exchange {
    bool running = false;
    // While running, once an answer over 10 MB is on its way.
    std::optional<DownloadState> download;
    std::optional<SoapFault> fault;
    std::vector<std::string> unresolved;       // distinct, first-seen order
    std::vector<std::string> expansionErrors;  // distinct, first-seen order
    std::optional<SentRequest> sent;
    std::optional<host::HttpResponse> response;
    std::optional<std::string> error;  // the send failed before or during the HTTP exchange
};

// Sends a request through the host's http_request (the program passes the host bridge's).
using HttpFunction = std::function<QCoro::Task<Result<host::HttpResponse>>(host::HttpRequest)>;
// Expands a batch of texts against a snapshot (the standard one is expandAll; the test runner
// passes its own).
using ExpandAllFunction =
    std::function<QCoro::Task<std::vector<ExpansionResult>>(std::vector<std::string>, ExpansionSnapshot)>;
// Told what goes out before the network call, so a view can show it while waiting.
using OnSentFunction = std::function<void(const SentRequest&)>;

// What a send pipeline uses from outside.
struct SendDependencies {
    HttpFunction http;
    ExpandAllFunction expandAll;
    // Handed to the host with the request: told the download progress of large answers.
    host::DownloadProgress onProgress;
};

class HostBridge;

// The standard expansion: expandAll with the installed dynamic-value client.
ExpandAllFunction standardExpandAll();
// http_request through the bridge (which must outlive the result) and the standard expansion.
SendDependencies standardDependencies(HostBridge& bridge);

// Appends the names of from to into, skipping those already there.
void appendDistinct(std::vector<std::string>& into, const std::vector<std::string>& from);

}  // namespace quillmar::model
