#pragma once

#include "XmlUtilities.h"

#include "host/Result.h"

#include <QCoroTask>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::soap {

// Fetches one document by its absolute location: text, or a message.
using FetchFunction = std::function<QCoro::Task<Result<std::string>>(std::string url)>;

struct LoadedDocument {
    std::string url;   // absolute, after normalisation and resolution
    std::string text;  // as fetched
    XmlDocument document;
};

// One stored part of a definition: where it came from and its text.
struct CachedPart {
    std::string url;
    std::string content;
};

// A typed location as an absolute URL: URLs with a scheme stay, Windows drive paths and other
// paths become file: URLs with spaces and non-ASCII percent-encoded.
std::string normalizeLocation(std::string_view location);

// The raw locations a WSDL or schema document references: WSDL imports first, then the schema
// import/include/redefine locations in document order.
std::vector<std::string> referencedLocations(const XmlDocument& document);

// Loads a WSDL and everything it references, breadth-first in batches fetched concurrently; each
// resolved URL is loaded once. Fails with wsdl.loadFailed for a failed fetch, xml.invalid for a
// document that does not parse, or the resolver's message for a location that does not resolve.
QCoro::Task<Result<std::vector<LoadedDocument>>> loadWsdlDocuments(std::string location, FetchFunction fetch);

// A fetch function that serves only the given parts (exact URL match), else wsdl.notCached.
FetchFunction cacheFetcher(std::vector<CachedPart> parts);

// Resolves a reference against the URL of the document that holds it.
Result<std::string> resolveLocation(std::string_view base, std::string_view reference);

}  // namespace quillmar::soap
