/*
 * Turns mock log entries into display text and picks the editor language for response bodies. The
 * request and response texts share one layout: a first line, the headers, a blank line, then the
 * body passed through the pretty-printer. Body format is judged by the first non-blank character,
 * and a body that fails to parse is shown as it came.
 */
#include "MockLogText.h"
#include "rest/RestBuild.h"

#include "soap/XmlUtilities.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quillmar::mock {
namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative char values, which
// non-ASCII bytes can be.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An empty or all-blank text gives '\0', which matches none of the callers' bracket tests.
char firstNonBlank(const std::string& text) {
    const auto at = text.find_first_not_of(" \t\r\n");
    return at == std::string::npos ? '\0' : text[at];
}

void appendHeaders(std::string& text, const host::HeaderList& headers) {
    for (const auto& [name, value] : headers) text += name + ": " + value + "\n";
}

}  // namespace

std::string readableBody(const std::string& body) {
    const char first = firstNonBlank(body);
    if (first == '<' && soap::tryParseXml(body)) return soap::prettyPrintXml(body, "  ");
    if (first == '{' || first == '[') {
        // With exceptions off, malformed JSON yields a discarded value and falls through to the
        // unchanged body.
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_discarded())
            return parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return body;
}

std::string requestText(const MockLogEntry& entry) {
    std::string text = entry.method + " " + entry.path;
    if (!entry.query.empty()) text += "?" + entry.query;
    text += "\n";
    appendHeaders(text, entry.requestHeaders);
    return text + "\n" + readableBody(entry.requestBody);
}

std::string responseText(const MockLogEntry& entry) {
    std::string text = "HTTP " + std::to_string(entry.status) + "\n";
    appendHeaders(text, entry.responseHeaders);
    return text + "\n" + readableBody(entry.responseBody);
}

std::string outcomeText(const MockLogEntry& entry) {
    if (entry.response) return *entry.response;
    if (entry.error) return *entry.error;
    return entry.reason;
}

bool isFailedEntry(const MockLogEntry& entry) {
    return entry.status >= 400 || entry.error.has_value();
}

std::string responseBodyLanguage(const std::string& mediaType, const std::string& body) {
    const std::string type = lowerCase(mediaType);
    const char first = firstNonBlank(body);
    // JSON is tested first and either sign is enough, so "text/xml" with a body starting "{" gives
    // "json".
    if (type.find("json") != std::string::npos || first == '{' || first == '[') return "json";
    if (type.find("xml") != std::string::npos || first == '<') return "xml";
    return "text";
}

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<std::string>& mediaTypeSuggestions() {
    // The REST request's list, as texts the editor's choice takes.
    static const std::vector<std::string> suggestions(rest::mediaTypeSuggestions.begin(),
                                                       rest::mediaTypeSuggestions.end());
    return suggestions;
}

}  // namespace quillmar::mock
