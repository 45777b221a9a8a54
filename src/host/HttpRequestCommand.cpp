/*
 * Turns an HttpRequest into one HttpResponse record: it checks the method, loads TLS files, sends
 * through the client and shapes the received bytes. executeHttpRequest drives these steps in order
 * and ends with an Error at the first one that fails. Basic and bearer credentials travel with the
 * first request, Digest needs a 401 and a second request, and NTLM runs a separate handshake.
 * Loading TLS files and decoding large bodies happen on the blocking pool, so they don't hold up
 * the calling thread.
 */
#include "HttpRequestCommand.h"

#include "Base64.h"
#include "BlockingWork.h"
#include "DigestAuth.h"
#include "HttpStatusText.h"
#include "NtlmHandshake.h"
#include "TextDecoding.h"

#include <curl/curl.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace quillmar::host {
namespace {

// lowerName must already be in lower case, as only the header's side is folded. The size check has
// to come first, because std::equal gets no end for lowerName.
bool hasHeaderNamed(const HeaderList& headers, std::string_view lowerName) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.size() == lowerName.size() &&
               std::equal(header.first.begin(), header.first.end(), lowerName.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    });
}

// Counts raw bytes before encoding. Base64 turns 3 bytes into 4 characters, so 2,097,152 bytes
// grow to roughly 2.8 million characters.
constexpr std::size_t kBase64Limit = 2 * 1024 * 1024;
// Larger bodies are decoded on the blocking pool rather than on the caller's thread.
constexpr std::size_t kInlineDecodeLimit = 256 * 1024;

bool isTokenChar(char c) {
    constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           specials.find(c) != std::string_view::npos;
}

// Pure ASCII text skips ICU. Other text is converted with the root locale, so the result doesn't
// depend on the language of the system.
std::string unicodeUpper(const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out = text;
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// The comparison is exact, so a name is found only in lower case. The first of several matches
// wins, and no match gives an empty string.
std::string contentTypeOf(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (name == "content-type") return value;
    }
    return {};
}

// Covers just the kinds whose value is known before the server has answered. Digest and NTLM fall
// through to nullopt here and are handled in executeHttpRequest.
std::optional<std::string> authorizationFor(const std::optional<Auth>& auth) {
    if (!auth) return std::nullopt;
    if (auth->kind == "basic") return "Basic " + toBase64(auth->username + ":" + auth->password);
    if (auth->kind == "bearer") return "Bearer " + auth->token;
    return std::nullopt;
}

// Takes the response by reference so that the move happens here, outside the coroutine frame.
// Not inlined: inside the coroutine GCC 12 reports a false array-bounds error for the move.
[[gnu::noinline]] QCoro::Task<HttpResponse> buildOnBlockingPool(ReceivedResponse& received, std::chrono::nanoseconds elapsed) {
    return runBlocking([received = std::move(received), elapsed]() mutable {
        return buildHttpResponse(std::move(received), elapsed);
    });
}

[[gnu::noinline]] QCoro::Task<Result<LoadedTls>> loadTlsOnBlockingPool(TlsSettings settings, std::string systemCaFile) {
    return runBlocking([settings = std::move(settings), systemCaFile = std::move(systemCaFile)] {
        return loadTlsFiles(settings, systemCaFile);
    });
}

// The request target as Digest hashes it: the path, then "?" and the query, both encoded.
Result<std::string> digestUri(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) return Error{std::string("Ungültige Adresse: ") + curl_url_strerror(rc)};
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        // curl allocates the part, so it is copied into text and then released with curl_free,
        // which accepts the null pointer left behind by an absent query.
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value) text = value;
        curl_free(value);
        return text;
    };
    std::string uri = part(CURLUPART_PATH);
    if (uri.empty()) uri = "/";
    const std::string query = part(CURLUPART_QUERY);
    // The "?" is not part of what curl returns and is put back here: path "/a" with query "b=1"
    // gives "/a?b=1".
    if (!query.empty()) uri += "?" + query;
    return uri;
}

// The Authorization value for a 401 that offers Digest; nothing when it offers no Digest challenge
// (the 401 is then the answer).
Result<std::optional<std::string>> digestAnswer(const ReceivedResponse& challengeAnswer,
                                                const OutgoingRequest& request, const Auth& auth) {
    std::optional<std::string> challengeText;
    for (const auto& [name, value] : challengeAnswer.headers) {
        if (name != "www-authenticate") continue;
        const bool visibleAscii = std::all_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u == '\t' || (u >= 0x20 && u < 0x7F);
        });
        // Six is the length of "digest", so a shorter value can't name the scheme.
        if (!visibleAscii || value.size() < 6) continue;
        std::string head = value.substr(0, 6);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == "digest") {
            // The first Digest challenge in header order is used, and later ones are not looked
            // at.
            challengeText = value;
            break;
        }
    }
    if (!challengeText) return std::optional<std::string>();
    Result<std::string> uri = digestUri(request.url);
    if (!uri) return Error{uri.error()};
    Result<DigestChallenge> challenge = parseDigestChallenge(*challengeText);
    if (!challenge) return Error{"Digest-Challenge nicht lesbar: " + challenge.error()};
    // Digest hashes the method and the target, so both must be the ones the second request really
    // sends. That is why the method comes from the prepared request, where it is already
    // upper-cased.
    DigestInput input{auth.username,   auth.password, request.method, *uri, request.body.value_or(""),
                      newClientNonce()};
    Result<std::string> authorization = digestAuthorization(*challenge, input);
    if (!authorization) return Error{"Digest-Anmeldung fehlgeschlagen: " + authorization.error()};
    return std::optional<std::string>(std::move(authorization).value());
}

}  // namespace

std::optional<std::string> normaliseMethod(const std::string& method) {
    // The token check runs on the upper-cased text: "get" passes as "GET" and "ß" passes as "SS",
    // while "é" becomes "É" and is refused.
    std::string upper = unicodeUpper(method);
    if (upper.empty() || !std::all_of(upper.begin(), upper.end(), isTokenChar)) return std::nullopt;
    return upper;
}

HttpResponse buildHttpResponse(ReceivedResponse&& received, std::chrono::nanoseconds elapsed) {
    HttpResponse response;
    response.status = static_cast<std::uint16_t>(received.status);
    response.statusText = std::string(statusText(received.status));
    response.timeMs =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    response.size = received.body.size();
    const std::string& bytes = received.body;
    // Must be read before the headers are moved into the response at the end.
    const auto charset = charsetFromContentType(contentTypeOf(received.headers));
    // A NUL byte is valid UTF-8 but still marks the body as binary.
    const bool binary = bytes.find('\0') != std::string::npos || !isValidUtf8(bytes);
    if (binary && !bytes.empty()) {
        // Long bodies are cut here while response.size keeps the full length: 3 MiB reports
        // 3,145,728 bytes but encodes the first 2,097,152. The decoded text is filled in as well,
        // so a binary body has both forms.
        response.bodyBase64 =
            toBase64(std::string_view(bytes).substr(0, std::min(bytes.size(), kBase64Limit)));
    }
    // Last, as it may take the bytes over: a large UTF-8 body is then never held twice.
    response.body = decodeOwnedText(std::move(received.body), charset.value_or(""));
    // received belongs to the caller, so whatever decoding left in its body would otherwise live
    // on there.
    received.body = std::string();
    response.headers = std::move(received.headers);
    return response;
}

// The coroutine holds client by reference, so the client must outlive the returned task. The
// request is taken by value and its parts are moved out step by step.
QCoro::Task<Result<HttpResponse>> executeHttpRequest(HttpClient& client, HttpRequest request) {
    auto method = normaliseMethod(request.method);
    if (!method) co_return Error{"Ungültige HTTP-Methode: " + request.method};

    std::optional<LoadedTls> tls;
    if (request.tls && !isEmptyTls(*request.tls)) {
        Result<LoadedTls> loaded = co_await loadTlsOnBlockingPool(std::move(*request.tls), client.options().caFile);
        if (!loaded) co_return Error{loaded.error()};
        tls = std::move(*loaded);
    }

    // The clock starts after the TLS files are loaded, so reading them doesn't count towards
    // timeMs.
    const auto started = std::chrono::steady_clock::now();
    OutgoingRequest outgoing;
    outgoing.tls = std::move(tls);
    outgoing.maxBodyBytes = request.maxResponseBytes.value_or(kDefaultMaxResponseBytes);
    outgoing.progress = std::move(request.onProgress);
    outgoing.method = std::move(*method);
    outgoing.url = std::move(request.url);
    outgoing.headers = std::move(request.headers);
    outgoing.body = std::move(request.body);
    outgoing.timeoutMs = request.timeoutMs.value_or(0);
    outgoing.authorization = authorizationFor(request.auth);
    const bool digest = request.auth && request.auth->kind == "digest";
    const bool ntlm = request.auth && request.auth->kind == "ntlm";
    // Digest answers the challenge of a first exchange without credentials.
    std::optional<OutgoingRequest> answer;
    if (digest) {
        // The copy must be taken before the Expect header is added and before outgoing is moved
        // away. The second request then has the full body and no added Expect header.
        answer = outgoing;
        // The server can refuse the unauthenticated exchange before the body is on the wire; a
        // server that says "100 Continue" instead gets the body, which is right then.
        if (outgoing.body && !outgoing.body->empty() && !hasHeaderNamed(outgoing.headers, "expect")) {
            outgoing.headers.emplace_back("Expect", "100-continue");
        }
    }

    // Only a placeholder, as both branches below assign the real result.
    Result<ReceivedResponse> received = Error{std::string()};
    if (ntlm) {
        // NTLM sends all three messages through a client of its own (NtlmHandshake.h).
        QCoro::Task<Result<ReceivedResponse>> handshake =
            runNtlmHandshake(client.options(), std::move(outgoing), *request.auth);
        received = co_await handshake;
    } else {
        HttpClient::SendOperation sending = client.send(std::move(outgoing));
        received = co_await sending;
    }
    if (received && digest && received->status == 401) {
        Result<std::optional<std::string>> authorization = digestAnswer(*received, *answer, *request.auth);
        if (!authorization) co_return Error{authorization.error()};
        // Without a Digest challenge the first 401 stays the result. Otherwise the second answer
        // replaces it, and another 401 is returned as it is because there is no third attempt.
        if (*authorization) {
            answer->authorization = std::move(**authorization);
            HttpClient::SendOperation second = client.send(std::move(*answer));
            received = co_await second;
        }
    }
    // Spans both Digest exchanges or the whole NTLM handshake, not just the last answer.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!received) co_return Error{received.error()};

    // A body of exactly 262,144 bytes is still handled here; one byte more sends it to the pool.
    if (received->body.size() <= kInlineDecodeLimit) {
        co_return buildHttpResponse(std::move(*received), elapsed);
    }
    co_return co_await buildOnBlockingPool(*received, elapsed);
}

}  // namespace quillmar::host
