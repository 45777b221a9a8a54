/*
 * Assembles a request's address in a fixed order: template values go into the path, matrix pairs
 * are appended to it, the endpoint is put in front and the query closes it. Values are
 * percent-encoded on their way into the address but stay raw in the header list. The preview drops
 * some parameters and then runs the same builder, so it joins and encodes just as a send does. No
 * state is kept between calls.
 */
#include "RestBuild.h"

#include "model/TextHelpers.h"

namespace quillmar::rest {
namespace {

bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')': return true;
        default: return false;
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();  // the encoded value holds no braces, but never rescan it
    }
}

}  // namespace

bool methodHasBody(model::HttpMethod method, std::string_view body) {
    switch (method) {
        case model::HttpMethod::Post:
        case model::HttpMethod::Put:
        case model::HttpMethod::Patch: return true;
        case model::HttpMethod::Delete: return !model::trimmed(body).empty();
        case model::HttpMethod::Get:
        case model::HttpMethod::Head:
        case model::HttpMethod::Options: return false;
    }
    return false;
}

bool isActiveParam(const model::Param& param) { return !param.disabled && !model::trimmed(param.name).empty(); }

std::string encodeUriComponent(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char raw : text) {
        // A plain char may be signed, and a byte such as 0xC3 could then shift to a negative
        // index. As unsigned it gives 12 and 3, so é (0xC3 0xA9) becomes %C3%A9.
        const auto c = static_cast<unsigned char>(raw);
        if (isUnreserved(c)) {
            encoded += raw;
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

BuiltUrl buildRestUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params) {
    std::string fullPath(path);
    // Braces in a value are encoded as %7B and %7D, so a value inserted early cannot form a
    // placeholder for a later parameter.
    for (const model::Param& param : params) {
        if (param.style == model::ParamStyle::Template && isActiveParam(param)) {
            replaceAll(fullPath, "{" + param.name + "}", encodeUriComponent(param.value));
        }
    }
    for (const model::Param& param : params) {
        if (param.style == model::ParamStyle::Matrix && isActiveParam(param)) {
            fullPath += ';' + encodeUriComponent(param.name) + '=' + encodeUriComponent(param.value);
        }
    }

    BuiltUrl built;
    built.url = model::trimmed(endpoint);
    while (!built.url.empty() && built.url.back() == '/') built.url.pop_back();
    if (!fullPath.empty()) {
        // Endpoint host/api// with path pets gives host/api/pets; an empty path adds no slash at
        // all.
        if (fullPath.front() != '/') built.url += '/';
        built.url += fullPath;
    }

    std::string query;
    for (const model::Param& param : params) {
        if (param.style != model::ParamStyle::Query || !isActiveParam(param)) continue;
        if (!query.empty()) query += '&';
        query += encodeUriComponent(param.name) + '=' + encodeUriComponent(param.value);
    }
    if (!query.empty()) {
        // The endpoint or path may bring its own query: host/find?a=1 with b=2 becomes
        // host/find?a=1&b=2.
        built.url += built.url.find('?') == std::string::npos ? '?' : '&';
        built.url += query;
    }

    for (const model::Param& param : params) {
        if (param.style == model::ParamStyle::Header && isActiveParam(param)) {
            built.headers.emplace_back(param.name, param.value);
        }
    }
    return built;
}

std::string previewRestUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params) {
    std::vector<model::Param> shown;
    shown.reserve(params.size());
    for (const model::Param& param : params) {
        // Only template parameters are filtered here; an empty query parameter still shows as
        // name=.
        if (param.style == model::ParamStyle::Template && param.value.empty()) continue;
        shown.push_back(param);
    }
    const std::string base = model::trimmed(endpoint).empty() ? std::string("…") : std::string(endpoint);
    return buildRestUrl(base, path, shown).url;
}

}  // namespace quillmar::rest
