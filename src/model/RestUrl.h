#pragma once

#include "ProjectRecords.h"
#include "host/Result.h"

#include <string>
#include <string_view>
#include <vector>

// Splitting a full address into the parts of the REST model. It lives in model rather than
// rest because the workspace store builds REST requests from addresses, and rest sits above model.
namespace quillmar::model {

struct FullUrl {
    std::string endpoint;       // scheme and authority, exactly as written
    std::string path;           // up to ? or #, trailing slashes removed; may be empty
    std::vector<Param> params;  // one empty template parameter per path placeholder, then the query
};

// The trimmed text must start with http:// or https:// (any case) and a non-empty authority (up to
// the first /, ? or #), else rest.needFullUrl. Query items are split at &, empty items skipped, each
// split at its first =, name and value decoded with decodeQueryText. The fragment is ignored.
Result<FullUrl> parseFullUrl(std::string_view text);

// The names of the {name} groups of a path (no braces inside, not empty), in order.
std::vector<std::string> pathPlaceholders(std::string_view path);

// A query name or value: + becomes a blank, then percent-decoding as UTF-8. Text that does not
// decode (a % without two hex digits, bytes that are not UTF-8) is returned as it was given.
std::string decodeQueryText(std::string_view text);

}  // namespace quillmar::model
