/*
 * Carries one REST request from its stored records to an exchange that holds what was sent and
 * either the answer or an error. The active parts are gathered and flattened into one list of
 * texts, expanded together, and read back by position, so the code that writes the list and the
 * code that reads it must agree on its order. TLS settings and credentials are expanded in their
 * own calls afterwards. The address is then built and reported, and only after its checks does the
 * network call start. The project-level functions find a request's records and feed them into the
 * same send.
 */
#include "RestSend.h"

#include "RestBuild.h"
#include "model/Messages.h"
#include "model/RequestAuth.h"
#include "model/RequestTls.h"
#include "model/TextHelpers.h"

#include <algorithm>
#include <exception>

namespace quillmar::rest {
namespace {

// Folds only ASCII letters and ignores the locale, which is enough for header names and URL
// schemes.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Zero and negative values mean that the request sets no timeout of its own, so the outgoing field
// stays without a value.
std::optional<std::uint64_t> timeoutOf(std::int64_t timeoutMs) {
    if (timeoutMs <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(timeoutMs);
}

// The parts of a request that take part in one send, in the order they are expanded.
struct SendParts {
    std::vector<model::Param> params;          // active only
    // These point into the request given to sendParts, which must outlive them; sendRest keeps
    // that request in its coroutine frame across every co_await. The parameters are copies because
    // their values are overwritten after expansion.
    std::vector<const model::Header*> headers;  // enabled, named
    bool hasBody = false;
};

SendParts sendParts(model::HttpMethod method, const model::RestRequest& request) {
    SendParts parts;
    for (const model::Param& param : request.params) {
        if (isActiveParam(param)) parts.params.push_back(param);
    }
    for (const model::Header& header : request.headers) {
        if (header.enabled && !model::trimmed(header.name).empty()) parts.headers.push_back(&header);
    }
    parts.hasBody = methodHasBody(method, request.body);
    return parts;
}

// The layout is endpoint at 0, path at 1, body at 2, then one value per parameter, then a name and
// a value per header. Two parameters and one header make 7 texts: parameters at 3 and 4, the
// header at 5 and 6. A request without a body still fills place 2 with an empty text, so later
// places never shift. Parameter names are not expanded.
std::vector<std::string> expansionTexts(const std::string& path, const model::RestRequest& request,
                                        const SendParts& parts) {
    std::vector<std::string> texts{request.endpoint, path, parts.hasBody ? request.body : std::string()};
    for (const model::Param& param : parts.params) texts.push_back(param.value);
    for (const model::Header* header : parts.headers) {
        texts.push_back(model::trimmed(header->name));
        texts.push_back(header->value);
    }
    return texts;
}

}  // namespace

QCoro::Task<model::Exchange> sendRest(model::HttpMethod method, std::string path, model::RestRequest request,
                                      model::ExpansionSnapshot snapshot, model::SendDependencies dependencies,
                                      model::OnSentFunction onSent, std::optional<model::AuthSettings> auth,
                                      std::optional<model::TlsSettings> tls,
                                      std::optional<std::uint64_t> maxResponseBytes) {
    model::Exchange exchange;
    try {
        SendParts parts = sendParts(method, request);
        std::vector<std::string> texts = expansionTexts(path, request, parts);
        // Counted before the list is moved away.
        const std::size_t expectedCount = texts.size();
        model::ExpansionSnapshot textSnapshot = snapshot;
        std::vector<model::ExpansionResult> expanded =
            co_await dependencies.expandAll(std::move(texts), std::move(textSnapshot));
        // The code below indexes by position, so a shorter answer is padded with empty results
        // instead of being read past its end.
        expanded.resize(expectedCount);

        std::optional<model::ExpandedTls> expandedTls;
        if (tls) {
            model::TlsSettings settings = *tls;
            model::ExpansionSnapshot tlsSnapshot = snapshot;
            model::ExpandedTls result =
                co_await model::expandTls(std::move(settings), std::move(tlsSnapshot), dependencies.expandAll);
            expandedTls = std::move(result);
        }
        std::optional<model::ExpandedAuth> expandedAuth;
        if (auth) {
            model::AuthSettings settings = *auth;
            // Last use of the snapshot, so it can be moved; the earlier expansions each took a
            // copy.
            model::ExpandedAuth result =
                co_await model::expandAuth(std::move(settings), std::move(snapshot), dependencies.expandAll);
            expandedAuth = std::move(result);
        }
        // Messages are gathered in the order texts, credentials, TLS, though TLS is expanded
        // before the credentials. They do not stop the send.
        for (const auto& result : expanded) {
            model::appendDistinct(exchange.unresolved, result.unresolved);
            model::appendDistinct(exchange.expansionErrors, result.errors);
        }
        if (expandedAuth) {
            for (const auto& result : expandedAuth->results) {
                model::appendDistinct(exchange.unresolved, result.unresolved);
                model::appendDistinct(exchange.expansionErrors, result.errors);
            }
        }
        if (expandedTls) {
            for (const auto& result : expandedTls->results) {
                model::appendDistinct(exchange.unresolved, result.unresolved);
                model::appendDistinct(exchange.expansionErrors, result.errors);
            }
        }

        const std::string& endpoint = expanded[0].text;
        std::size_t next = 3;
        // Expansion comes before encoding: a property that expands to a&b ends up in a query as
        // a%26b and cannot split it into two parameters.
        for (model::Param& param : parts.params) param.value = expanded[next++].text;
        BuiltUrl built = buildRestUrl(endpoint, expanded[1].text, parts.params);
        HeaderPairs headers = std::move(built.headers);
        // Continues from where the parameter loop left next, two places per header.
        for (std::size_t i = 0; i < parts.headers.size(); ++i, next += 2) {
            headers.emplace_back(expanded[next].text, expanded[next + 1].text);
        }
        if (parts.hasBody && !request.mediaType.empty()) {
            // Header parameters are already in the list, so one of them can also supply the
            // content type. Names are trimmed for the comparison because a parameter's name is
            // kept as stored.
            const bool named = std::any_of(headers.begin(), headers.end(), [](const auto& header) {
                return equalsNoCase(model::trimmed(header.first), "Content-Type");
            });
            if (!named) headers.insert(headers.begin(), {"Content-Type", request.mediaType});
        }

        model::SentRequest sent;
        sent.method = std::string(model::httpMethodName(method));
        sent.url = built.url;
        sent.headers = headers;
        sent.body = expanded[2].text;
        if (expandedAuth) sent.auth = model::describeAuth(expandedAuth->auth);
        // Recorded and reported before the address checks, so an exchange that fails them still
        // shows the address and headers that were built.
        exchange.sent = sent;
        if (onSent) onSent(sent);

        // Tests the endpoint and not the built address, which can be non-empty from the path
        // alone, so a missing endpoint gets its own message.
        if (model::trimmed(endpoint).empty()) {
            exchange.error = model::text("soap.noEndpoint");
            co_return exchange;
        }
        // Catches an endpoint without a scheme, and one whose property did not expand to an http
        // or https address.
        if (!startsWithNoCase(sent.url, "http://") && !startsWithNoCase(sent.url, "https://")) {
            exchange.error = model::text("rest.badUrl", {{"url", sent.url}});
            co_return exchange;
        }

        host::HttpRequest outgoing;
        outgoing.method = sent.method;
        outgoing.url = sent.url;
        outgoing.headers = std::move(headers);
        if (parts.hasBody) outgoing.body = sent.body;
        outgoing.timeoutMs = timeoutOf(request.timeoutMs);
        if (expandedAuth) outgoing.auth = expandedAuth->auth;
        if (expandedTls) outgoing.tls = std::move(expandedTls->tls);
        outgoing.maxResponseBytes = maxResponseBytes;
        outgoing.onProgress = dependencies.onProgress;
        Result<host::HttpResponse> answer = co_await dependencies.http(std::move(outgoing));
        if (!answer) {
            exchange.error = answer.error();
            co_return exchange;
        }
        exchange.response = std::move(answer).value();
    } catch (const std::exception& failure) {
        // The exchange is declared outside the try block, so messages and the sent request
        // gathered before the exception are returned with the error.
        exchange.error = failure.what();
    }
    co_return exchange;
}

std::optional<RestRequestRef> findRestRequest(const model::Project& project, std::string_view wanted) {
    for (const auto& service : project.restServices) {
        for (const auto& resource : service.resources) {
            for (const auto& method : resource.methods) {
                for (const auto& request : method.requests) {
                    // The names are joined and compared whole, never split, so a name that itself
                    // contains a slash can still be matched.
                    const std::string path =
                        service.name + "/" + resource.name + "/" + method.name + "/" + request.name;
                    if (request.id == wanted || path == wanted) {
                        return RestRequestRef{&service, &resource, &method, &request};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<model::Exchange> sendProjectRestRequest(const model::Project& project, const RestRequestRef& found,
                                                    model::ExpansionSnapshot snapshot,
                                                    model::SendDependencies dependencies,
                                                    model::OnSentFunction onSent) {
    // A plain function: the records are copied into sendRest's frame before anything suspends.
    std::optional<model::AuthSettings> auth;
    // A null result leaves auth empty, and sendRest then skips the credential expansion.
    if (const model::AuthSettings* applies = model::effectiveAuth(found.request->auth, project)) auth = *applies;
    return sendRest(found.method->method, found.resource->path, *found.request, std::move(snapshot),
                    std::move(dependencies), std::move(onSent), std::move(auth), project.tls,
                    model::maxResponseBytes());
}

}  // namespace quillmar::rest
