#pragma once

#include "host/HostRecords.h"
#include "host/Result.h"
#include "model/ProjectRecords.h"
#include "model/PropertyExpansion.h"
#include "testing/ScriptRunner.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Matching an incoming mock request to a mock operation, choosing the response by the operation's
// dispatch style and building the answer. Functions over records; the mocks store calls them.
namespace quillmar::mock {

// The request as dispatch sees it, from the mock-request event.
struct IncomingRequest {
    std::string method;
    std::string path;
    std::string query;
    host::HeaderList headers;
    std::string body;
};

// The request path below the mock's path ("/" for the mock's path itself), or nothing when the
// request is not below it. An empty mock path takes every path whole.
std::optional<std::string> relativePath(std::string_view mockPath, std::string_view requestPath);

// "+" becomes a blank, then percent-escapes are decoded; a text that does not decode (a bad escape,
// bytes that are not UTF-8) comes back unchanged.
std::string decodeComponent(std::string_view text);
// name=value pairs split at "&" and the first "=", decoded; a later name wins.
model::ValueMap parseQuery(std::string_view query);
// The template parameters when the template matches the whole relative path: {name} is one
// segment, * any text including slashes, everything else itself.
std::optional<model::ValueMap> matchPathTemplate(std::string_view pathTemplate, std::string_view relative);

// The SOAPAction header (trimmed, one pair of quotes removed), else the action parameter of the
// Content-Type; nothing without either.
std::optional<std::string> soapActionOf(const host::HeaderList& headers);
// The local name of the first element in the Body of a SOAP envelope; nothing when the body is
// no envelope or its Body holds no element. isEnvelope tells an envelope without body element.
std::optional<std::string> soapBodyElement(std::string_view body, bool* isEnvelope = nullptr);

struct OperationMatch {
    const model::MockOperation* operation = nullptr;
    model::ValueMap context;  // the path template's parameters
};
// The first operation that takes the request: SOAP operations by action, then body element
// (or the only SOAP operation), for POST requests; REST operations by method and path template.
std::optional<OperationMatch> matchOperation(const model::MockService& mock, const IncomingRequest& request,
                                             std::string_view relative);

// The answer when no operation matches: a SOAP fault (500) for a SOAP envelope, else 404 text.
host::MockResponse noMatchAnswer(const IncomingRequest& request);

// Whether the pattern (* for any text) matches the whole value; letter case counts.
bool wildcardMatches(std::string_view pattern, std::string_view value);
// The expression's value on the body: a JSONPath when it starts with $, else an XPath; nothing
// when nothing was found.
Result<std::optional<std::string>> evaluateOnBody(std::string_view expression, std::string_view body);

// A line of the dispatch's log: rule and expression warnings, the script's own lines.
using DispatchLog = testing::ScriptLog;

struct DispatchResult {
    std::optional<model::MockResponseDef> response;
    std::string reason;
    std::vector<DispatchLog> logs;
    std::optional<std::string> error;
    model::ValueMap context;
};

// What dispatch needs besides the operation and the request.
struct DispatchInputs {
    std::map<std::string, std::int64_t>* sequencePositions = nullptr;  // operation id -> count so far
    std::mt19937* random = nullptr;
    testing::RunScript runScript;  // only for the script style
    model::ExpansionSnapshot snapshot;
};

// Chooses the response by the operation's style, with the fallback to the default response.
// The sequence position is taken and advanced before the first suspension.
QCoro::Task<DispatchResult> dispatch(model::MockOperation operation, IncomingRequest request, std::string relative,
                                     model::ValueMap context, DispatchInputs inputs);

// Whether the response's body or header values hold a placeholder.
bool needsExpansion(const model::MockResponseDef& response);
// Status, headers and expanded body of a response; the snapshot's context is overlaid with context.
QCoro::Task<host::MockResponse> buildAnswer(model::MockResponseDef response, model::ExpansionSnapshot snapshot,
                                            model::ValueMap context);

}  // namespace quillmar::mock
