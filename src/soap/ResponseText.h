#pragma once

#include "model/Exchange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the response view shows, as text: language detection, pretty printing, the header and sent
// listings, sizes, binary detection and the hex dump. Shared by SOAP and REST requests.
namespace quillmar::soap {

enum class BodyLanguage { Json, Xml, Plain };

// The first value of a header, by name in any letter case.
std::optional<std::string> headerValue(const host::HeaderList& headers, std::string_view name);

// json when the content type says so or the body starts with { or [; xml likewise with <.
BodyLanguage bodyLanguage(std::string_view contentType, std::string_view body);

// XML re-indented by two spaces, JSON re-serialised with two spaces; anything that does not parse
// as its language comes back unchanged.
std::string prettyBody(BodyLanguage language, std::string_view body);

// "HTTP 200 OK" and one "name: value" line per header.
std::string headersText(const host::HttpResponse& response);

// The request line, the sent headers, the authentication note, an empty line and the body.
std::string sentText(const model::SentRequest& sent);

// "3071 B", "3.0 KB", "1.25 MB" (1 KB = 1024 bytes) in the current UI language's number format.
std::string formatSize(std::uint64_t bytes);

// good, warn (status 400 and up) or bad (a fault or status 500 and up).
enum class StatusClass { Good, Warn, Bad };
StatusClass statusClass(std::uint16_t status, bool fault);

// The distinct first words of the WWW-Authenticate values, joined by ", "; empty when none.
std::string authenticationSchemes(const host::HeaderList& headers);

// Whether a body is binary, by its content type or else by its first 4096 characters.
bool isBinaryBody(std::string_view contentType, std::string_view body);

// 16 bytes a line: offset, hex bytes (a gap before the ninth), and the printable characters.
std::string hexDump(std::string_view bytes);

// The text as an editor shows it: lines longer than maxLine bytes are broken into pieces of at most
// that many bytes (at character boundaries), since an editor lays out a line in one piece and a
// line of megabytes would hold it up for seconds. For display only; nothing is stored this way.
// Nothing when no line is that long.
std::optional<std::string> splitLongLines(std::string_view text, std::size_t maxLine);

}  // namespace quillmar::soap
