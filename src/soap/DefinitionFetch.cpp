/*
 * Cleans up typed locations and supplies the functions that fetch them through the host bridge. A
 * fetcher is a small callable that starts a coroutine for each location: the plain one hands
 * everything to load_resource, the authenticated one sends http and https as its own GET request.
 * Both return the body text or an error.
 */
#include "DefinitionFetch.h"

#include "model/Messages.h"

#include <array>

namespace quillmar::soap {
namespace {

constexpr std::string_view kLowQuote = "\xE2\x80\x9E";   // „
constexpr std::string_view kHighQuote = "\xE2\x80\x9C";  // “

// The casts matter: where char is signed, UTF-8 bytes would be negative and be trimmed as well,
// damaging the low and high quotes.
std::string_view trimWhitespace(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

bool startsWithHttp(std::string_view url) {
    auto lowerStarts = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    return lowerStarts("http://") || lowerStarts("https://");
}

QCoro::Task<Result<std::string>> loadThroughBridge(model::HostBridge* bridge, std::string url) {
    co_return co_await bridge->load_resource(std::move(url));
}

QCoro::Task<Result<std::string>> fetchWithAuth(model::HostBridge* bridge, host::Auth auth, std::string url) {
    // Credentials apply only to HTTP requests; other locations are loaded without them.
    if (!startsWithHttp(url)) co_return co_await bridge->load_resource(std::move(url));
    host::HttpRequest request;
    // Copied, not moved, because the error message below still needs the address.
    request.url = url;
    request.method = "GET";
    request.timeoutMs = 120'000;
    request.auth = std::move(auth);
    Result<host::HttpResponse> response = co_await bridge->http_request(std::move(request));
    if (!response) co_return Error{response.error()};
    if (response->status >= 400) {
        // Trimming removes the space left by an empty status text: "404 " becomes "404".
        const std::string status =
            std::string(trimWhitespace(std::to_string(response->status) + " " + response->statusText));
        co_return Error{model::text("import.httpError", {{"url", url}, {"status", status}})};
    }
    co_return std::move(response->body);
}

}  // namespace

std::string stripPastedQuotes(std::string_view text) {
    auto stripFront = [&]() {
        for (std::string_view quote :
             {std::string_view("'"), std::string_view("\""), std::string_view("<"), kLowQuote, kHighQuote}) {
            if (text.substr(0, quote.size()) == quote) {
                text.remove_prefix(quote.size());
                return true;
            }
        }
        return false;
    };
    auto stripBack = [&]() {
        for (std::string_view quote : {std::string_view("'"), std::string_view("\""), std::string_view("<"),
                                       std::string_view(">"), kLowQuote, kHighQuote}) {
            if (text.size() >= quote.size() && text.substr(text.size() - quote.size()) == quote) {
                text.remove_suffix(quote.size());
                return true;
            }
        }
        return false;
    };
    while (stripFront()) {
    }
    while (stripBack()) {
    }
    return std::string(text);
}

std::string importLocation(std::string_view text) {
    // Trimming comes first, as outer white space would hide the quotes.
    return normalizeLocation(stripPastedQuotes(trimWhitespace(text)));
}

FetchFunction resourceFetcher(model::HostBridge& bridge) {
    // The fetcher keeps only a pointer, so the bridge must outlive it and any fetch still running.
    model::HostBridge* target = &bridge;
    return [target](std::string url) { return loadThroughBridge(target, std::move(url)); };
}

FetchFunction authenticatedFetcher(model::HostBridge& bridge, host::Auth auth) {
    model::HostBridge* target = &bridge;
    return [target, auth = std::move(auth)](std::string url) {
        // auth is copied for each call, so one fetcher can serve many locations.
        return fetchWithAuth(target, auth, std::move(url));
    };
}

}  // namespace quillmar::soap
