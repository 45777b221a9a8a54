#pragma once

#include "HostRecords.h"
#include "HttpClient.h"
#include "Result.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace quillmar::host {

// The settings of the client an NTLM handshake sends through: those of the shared client, with
// the user agent "Quillmar/1.1.0", HTTP/1.1 only and at most one idle connection.
HttpClientOptions ntlmClientOptions(const HttpClientOptions& shared);

// The NTLM challenge among the WWW-Authenticate values: each value split at commas, the parts
// trimmed; the first part that begins with "NTLM" and a space (any letter case), as it stands.
std::optional<std::string> findNtlmChallenge(const HeaderList& headers);

// The NTLM handshake: a client of its own for this one command (made with
// ntlmClientOptions(shared)), the negotiate, challenge and authenticate messages over its one
// kept-alive connection. Yields the final answer whatever its status, or an error text. The
// dedicated client is gone when the task completes.
QCoro::Task<Result<ReceivedResponse>> runNtlmHandshake(HttpClientOptions shared, OutgoingRequest request,
                                                       Auth auth);

}  // namespace quillmar::host
