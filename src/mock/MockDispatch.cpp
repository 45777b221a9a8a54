/*
 * Finds the mock operation a request is meant for, picks one of its responses and builds the HTTP
 * answer. matchOperation tries SOAP operations by action, then by body element, and then REST path
 * templates; noMatchAnswer serves requests that fit none. dispatch settles on a response name by
 * sequence, chance, rules, an expression or a script, and applyFallback turns that name into a
 * response. buildAnswer then expands the texts of body and headers. The sequence counters and the
 * random generator belong to the caller and arrive through DispatchInputs.
 */
#include "MockDispatch.h"

#include "host/TextDecoding.h"
#include "model/Messages.h"
#include "model/TextHelpers.h"
#include "soap/XmlUtilities.h"
#include "testing/JsonPath.h"
#include "testing/XPath.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quillmar::mock {
namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string withoutQuotes(std::string text) {
    // Removes one pair at most. The size test keeps a single quote character, which is both front
    // and back, from counting as a pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// "/" + the text without surrounding blanks and slashes.
std::string normalisedPath(std::string_view text) {
    // Kept in a named string because inner is a view into it. " //a/b/ " becomes "/a/b", while an
    // empty text and "/" both become "/".
    std::string trimmed = model::trimmed(text);
    std::string_view inner = trimmed;
    while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
    return "/" + std::string(inner);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One piece of a path template.
struct TemplatePart {
    enum class Kind { Literal, Parameter, Star } kind = Kind::Literal;
    std::string text;  // the literal, or the parameter's name
};

// Splits a template into parts, joining neighbouring ordinary characters into one literal:
// "/a/{id}*" gives the literal "/a/", the parameter id and a star.
std::vector<TemplatePart> templateParts(std::string_view pathTemplate) {
    std::vector<TemplatePart> parts;
    auto literal = [&parts](char c) {
        if (parts.empty() || parts.back().kind != TemplatePart::Kind::Literal) parts.push_back({});
        parts.back().text.push_back(c);
    };
    for (std::size_t i = 0; i < pathTemplate.size(); ++i) {
        const char c = pathTemplate[i];
        if (c == '*') {
            parts.push_back({TemplatePart::Kind::Star, {}});
        } else if (c == '{') {
            const std::size_t close = pathTemplate.find('}', i + 1);
            const std::string_view name =
                close == std::string_view::npos ? std::string_view{} : pathTemplate.substr(i + 1, close - i - 1);
            // A brace that opens no usable name is ordinary text. Only the brace itself is
            // consumed and scanning goes on behind it, so "{a{id}" gives the literal "{a" and the
            // parameter id.
            if (name.empty() || name.find('/') != std::string_view::npos || name.find('{') != std::string_view::npos) {
                literal(c);
                continue;
            }
            parts.push_back({TemplatePart::Kind::Parameter, std::string(name)});
            // Moves to the closing brace, which the loop's increment then steps over.
            i = close;
        } else {
            literal(c);
        }
    }
    return parts;
}

// Backtracking over stars and parameters; positions known to fail are remembered, so that many
// stars cannot make it exponential.
class TemplateMatcher {
public:
    // Keeps a reference to the parts and a view of the path, so both must outlive the matcher and
    // stay unchanged while it is used.
    TemplateMatcher(const std::vector<TemplatePart>& parts, std::string_view path) : m_parts(parts), m_path(path) {}

    bool match(std::size_t part, std::size_t at) {
        // True when the parts from index part onwards consume the path from at to its very end;
        // path text left over after the last part is a failure.
        if (part == m_parts.size()) return at == m_path.size();
        // The outcome depends on this pair alone, so each pair is worked through at most once
        // after failing, which bounds the work by parts times positions.
        if (m_failed.contains({part, at})) return false;
        const TemplatePart& p = m_parts[part];
        switch (p.kind) {
            case TemplatePart::Kind::Literal:
                if (m_path.substr(at).starts_with(p.text) && match(part + 1, at + p.text.size())) return true;
                break;
            case TemplatePart::Kind::Star:
                // Tries the longest stretch first and goes down to an empty one, across slashes.
                // The comparison comes before the decrement, so the unsigned counter still handles
                // at being 0.
                for (std::size_t end = m_path.size() + 1; end-- > at;)
                    if (match(part + 1, end)) return true;
                break;
            case TemplatePart::Kind::Parameter: {
                // A parameter stays within one path segment and takes at least one character,
                // longest first: "/{a}-{b}" on "/x-y-z" binds a to "x-y" and b to "z".
                std::size_t limit = m_path.find('/', at);
                if (limit == std::string_view::npos) limit = m_path.size();
                for (std::size_t end = limit; end > at; --end) {
                    if (match(part + 1, end)) {
                        // Recorded only once the rest has matched, so abandoned attempts leave
                        // nothing to undo. This is also why the last parameter is stored first.
                        m_values.emplace_back(p.text, m_path.substr(at, end - at));
                        return true;
                    }
                }
                break;
            }
        }
        m_failed.insert({part, at});
        return false;
    }

    // Bound in reverse order of the parts; the first binding of a name wins.
    model::ValueMap values() const {
        model::ValueMap map;
        // Decoding comes after matching, so an encoded slash (%2F) in the path stays part of its
        // parameter instead of splitting the segment.
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) map.emplace(it->first, decodeComponent(it->second));
        return map;
    }

private:
    const std::vector<TemplatePart>& m_parts;
    std::string_view m_path;
    std::set<std::pair<std::size_t, std::size_t>> m_failed;
    std::vector<std::pair<std::string, std::string_view>> m_values;
};

std::optional<std::string> firstHeader(const host::HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> contentTypeAction(std::string_view contentType) {
    // SOAP 1.2 carries the action as a media type parameter: application/soap+xml;
    // action="urn:get" yields urn:get. The text before the first semicolon is the media type
    // itself and is skipped.
    std::size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        std::size_t end = contentType.find(';', start + 1);
        std::string_view param = contentType.substr(start + 1, end == std::string_view::npos ? std::string_view::npos
                                                                                               : end - start - 1);
        const std::size_t equals = param.find('=');
        if (equals != std::string_view::npos && equalsIgnoringCase(model::trimmed(param.substr(0, equals)), "action"))
            return withoutQuotes(model::trimmed(param.substr(equals + 1)));
        start = end;
    }
    return std::nullopt;
}

// The rule's tested value; an error text when it cannot be evaluated.
Result<std::optional<std::string>> ruleValue(const model::MockRule& rule, const IncomingRequest& request,
                                             std::string_view relative) {
    // Separates three outcomes: an error when the expression cannot be evaluated, an empty
    // optional when the request has no such value, and otherwise the value, which may be an empty
    // string.
    switch (rule.source) {
        case model::RuleSource::Body:
            return evaluateOnBody(rule.expression, request.body);
        case model::RuleSource::Query: {
            const model::ValueMap query = parseQuery(request.query);
            const auto it = query.find(rule.expression);
            if (it == query.end()) return std::optional<std::string>{};
            return std::optional<std::string>{it->second};
        }
        case model::RuleSource::Header:
            return firstHeader(request.headers, rule.expression);
        case model::RuleSource::Path:
            return std::optional<std::string>{std::string(relative)};
    }
    return std::optional<std::string>{};
}

const model::MockResponseDef* responseNamed(const model::MockOperation& operation, std::string_view name) {
    // An empty name stands for "nothing chosen" in this code, so it must not find a response that
    // happens to have no name.
    if (name.empty()) return nullptr;
    for (const model::MockResponseDef& response : operation.responses)
        if (response.name == name) return &response;
    return nullptr;
}

testing::ScriptHttpRequest scriptRequest(const IncomingRequest& request, const std::string& relative) {
    testing::ScriptHttpRequest script;
    script.method = request.method;
    script.path = relative;
    script.query = parseQuery(request.query);
    // Lower-cased so that a script can look headers up under one spelling. When a header is
    // repeated the last value stays, whereas firstHeader returns the first.
    for (const auto& [name, value] : request.headers) script.headers[lowered(name)] = value;
    script.body = request.body;
    return script;
}

// The choice of every style but script, which is awaited.
void chooseSynchronously(const model::MockOperation& operation, const IncomingRequest& request,
                         std::string_view relative, DispatchInputs& inputs, DispatchResult& result,
                         std::string& chosen) {
    using model::Dispatch;
    // The branches only fill in a name. One that is empty or fits no response is left for
    // applyFallback to resolve.
    switch (operation.dispatch) {
        case Dispatch::Sequence: {
            std::int64_t position = 0;
            // Counts per operation, starting at 0, and moves on with each request. Without a map
            // from the caller the position stays 0 and the first response is chosen.
            if (inputs.sequencePositions) position = (*inputs.sequencePositions)[operation.id]++;
            const auto count = static_cast<std::int64_t>(operation.responses.size());
            if (count > 0) chosen = operation.responses[static_cast<std::size_t>(position % count)].name;
            // The counter itself is not wrapped, so it still works after responses are added or
            // removed. With three responses, position 4 picks index 1 and is reported as number 2;
            // std::max avoids a division by zero when there are none.
            result.reason =
                model::text("dispatch.sequence", {{"n", std::to_string(position % std::max<std::int64_t>(1, count) + 1)}});
            break;
        }
        case Dispatch::Random: {
            if (!operation.responses.empty()) {
                // Both bounds are inclusive, and size() - 1 would wrap around for an empty list,
                // hence the test before it.
                std::uniform_int_distribution<std::size_t> pick(0, operation.responses.size() - 1);
                std::size_t index = 0;
                if (inputs.random) {
                    index = pick(*inputs.random);
                } else {
                    std::random_device device;
                    index = pick(device);
                }
                chosen = operation.responses[index].name;
            }
            result.reason = model::text("dispatch.random");
            break;
        }
        case Dispatch::Rules:
            // The first rule that fits decides, so their order matters. If none does, chosen and
            // the reason stay empty and the default response is used.
            for (const model::MockRule& rule : operation.rules) {
                const std::string reason = model::text("dispatch.rule", {{"name", rule.name}});
                Result<std::optional<std::string>> value = ruleValue(rule, request, relative);
                // A rule that cannot be evaluated, such as a JSONPath on a body that is not JSON,
                // is logged and passed over so that later rules still get their turn.
                if (!value) {
                    result.logs.push_back({"warn", reason + ": " + value.error()});
                    continue;
                }
                if (!*value) continue;
                // A rule without a pattern only asks whether the value exists, which the line
                // above has already settled.
                if (!rule.value.empty() && !wildcardMatches(rule.value, model::trimmed(**value))) continue;
                chosen = rule.response;
                result.reason = reason;
                break;
            }
            break;
        case Dispatch::Expression: {
            Result<std::optional<std::string>> value = evaluateOnBody(operation.expression, request.body);
            if (!value) result.logs.push_back({"warn", value.error()});
            // The text the expression finds in the body is itself the name of the response; a
            // failure or no match leaves it to the default.
            if (value && *value) chosen = **value;
            result.reason = model::text("dispatch.expression", {{"value", chosen}});
            break;
        }
        case Dispatch::Script:
            break;
    }
}

void applyFallback(const model::MockOperation& operation, const std::string& chosen, DispatchResult& result) {
    if (const model::MockResponseDef* response = responseNamed(operation, chosen)) {
        result.response = *response;
        return;
    }
    // After a script error no default is put in its place, so the caller receives the error and no
    // response.
    if (result.error) return;
    const model::MockResponseDef* fallback = responseNamed(operation, operation.defaultResponse);
    // Used when the default response is unset or its name no longer exists. An operation without
    // responses leaves result.response unset.
    if (!fallback && !operation.responses.empty()) fallback = &operation.responses.front();
    if (!fallback) return;
    result.response = *fallback;
    // A reason already present means a choice was made but led to no response, so its text is kept
    // inside the fallback message.
    result.reason = result.reason.empty() ? model::text("dispatch.default")
                                          : model::text("dispatch.fallback", {{"reason", result.reason}});
}

std::vector<std::string> answerTexts(const model::MockResponseDef& response) {
    // The body comes first, then the values of enabled headers that have a name, in order.
    // assembleAnswer takes the texts back by position and depends on this layout.
    std::vector<std::string> texts{response.body};
    for (const model::Header& header : response.headers)
        if (header.enabled && !model::trimmed(header.name).empty()) texts.push_back(header.value);
    return texts;
}

host::MockResponse assembleAnswer(const model::MockResponseDef& response, std::vector<model::ExpansionResult>& expanded) {
    host::MockResponse answer;
    // The range is tested before narrowing because the cast would wrap: 65736 would turn into 200.
    // Values out of range become 0.
    answer.status = (response.status >= 0 && response.status <= 65535) ? static_cast<std::uint16_t>(response.status) : 0;
    answer.body = std::move(expanded.at(0).text);
    std::size_t next = 1;
    bool hasContentType = false;
    for (const model::Header& header : response.headers) {
        std::string name = model::trimmed(header.name);
        // Has to skip the same headers as answerTexts, otherwise the values would shift to the
        // wrong names or at() would throw.
        if (!header.enabled || name.empty()) continue;
        if (equalsIgnoringCase(name, "content-type")) hasContentType = true;
        answer.headers.emplace_back(std::move(name), std::move(expanded.at(next++).text));
    }
    // A Content-Type among the response's own enabled headers takes precedence over the media type
    // field.
    if (!response.mediaType.empty() && !hasContentType)
        answer.headers.insert(answer.headers.begin(), {"Content-Type", response.mediaType});
    return answer;
}

}  // namespace

std::optional<std::string> relativePath(std::string_view mockPath, std::string_view requestPath) {
    std::string base = model::trimmed(mockPath);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // An empty mock path, or one made up of slashes, covers each request path unchanged.
    if (base.empty()) return std::string(requestPath);
    if (requestPath == base) return std::string("/");
    // The slash after the base is required: with "/mock", the path "/mock/a" gives "/a" but
    // "/mockery" belongs to no operation of this mock.
    if (requestPath.size() > base.size() && requestPath.starts_with(base) && requestPath[base.size()] == '/')
        return std::string(requestPath.substr(base.size()));
    return std::nullopt;
}

std::string decodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Decoding is all or nothing: an escape that is cut short or not hexadecimal returns
            // the whole input as it came, not a half-decoded text.
            if (i + 2 >= text.size()) return std::string(text);
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::string(text);
            // For "%41" the digits 4 and 1 give 4 * 16 + 1 = 65, the letter A.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Escapes can produce any byte, so the result is checked as a whole; "%FF" alone is not UTF-8
    // and comes back as "%FF".
    if (!host::isValidUtf8(out)) return std::string(text);
    return out;
}

model::ValueMap parseQuery(std::string_view query) {
    model::ValueMap values;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        // Splitting comes before decoding, so %26 and %3D inside a value do not act as separators.
        const std::string_view part = query.substr(start, end - start);
        if (!part.empty()) {
            const std::size_t equals = part.find('=');
            std::string name = decodeComponent(part.substr(0, equals));
            std::string value = equals == std::string_view::npos ? std::string() : decodeComponent(part.substr(equals + 1));
            // The last of several equal names wins, and a name without "=" gets an empty value:
            // "a=1&&b&a=2" yields a as "2" and b as "".
            values.insert_or_assign(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return values;
}

std::optional<model::ValueMap> matchPathTemplate(std::string_view pathTemplate, std::string_view relative) {
    std::vector<TemplatePart> parts = templateParts(normalisedPath(pathTemplate));
    const std::string path = normalisedPath(relative);
    TemplateMatcher matcher(parts, path);
    if (matcher.match(0, 0)) return matcher.values();
    // "/files/*" also takes "/files/", which normalises to "/files": a final "/*" may be empty
    // together with its slash.
    const std::size_t n = parts.size();
    if (n >= 2 && parts[n - 1].kind == TemplatePart::Kind::Star && parts[n - 2].kind == TemplatePart::Kind::Literal &&
        parts[n - 2].text.ends_with('/') && (n > 2 || parts[n - 2].text.size() > 1)) {
        parts.pop_back();
        parts.back().text.pop_back();
        if (parts.back().text.empty()) parts.pop_back();
        // Needs a matcher of its own, since the failures remembered by the first one belong to the
        // longer list of parts.
        TemplateMatcher shorter(parts, path);
        if (shorter.match(0, 0)) return shorter.values();
    }
    return std::nullopt;
}

std::optional<std::string> soapActionOf(const host::HeaderList& headers) {
    // The SOAPAction header of SOAP 1.1 takes precedence, even when it is empty; the action
    // parameter of the content type is read only when that header is absent.
    if (std::optional<std::string> action = firstHeader(headers, "soapaction"))
        return withoutQuotes(model::trimmed(*action));
    if (std::optional<std::string> contentType = firstHeader(headers, "content-type"))
        return contentTypeAction(*contentType);
    return std::nullopt;
}

std::optional<std::string> soapBodyElement(std::string_view body, bool* isEnvelope) {
    // Set at the start so that the early returns below leave the caller a defined value.
    if (isEnvelope) *isEnvelope = false;
    // Cheap refusal of bodies that cannot be an envelope (JSON, forms) before parsing.
    if (body.find("Envelope") == std::string_view::npos) return std::nullopt;
    std::optional<soap::XmlDocument> document = soap::tryParseXml(body);
    if (!document) return std::nullopt;
    xmlNodePtr root = document->root();
    // Compares the local name only, so SOAP 1.1 and 1.2 envelopes pass alike, whatever prefix they
    // use.
    if (!root || soap::localNameOf(root) != "Envelope") return std::nullopt;
    // Set before the body is looked at: an envelope whose Body is missing or empty yields no
    // element but still counts as an envelope in noMatchAnswer.
    if (isEnvelope) *isEnvelope = true;
    xmlNodePtr soapBody = soap::firstChildByLocalName(root, "Body");
    if (!soapBody) return std::nullopt;
    const std::vector<xmlNodePtr> children = soap::childElements(soapBody);
    if (children.empty()) return std::nullopt;
    return soap::localNameOf(children.front());
}

std::optional<OperationMatch> matchOperation(const model::MockService& mock, const IncomingRequest& request,
                                             std::string_view relative) {
    // These pointers, like the one in the returned match, refer into mock, which must stay alive
    // and unchanged while they are used.
    std::vector<const model::MockOperation*> soapOperations;
    for (const model::MockOperation& operation : mock.operations)
        if (operation.kind == model::MockKind::Soap) soapOperations.push_back(&operation);
    if (!soapOperations.empty() && request.method == "POST") {
        // The action is compared with all SOAP operations before the body is parsed. Operations
        // without an action are skipped, so an empty SOAPAction header does not select one of
        // them.
        if (std::optional<std::string> action = soapActionOf(request.headers)) {
            for (const model::MockOperation* operation : soapOperations)
                if (!operation->soapAction.empty() && operation->soapAction == *action) return OperationMatch{operation, {}};
        }
        if (std::optional<std::string> element = soapBodyElement(request.body)) {
            for (const model::MockOperation* operation : soapOperations) {
                const std::string& name = operation->requestElement.empty() ? operation->name : operation->requestElement;
                if (name == *element) return OperationMatch{operation, {}};
            }
            // With a single SOAP operation an unknown body element is no ambiguity, so that
            // operation takes the request.
            if (soapOperations.size() == 1) return OperationMatch{soapOperations.front(), {}};
        }
    }
    // SOAP requests that found no operation above also get here and may still fit a REST template.
    const std::string method = upper(request.method);
    for (const model::MockOperation& operation : mock.operations) {
        if (operation.kind != model::MockKind::Rest) continue;
        if (operation.method && model::httpMethodName(*operation.method) != method) continue;
        if (std::optional<model::ValueMap> parameters = matchPathTemplate(operation.path, relative))
            return OperationMatch{&operation, std::move(*parameters)};
    }
    return std::nullopt;
}

host::MockResponse noMatchAnswer(const IncomingRequest& request) {
    const std::string message = model::text("mock.noMatch", {{"method", request.method}, {"path", request.path}});
    bool envelope = false;
    // Called for the envelope flag alone, which decides between a plain 404 and a SOAP fault with
    // status 500.
    soapBodyElement(request.body, &envelope);
    if (!envelope) return host::MockResponse{404, {{"Content-Type", "text/plain;charset=UTF-8"}}, message};
    // The message repeats the method and path of the request, whose "&" or "<" would otherwise
    // break the XML of the fault.
    const std::string escaped = soap::escapeXml(message);
    const std::optional<std::string> contentType = firstHeader(request.headers, "content-type");
    // The media type tells SOAP 1.2 from 1.1, whose faults differ in namespace and structure;
    // without a content type the 1.1 form is sent.
    if (contentType && lowered(*contentType).find("application/soap+xml") != std::string::npos) {
        const std::string language = model::MessageCatalogue::instance().language() == model::Language::De ? "de" : "en";
        return host::MockResponse{
            500,
            {{"Content-Type", "application/soap+xml;charset=UTF-8"}},
            R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body><soap:Fault>)"
            R"(<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=")" +
                language + R"(">)" + escaped +
                R"(</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>)"};
    }
    return host::MockResponse{
        500,
        {{"Content-Type", "text/xml;charset=UTF-8"}},
        R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><soapenv:Fault>)"
        R"(<faultcode>soapenv:Server</faultcode><faultstring>)" +
            escaped + R"(</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>)"};
}

bool wildcardMatches(std::string_view pattern, std::string_view value) {
    // Greedy with one backtrack point: the last star seen.
    std::size_t p = 0, v = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star is taken as empty at first, with its place in the pattern and the value
            // noted for a later retry.
            starAt = p++;
            resumeAt = v;
        } else if (p < pattern.size() && pattern[p] == value[v]) {
            ++p;
            ++v;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the star swallows one more character and the pattern restarts behind
            // it: for "a*bc" on "abbc" the first "b" is given to the star and "bc" then fits.
            p = starAt + 1;
            v = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The pattern has to cover the whole value, so without stars this is plain equality; stars
    // left at the end match nothing.
    return p == pattern.size();
}

Result<std::optional<std::string>> evaluateOnBody(std::string_view expression, std::string_view body) {
    const std::string trimmedExpression = model::trimmed(expression);
    const std::string label = model::text("dispatch.theRequest");
    // A leading "$" marks a JSONPath; anything else is evaluated as XPath on the body as XML.
    if (trimmedExpression.starts_with('$')) {
        Result<testing::Json> json = testing::parseJson(body, label);
        if (!json) return Error{json.error()};
        Result<std::vector<testing::JsonMatch>> matches = testing::jsonPathQuery(*json, trimmedExpression);
        if (!matches) return Error{matches.error()};
        // No match is a normal outcome and not an error, so rules move on without a log entry. Of
        // several matches only the first counts.
        if (matches->empty()) return std::optional<std::string>{};
        return std::optional<std::string>{testing::jsonText(matches->front().value)};
    }
    Result<testing::XPathResult> result = testing::evaluateXPath(body, expression, label);
    if (!result) return Error{result.error()};
    return testing::xpathFirstText(result->value);
}

// The arguments are taken by value so that they live in the coroutine's frame while a script is
// awaited.
QCoro::Task<DispatchResult> dispatch(model::MockOperation operation, IncomingRequest request, std::string relative,
                                     model::ValueMap context, DispatchInputs inputs) {
    DispatchResult result;
    result.context = std::move(context);
    std::string chosen;
    if (operation.dispatch != model::Dispatch::Script) {
        chooseSynchronously(operation, request, relative, inputs, result, chosen);
    } else if (inputs.runScript) {
        testing::ScriptRequest scriptRun;
        scriptRun.kind = "mock";
        scriptRun.code = operation.script;
        scriptRun.snapshot = inputs.snapshot;
        scriptRun.request = scriptRequest(request, relative);
        testing::ScriptOutput output = co_await inputs.runScript(std::move(scriptRun), testing::ScriptRunner::defaultLimit);
        // Logs and context values are taken over before the error is examined, so a script that
        // fails still delivers what it had produced by then.
        for (testing::ScriptLog& line : output.logs) result.logs.push_back(std::move(line));
        for (auto& [name, value] : output.context) result.context.insert_or_assign(name, value);
        if (output.error) {
            result.error = model::text("dispatch.scriptError", {{"error", *output.error}});
        } else if (output.result) {
            chosen = *output.result;
            result.reason = model::text("dispatch.script", {{"value", chosen}});
        } else {
            // A script that returns nothing leaves chosen empty, and applyFallback then uses the
            // default response with this reason in its message.
            result.reason = model::text("dispatch.scriptEmpty");
        }
    } else {
        result.error = model::text("dispatch.scriptError", {{"error", "no script runner"}});
    }
    applyFallback(operation, chosen, result);
    co_return result;
}

bool needsExpansion(const model::MockResponseDef& response) {
    // Searches for the opening mark only. A hit need not be a complete placeholder, but without
    // one there is nothing to expand and buildAnswer can skip the expansion.
    if (response.body.find("${") != std::string::npos) return true;
    for (const model::Header& header : response.headers)
        if (header.enabled && header.value.find("${") != std::string::npos) return true;
    return false;
}

QCoro::Task<host::MockResponse> buildAnswer(model::MockResponseDef response, model::ExpansionSnapshot snapshot,
                                            model::ValueMap context) {
    std::vector<std::string> texts = answerTexts(response);
    if (!needsExpansion(response)) {  // nothing to expand: the texts as they are
        std::vector<model::ExpansionResult> plain;
        plain.reserve(texts.size());
        // Wrapped as if expanded, so that both paths go through assembleAnswer and treat headers
        // and status alike.
        for (std::string& text : texts) plain.push_back(model::ExpansionResult{std::move(text), {}, {}});
        co_return assembleAnswer(response, plain);
    }
    // Values of this request replace snapshot entries of the same name.
    for (auto& [name, value] : context) snapshot.context.insert_or_assign(name, std::move(value));
    std::vector<model::ExpansionResult> expanded = co_await model::expandAll(std::move(texts), std::move(snapshot));
    // Relies on one result for each text, in the same order, as the headers are matched to their
    // values by position.
    co_return assembleAnswer(response, expanded);
}

}  // namespace quillmar::mock
