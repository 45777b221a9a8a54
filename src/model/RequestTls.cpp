/*
 * Expands a project's TLS file paths and key password for the host, and derives the answer size
 * limit from the stored setting.
 */
#include "RequestTls.h"

#include "SettingsStore.h"
#include "TextHelpers.h"

#include <algorithm>

#include <utility>

namespace quillmar::model {

QCoro::Task<ExpandedTls> expandTls(TlsSettings settings, ExpansionSnapshot snapshot, ExpandAllFunction expandAll) {
    // Paths are trimmed here and again after expansion, since a property's value can bring its own
    // blanks. The password is left exact because blanks may belong to it.
    std::vector<std::string> texts{trimmed(settings.caFile), trimmed(settings.certFile), trimmed(settings.keyFile),
                                   settings.keyPassword};
    ExpandedTls expanded;
    expanded.results = co_await expandAll(std::move(texts), std::move(snapshot));
    expanded.results.resize(4);
    expanded.tls.caFile = trimmed(expanded.results[0].text);
    expanded.tls.certFile = trimmed(expanded.results[1].text);
    expanded.tls.keyFile = trimmed(expanded.results[2].text);
    expanded.tls.keyPassword = expanded.results[3].text;
    co_return expanded;
}

std::uint64_t maxResponseBytes() {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    constexpr std::uint64_t kMaxMb = std::uint64_t{1} << 24;  // keeps the product in range
    const std::optional<nlohmann::json> stored = settings().value(kMaxResponseMbKey);
    // The JSON library keeps unsigned and signed integers apart, hence two branches. A stored 5
    // gives 5242880 bytes; negative, fractional or non-numeric values fall through to the default.
    if (stored && stored->is_number_unsigned()) return std::min(stored->get<std::uint64_t>(), kMaxMb) * kMiB;
    if (stored && stored->is_number_integer() && stored->get<std::int64_t>() >= 0)
        return std::min(static_cast<std::uint64_t>(stored->get<std::int64_t>()), kMaxMb) * kMiB;
    return host::kDefaultMaxResponseBytes;
}

}  // namespace quillmar::model
