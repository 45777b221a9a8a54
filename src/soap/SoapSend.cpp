/*
 * Turns one SOAP request into an HTTP POST and its answer into an exchange record. The send merges
 * automatic and user headers, expands placeholders in the texts, then in the TLS and
 * authentication settings, records what goes out, and only after that calls the network. Expanded
 * texts travel as one flat list, so the order in which they are built and the indexes that read
 * them must stay in step. A fault in the answer is read by one of two readers, since SOAP 1.1 and
 * 1.2 name and nest its fields differently.
 */
#include "SoapSend.h"

#include "XmlUtilities.h"
#include "model/Messages.h"
#include "model/RequestAuth.h"
#include "model/RequestTls.h"
#include "model/TextHelpers.h"

#include <QString>

#include <exception>
#include <set>

namespace quillmar::soap {
namespace {

// In bytes and inclusive: a body of exactly 16,777,216 bytes is still searched for a fault, one
// byte more is not.
constexpr std::size_t kFaultParseLimit = 16 * 1024 * 1024;

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// A null node gives an empty string, so the result of a failed lookup can be passed straight in.
std::string trimmedText(xmlNodePtr node) { return node ? model::trimmed(textOf(node)) : std::string(); }

// Changes A to Z only, whatever the locale; bytes of multi-byte UTF-8 characters stay as they are.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isBlank(const std::string& text) { return model::trimmed(text).empty(); }

// SOAP 1.1 leaves the children of a fault unqualified, so they are found by local name alone. A
// blank detail stays absent instead of becoming an empty string.
model::SoapFault soap11Fault(xmlNodePtr fault) {
    model::SoapFault read;
    read.code = trimmedText(firstChildByLocalName(fault, "faultcode"));
    read.message = trimmedText(firstChildByLocalName(fault, "faultstring"));
    std::string detail = trimmedText(firstChildByLocalName(fault, "detail"));
    if (!detail.empty()) read.detail = std::move(detail);
    return read;
}

// Unlike in 1.1, the fields are qualified with the envelope namespace. Only the first subcode
// level is read, and the first Text of the Reason whatever its language.
model::SoapFault soap12Fault(xmlNodePtr fault) {
    const std::string_view envelope = ns::soap12Env;
    model::SoapFault read;
    xmlNodePtr code = firstChild(fault, envelope, "Code");
    std::vector<std::string> codes;
    codes.push_back(trimmedText(firstChild(code, envelope, "Value")));
    codes.push_back(trimmedText(firstChild(firstChild(code, envelope, "Subcode"), envelope, "Value")));
    for (const auto& part : codes) {
        // Skipping empty parts keeps the separator between two real codes: "env:Sender" with
        // "m:Timeout" gives "env:Sender / m:Timeout", and either one alone is shown without a
        // slash.
        if (part.empty()) continue;
        if (!read.code.empty()) read.code += " / ";
        read.code += part;
    }
    read.message = trimmedText(firstChild(firstChild(fault, envelope, "Reason"), envelope, "Text"));
    std::string detail = trimmedText(firstChild(fault, envelope, "Detail"));
    if (!detail.empty()) read.detail = std::move(detail);
    return read;
}

// Zero and negative values mean that no timeout is put into the HTTP request.
std::optional<std::uint64_t> timeoutOf(std::int64_t timeoutMs) {
    if (timeoutMs <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(timeoutMs);
}

// Builds the expansion texts: the trimmed endpoint, the body, then name and value per user header.
std::vector<std::string> expansionTexts(const model::SoapRequest& request,
                                        const std::vector<const model::Header*>& userHeaders) {
    // With two user headers the indexes are 0 endpoint, 1 body, 2 and 3 the first name and value,
    // 4 and 5 the second. Header values keep their surrounding blanks, names do not.
    std::vector<std::string> texts{model::trimmed(request.endpoint), request.body};
    for (const model::Header* header : userHeaders) {
        texts.push_back(model::trimmed(header->name));
        texts.push_back(header->value);
    }
    return texts;
}

}  // namespace

// SOAP 1.1 gets a quoted SOAPAction header even for an empty action, sent as two quote characters.
// SOAP 1.2 has no such header: the action becomes a parameter of the content type and is left out
// when empty.
HeaderPairs soapHeaders(model::SoapVersion version, std::string_view soapAction) {
    if (version == model::SoapVersion::Soap11) {
        return {{"Content-Type", "text/xml;charset=UTF-8"}, {"SOAPAction", "\"" + std::string(soapAction) + "\""}};
    }
    std::string contentType = "application/soap+xml;charset=UTF-8";
    if (!soapAction.empty()) contentType += ";action=\"" + std::string(soapAction) + "\"";
    return {{"Content-Type", contentType}};
}

std::optional<model::SoapFault> readSoapFault(std::string_view body) {
    const std::optional<XmlDocument> document = tryParseXml(body);
    if (!document) return std::nullopt;
    xmlNodePtr root = document->root();
    if (!root || localNameOf(root) != "Envelope") return std::nullopt;
    const std::string envelope = namespaceOf(root);
    if (envelope != ns::soap11Env && envelope != ns::soap12Env) return std::nullopt;
    // Body and Fault must be in the namespace of the envelope itself, so a 1.1 fault inside a 1.2
    // envelope is not recognised.
    for (xmlNodePtr bodyElement : childElements(root, envelope, "Body")) {
        xmlNodePtr fault = firstChild(bodyElement, envelope, "Fault");
        if (!fault) continue;
        return envelope == ns::soap11Env ? soap11Fault(fault) : soap12Fault(fault);
    }
    return std::nullopt;
}

QCoro::Task<model::Exchange> sendSoap(model::SoapRequest request, SoapSendContext context,
                                      model::ExpansionSnapshot snapshot, model::SendDependencies dependencies,
                                      model::OnSentFunction onSent) {
    model::Exchange exchange;
    try {
        // These pointers lead into the request, which is a by-value parameter and so lives in the
        // coroutine frame across every suspension. The header list must not be changed while they
        // are in use.
        std::vector<const model::Header*> userHeaders;
        std::set<std::string> userNames;
        for (const auto& header : request.headers) {
            if (!header.enabled || isBlank(header.name)) continue;
            userHeaders.push_back(&header);
            userNames.insert(lowerAscii(model::trimmed(header.name)));
        }
        HeaderPairs headers;
        // Names are compared without regard to case and before expansion: a user's "content-type"
        // replaces the automatic Content-Type, but a name that only becomes so through a
        // placeholder does not.
        for (auto& header : soapHeaders(context.soapVersion, context.soapAction)) {
            if (!userNames.contains(lowerAscii(header.first))) headers.push_back(std::move(header));
        }

        std::vector<std::string> texts = expansionTexts(request, userHeaders);
        // A copy, because the TLS and authentication steps need the snapshot again; the
        // authentication step is the last and takes the original.
        model::ExpansionSnapshot textSnapshot = snapshot;
        std::vector<model::ExpansionResult> expanded =
            co_await dependencies.expandAll(std::move(texts), std::move(textSnapshot));
        // Guarantees that the index arithmetic below stays in range even if fewer results come
        // back.
        expanded.resize(2 + 2 * userHeaders.size());

        std::optional<model::ExpandedTls> tls;
        if (context.tls) {
            model::TlsSettings tlsSettings = *context.tls;
            model::ExpansionSnapshot tlsSnapshot = snapshot;
            model::ExpandedTls expandedTls =
                co_await model::expandTls(std::move(tlsSettings), std::move(tlsSnapshot), dependencies.expandAll);
            tls = std::move(expandedTls);
        }
        std::optional<model::ExpandedAuth> auth;
        if (context.auth) {
            model::AuthSettings settings = *context.auth;
            model::ExpandedAuth expandedAuth =
                co_await model::expandAuth(std::move(settings), std::move(snapshot), dependencies.expandAll);
            auth = std::move(expandedAuth);
        }
        // Unresolved placeholders and expansion errors are recorded in the exchange but do not
        // stop the send.
        for (const auto& result : expanded) {
            model::appendDistinct(exchange.unresolved, result.unresolved);
            model::appendDistinct(exchange.expansionErrors, result.errors);
        }
        if (auth) {
            for (const auto& result : auth->results) {
                model::appendDistinct(exchange.unresolved, result.unresolved);
                model::appendDistinct(exchange.expansionErrors, result.errors);
            }
        }
        if (tls) {
            for (const auto& result : tls->results) {
                model::appendDistinct(exchange.unresolved, result.unresolved);
                model::appendDistinct(exchange.expansionErrors, result.errors);
            }
        }

        // Header i has its name at 2 + 2i and its value at 3 + 2i, so the second header (i = 1)
        // reads 4 and 5.
        for (std::size_t i = 0; i < userHeaders.size(); ++i) {
            headers.emplace_back(expanded[2 + 2 * i].text, expanded[3 + 2 * i].text);
        }
        model::SentRequest sent;
        sent.method = "POST";
        sent.url = expanded[0].text;
        sent.headers = headers;
        sent.body = expanded[1].text;
        if (auth) sent.auth = model::describeAuth(auth->auth);
        // Set before the endpoint check and the network call, so a failed exchange still shows the
        // request as expanded.
        exchange.sent = sent;
        if (onSent) onSent(sent);

        // Tells a blank endpoint from one that was filled in but expanded to nothing; the second
        // message quotes the unexpanded text.
        if (sent.url.empty()) {
            const std::string endpoint = model::trimmed(request.endpoint);
            exchange.error = endpoint.empty() ? model::text("soap.noEndpoint")
                                              : model::text("soap.endpointEmpty", {{"endpoint", endpoint}});
            co_return exchange;
        }

        host::HttpRequest outgoing;
        outgoing.method = "POST";
        outgoing.url = sent.url;
        outgoing.headers = headers;
        outgoing.body = sent.body;
        outgoing.timeoutMs = timeoutOf(request.timeoutMs);
        if (auth) outgoing.auth = auth->auth;
        if (tls) outgoing.tls = std::move(tls->tls);
        outgoing.maxResponseBytes = context.maxResponseBytes;
        outgoing.onProgress = dependencies.onProgress;
        Result<host::HttpResponse> answer = co_await dependencies.http(std::move(outgoing));
        if (!answer) {
            exchange.error = answer.error();
            co_return exchange;
        }
        exchange.response = std::move(answer).value();
        // A fault is a small envelope: large bodies and bodies without the word are not parsed,
        // which would cost several times the body in memory.
        const std::string& body = exchange.response->body;
        // The word may also occur in ordinary content; the parser then decides and finds no fault.
        if (body.size() <= kFaultParseLimit && body.find("Fault") != std::string::npos)
            exchange.fault = readSoapFault(body);
    } catch (const std::exception& failure) {
        // What was filled in before the exception, such as the sent request, stays in the exchange
        // next to the error.
        exchange.error = failure.what();
    }
    co_return exchange;
}

}  // namespace quillmar::soap
