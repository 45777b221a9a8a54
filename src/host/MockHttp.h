#pragma once

// The HTTP pieces of the mock listener that do not touch a socket: reading a request from bytes,
// the event it becomes, and the bytes of an answer. The listener and its fuzz target share them.

#include "HostRecords.h"
#include "MockServers.h"
#include "Result.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::host::mockhttp {

using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using Request = boost::beast::http::request<boost::beast::http::string_body>;

// Applies the header and body limits.
void configureParser(Parser& parser, const MockServerLimits& limits);

// The event of a complete request (its body is moved out of the request).
MockRequestEvent requestEvent(Request& request, std::string mockId, std::uint64_t requestId, std::string remote);

// The answer a failed read gets (status and German text), or nothing when the connection just
// ends: closed or timed out before a request began, or broken by the client.
struct FailureAnswer {
    unsigned status = 400;
    std::string text;
};
std::optional<FailureAnswer> readFailureAnswer(const boost::beast::error_code& error, bool headerDone,
                                               const MockServerLimits& limits);

// How the answer must be framed for the request it answers.
struct Framing {
    bool keepAlive = true;  // the client wants the connection kept
    bool http10 = false;
    bool head = false;  // a HEAD request: no body bytes
};

struct Answer {
    std::string bytes;
    bool close = false;  // close the connection after writing
};

// The bytes of the answer: status line, the response's headers in order (without framing headers,
// which this writes itself), Date when the response has none, Content-Length, the body. Fails with
// the description for "Ungültige Antwort:" when the status lies outside 100–999 or a header name
// or value cannot be sent.
Result<Answer> serializeAnswer(const MockResponse& response, const Framing& framing);
// A text/plain answer with a German text (the listener's own answers).
Answer plainAnswer(unsigned status, std::string_view text, const Framing& framing);

// Whether the request asks for "100 Continue" before it sends its body.
bool expectsContinue(const Request& request);

}  // namespace quillmar::host::mockhttp
