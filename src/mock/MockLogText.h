#pragma once

#include "Mocks.h"

#include <string>

namespace quillmar::mock {

// A body for reading: pretty-printed when it parses as XML (two-space indent) or JSON (two-space
// indent), otherwise unchanged.
std::string readableBody(const std::string& body);

// The request of a log entry as text: "METHOD path?query", one "name: value" line per header, an
// empty line and the readable body.
std::string requestText(const MockLogEntry& entry);
// The answer: "HTTP status", the headers the same way, an empty line and the readable body.
std::string responseText(const MockLogEntry& entry);

// The short form of a log row's outcome: the response name, else the error, else the reason.
std::string outcomeText(const MockLogEntry& entry);
// Rows with a status of 400 or more or with an error are marked.
bool isFailedEntry(const MockLogEntry& entry);

// How a response body is edited: "json" when the media type contains "json" or the body starts
// with "{" or "[", "xml" when the media type contains "xml" or the body starts with "<", else "text".
std::string responseBodyLanguage(const std::string& mediaType, const std::string& body);

// The content types offered for a response's media type, in the order they are offered.
const std::vector<std::string>& mediaTypeSuggestions();

}  // namespace quillmar::mock
