#pragma once

#include "Exchange.h"
#include "PropertyExpansion.h"
#include "ProjectRecords.h"
#include "host/HostRecords.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmar::model {

// A project's TLS settings for the host after expansion, with the expansion results of the four
// fields (file paths and the key password, in that order).
struct ExpandedTls {
    host::TlsSettings tls;
    std::vector<ExpansionResult> results;
};

// Expands caFile, certFile, keyFile and keyPassword in one call. Every send that goes to the host
// (SOAP and REST) takes its request's TLS settings from here.
QCoro::Task<ExpandedTls> expandTls(TlsSettings settings, ExpansionSnapshot snapshot, ExpandAllFunction expandAll);

// The per-machine limit on answer sizes, in bytes: setting kMaxResponseMbKey in whole MB
// (MiB), 0 for no limit; default 200 MB.
inline constexpr const char* kMaxResponseMbKey = "quillmar.maxResponseMb";
std::uint64_t maxResponseBytes();

}  // namespace quillmar::model
