/*
 * Resolves an address to text: the URL is parsed first, and its scheme decides whether the bytes
 * come from the local disk or from a GET request. Both branches end in decodeText, the file branch
 * without a charset label and the HTTP branch with the one from Content-Type. Every failure comes
 * back as an Error, so the awaiting caller has one result to look at.
 */
#include "ResourceCommand.h"

#include "BlockingWork.h"
#include "FileCommands.h"
#include "HttpStatusText.h"
#include "TextDecoding.h"

#include <curl/curl.h>

#include <memory>

namespace quillmar::host {
namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;  // percent-decoded
};

// Used for parsing alone, since libcurl rejects a raw space in a URL: "a b" becomes "a%20b". Other
// characters pass through unchanged.
std::string encodeSpaces(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

Result<UrlParts> parseUrl(const std::string& url) {
    // The deleter releases the handle on the early error returns as well.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    const CURLUcode rc =
        curl_url_set(handle.get(), CURLUPART_URL, encodeSpaces(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
    // A file URL naming another machine parses as a URL but is no local path.
    if (rc == CURLUE_BAD_FILE_URL) return Error{"Ungültiger Dateipfad: " + url};
    if (rc != CURLUE_OK) return Error{"Ungültige Adresse " + url + ": " + curl_url_strerror(rc)};
    UrlParts parts;
    // A part that is absent or cannot be decoded reads as empty text, so loadResource sees a bad
    // file path as an empty one.
    auto get = [&](CURLUPart part, unsigned flags) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(handle.get(), part, &value, flags) == CURLUE_OK && value) text = value;
        curl_free(value);
        return text;
    };
    parts.scheme = get(CURLUPART_SCHEME, 0);
    for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.host = get(CURLUPART_HOST, 0);
    parts.path = get(CURLUPART_PATH, CURLU_URLDECODE);
    return parts;
}

// The closure owns the path because the work may run after this function's parameter is gone.
QCoro::Task<Result<std::string>> readFileOnBlockingPool(std::string path) {
    return runBlocking([path = std::move(path)] { return readFileBytes(path); });
}

}  // namespace

QCoro::Task<Result<std::string>> loadResource(HttpClient& client, std::string url,
                                              std::chrono::milliseconds timeout) {
    const auto parts = parseUrl(url);
    if (!parts) co_return Error{parts.error()};

    if (parts->scheme == "file") {
        if ((!parts->host.empty() && parts->host != "localhost") || parts->path.empty() ||
            parts->path.front() != '/' || parts->path.find('\0') != std::string::npos) {
            co_return Error{"Ungültiger Dateipfad: " + url};
        }
        Result<std::string> bytes = co_await readFileOnBlockingPool(parts->path);
        if (!bytes) co_return Error{bytes.error()};
        co_return decodeText(*bytes, "");
    }

    OutgoingRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutMs = static_cast<std::uint64_t>(timeout.count());
    HttpClient::SendOperation sending = client.send(std::move(request));
    Result<ReceivedResponse> received = co_await sending;
    if (!received) co_return Error{received.error()};
    // Anything outside 200 to 299 is an error here, including a redirect status that reaches this
    // point.
    if (received->status < 200 || received->status > 299) {
        std::string text = url + " lieferte HTTP " + std::to_string(received->status);
        const auto phrase = statusText(received->status);
        if (!phrase.empty()) text += " " + std::string(phrase);
        co_return Error{std::move(text)};
    }
    std::string charset;
    for (const auto& [name, value] : received->headers) {
        if (name == "content-type") {
            // The first Content-Type header decides; without a usable charset the label stays
            // empty and decodeText falls back to UTF-8.
            charset = charsetFromContentType(value).value_or("");
            break;
        }
    }
    co_return decodeText(received->body, charset);
}

}  // namespace quillmar::host
