#pragma once

#include "WsdlLoader.h"

#include "host/HostRecords.h"
#include "model/HostBridge.h"

#include <string>
#include <string_view>

namespace quillmar::soap {

// Surrounding quote marks that come with pasted text: leading ' " < „ “, trailing ' " < > „ “.
std::string stripPastedQuotes(std::string_view text);

// A typed or pasted location as the import uses it: trimmed, unquoted, normalised.
std::string importLocation(std::string_view text);

// Fetches through the host's load_resource.
FetchFunction resourceFetcher(model::HostBridge& bridge);

// With credentials (already expanded): http(s) locations are fetched with an authenticated GET
// (120 s limit), where a status of 400 or more fails with import.httpError; other locations go
// through load_resource.
FetchFunction authenticatedFetcher(model::HostBridge& bridge, host::Auth auth);

}  // namespace quillmar::soap
