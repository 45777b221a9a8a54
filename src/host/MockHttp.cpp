/*
 * Translates between HTTP messages and the records of the mock listener. On the way in, a parser
 * gets its limits, and then a complete request becomes an event or a failed read is mapped to an
 * error status or to no answer. On the way out, serializeAnswer checks a MockResponse and writes
 * its bytes, while the Framing of the request decides about the connection and the body. The
 * functions keep no state between calls, so the caller has to carry the parser and the Framing
 * along.
 */
#include "MockHttp.h"

#include "HttpStatusText.h"
#include "TextDecoding.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

#include <array>
#include <cctype>
#include <ctime>

namespace quillmar::host::mockhttp {
namespace {

namespace http = boost::beast::http;

// The result points into the same characters and owns nothing, so it must not outlive the message
// it came from.
std::string_view view(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

// Folds ASCII letters only and ignores the locale, so bytes above 0x7F stay unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// RFC 9110 token characters.
bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isValidName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!isTokenChar(static_cast<unsigned char>(c))) return false;
    return true;
}

// Visible characters, blanks, tabs and bytes above 0x7F; no line breaks or other controls.
bool isValidValue(std::string_view value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // A line break would end the header line early and turn the rest of the value into another
        // header.
        if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
    }
    return true;
}

// Whether a comma-separated header value holds the token (case-insensitive).
bool hasToken(std::string_view value, std::string_view token) {
    std::size_t start = 0;
    // For "keep-alive, Close" the first part ends at 10, the next starts at 11 and is trimmed to
    // "Close", which matches "close". After the last part start becomes size + 1, which ends the
    // loop.
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string_view::npos) end = value.size();
        std::string_view part = value.substr(start, end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (equalsIgnoringCase(part, token)) return true;
        start = end + 1;
    }
    return false;
}

// IMF-fixdate, written by hand: strftime's names follow the process locale.
std::string httpDate() {
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[40];
    // tm_year counts from 1900, so 125 is printed as 2025. The remainders keep both indices inside
    // their tables.
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7], tm.tm_mday,
                  months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// HTTP defines these statuses as having no body, so a client would read any bytes sent after the
// header as the start of the next answer.
bool statusHasNoBody(unsigned status) {
    return status < 200 || status == 204 || status == 304;
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

}  // namespace

// Call this before the first read, since the limits are checked while bytes are parsed. Exceeding
// one ends the read with an error that readFailureAnswer maps to 431 or 413.
void configureParser(Parser& parser, const MockServerLimits& limits) {
    parser.header_limit(limits.maxHeaderBytes);
    parser.body_limit(limits.maxBodyBytes);
}

MockRequestEvent requestEvent(Request& request, std::string mockId, std::uint64_t requestId, std::string remote) {
    MockRequestEvent event;
    event.mockId = std::move(mockId);
    event.requestId = requestId;
    event.method = std::string(view(request.method_string()));
    std::string_view target = view(request.target());
    // An absolute-form target (as proxies send it) loses its scheme and authority.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (startsWithIgnoringCase(target, scheme)) {
            target.remove_prefix(scheme.size());
            // The authority can be followed directly by a query: a host with "?x=1" leaves "?x=1",
            // which becomes path "/" and query "x=1" below. With neither "/" nor "?" the target is
            // empty and the path is "/" too.
            const std::size_t pathStart = target.find_first_of("/?");
            target = pathStart == std::string_view::npos ? std::string_view{} : target.substr(pathStart);
            break;
        }
    }
    const std::size_t question = target.find('?');
    if (question != std::string_view::npos) {
        event.query = std::string(target.substr(question + 1));
        target = target.substr(0, question);
    }
    event.path = target.empty() ? "/" : std::string(target);
    event.headers.reserve(static_cast<std::size_t>(std::distance(request.begin(), request.end())));
    for (const auto& field : request) {
        std::string name(view(field.name_string()));
        for (char& c : name) c = lower(c);
        const std::string_view value = view(field.value());
        // Repeated headers stay separate entries in their original order. Values that aren't valid
        // UTF-8 are converted, so the event carries only UTF-8 text.
        event.headers.emplace_back(std::move(name), isValidUtf8(value) ? std::string(value) : decodeUtf8Lossy(value));
    }
    std::string& body = request.body();
    // A valid body is taken over without a copy, so the request's body must not be used
    // afterwards.
    event.body = isValidUtf8(body) ? std::move(body) : decodeUtf8Lossy(body);
    event.remote = std::move(remote);
    return event;
}

std::optional<FailureAnswer> readFailureAnswer(const boost::beast::error_code& error, bool headerDone,
                                               const MockServerLimits& limits) {
    namespace asio = boost::asio;
    if (error == http::error::end_of_stream || error == boost::beast::error::timeout ||
        error == asio::error::operation_aborted || error == asio::error::eof ||
        error == asio::error::connection_reset || error == asio::error::broken_pipe ||
        error == asio::error::bad_descriptor) {
        return std::nullopt;
    }
    // Both limit errors are tested before headerDone, or they would end up as a general 400.
    if (error == http::error::header_limit) {
        return FailureAnswer{431, "Request-Header zu groß: mehr als " + std::to_string(limits.maxHeaderBytes) +
                                      " Bytes"};
    }
    if (error == http::error::body_limit) {
        return FailureAnswer{413, "Body zu groß: mehr als " + std::to_string(limits.maxBodyBytes) + " Bytes"};
    }
    // Once the header is complete, the error must have come from the body, which decides the
    // wording.
    if (headerDone) return FailureAnswer{400, "Body nicht lesbar: " + error.message()};
    return FailureAnswer{400, "Ungültiger Request: " + error.message()};
}

Result<Answer> serializeAnswer(const MockResponse& response, const Framing& framing) {
    const unsigned status = response.status;
    if (status < 100 || status > 999)
        return Error{"Statuscode " + std::to_string(status) + " liegt nicht zwischen 100 und 999"};
    Answer answer;
    answer.close = !framing.keepAlive;
    bool hasDate = false;
    bool hasConnection = false;
    std::size_t size = 64 + response.body.size();
    // All headers are checked before the first byte is written, so a bad one fails the whole
    // answer. This includes framing headers that the second loop would drop.
    for (const auto& [name, value] : response.headers) {
        if (!isValidName(name)) return Error{"Header-Name „" + name + "“ ist ungültig"};
        if (!isValidValue(value)) return Error{"Wert des Headers „" + name + "“ ist ungültig"};
        // The 4 stands for ": " and the line end: "Content-Type" with "text/plain" adds 12 + 10 +
        // 4 = 26. The total is only an estimate for reserve, and the string still grows if it
        // falls short.
        size += name.size() + value.size() + 4;
    }
    std::string& out = answer.bytes;
    out.reserve(size);
    out.append("HTTP/1.1 ");
    out.append(std::to_string(status));
    out.push_back(' ');
    out.append(statusText(status));
    out.append("\r\n");
    for (const auto& [name, value] : response.headers) {
        // The framing is ours: a stray Content-Length or Transfer-Encoding would break the
        // connection for the next request.
        if (equalsIgnoringCase(name, "content-length") || equalsIgnoringCase(name, "transfer-encoding")) continue;
        if (equalsIgnoringCase(name, "date")) hasDate = true;
        if (equalsIgnoringCase(name, "connection")) {
            hasConnection = true;
            // A response header can force the connection to close but can't keep it open:
            // "keep-alive" leaves answer.close as the request's framing set it.
            if (hasToken(value, "close")) answer.close = true;
        }
        appendHeader(out, name, value);
    }
    if (!hasDate) appendHeader(out, "Date", httpDate());
    // HTTP/1.1 keeps connections open by default and HTTP/1.0 closes them, so a header is added
    // only where the answer departs from that default.
    if (!hasConnection) {
        if (answer.close && !framing.http10) appendHeader(out, "Connection", "close");
        if (!answer.close && framing.http10) appendHeader(out, "Connection", "keep-alive");
    }
    const bool bodiless = statusHasNoBody(status);
    // An answer to HEAD still states the length of the body, although the bytes themselves are
    // left out below.
    if (!bodiless) appendHeader(out, "Content-Length", std::to_string(response.body.size()));
    out.append("\r\n");
    if (!bodiless && !framing.head) out.append(response.body);
    return answer;
}

Answer plainAnswer(unsigned status, std::string_view text, const Framing& framing) {
    MockResponse response{static_cast<std::uint16_t>(status), {{"Content-Type", "text/plain; charset=utf-8"}},
                          std::string(text)};
    // value() relies on serializeAnswer succeeding. The fixed header passes its checks, so the
    // caller only has to pass a status from 100 to 999.
    return std::move(serializeAnswer(response, framing).value());
}

bool expectsContinue(const Request& request) {
    const auto it = request.find(http::field::expect);
    // The whole value is compared, so a list that names further expectations doesn't count.
    return it != request.end() && equalsIgnoringCase(view(it->value()), "100-continue");
}

}  // namespace quillmar::host::mockhttp
