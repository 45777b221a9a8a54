#pragma once

#include "SoapUiXml.h"
#include "model/ProjectRecords.h"

#include <string>
#include <vector>

namespace quillmar::rest::soapui {

// The stored documents of an interface's definitionCache. A cache that is not plain text
// (type other than TEXT) holds Base64, possibly of gzip or zlib data; when a part does not decode
// to XML text, undecodable says why and no part is kept.
struct CachedParts {
    std::vector<model::DefinitionDocument> parts;
    std::string undecodable;
};
CachedParts readDefinitionCache(xmlNodePtr cache);

// Decompressed sizes above this are refused (a small compressed part can expand without bound).
inline constexpr std::size_t kMaxCachedPartBytes = std::size_t{64} << 20;

}  // namespace quillmar::rest::soapui
