/*
 * Turns a request's endpoint, path and parameter list into the values the view displays, without
 * keeping state between calls. The address is built left to right: template values go into the
 * path, matrix parameters follow it, the endpoint goes in front and the query comes last. One
 * shared test decides which parameters count, both for the address and for the number of active
 * ones. The search for missing placeholders deliberately does not use that test.
 */
#include "ui/rest/RestUrlPreview.h"

#include "model/RestUrl.h"
#include "model/TextHelpers.h"
#include "rest/RestBuild.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace quillmar::ui::restview {
namespace {

bool isActive(const model::Param& param) {
    return !param.disabled && !model::trimmed(param.name).empty();
}

// encodeURIComponent: everything but letters, digits and - _ . ! ~ * ' ( ) as UTF-8 percent codes.
std::string encoded(std::string_view text) {
    // Qt already leaves letters, digits and - . _ ~ alone, so only the other five characters are
    // listed; "a b/c" becomes "a%20b%2Fc".
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.toPercentEncoding("!*'()").toStdString();
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    // The search resumes behind the inserted text; otherwise replacing "a" with "aa" would never
    // end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

std::string previewUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params) {
    std::string fullPath(path);
    for (const model::Param& param : params) {
        if (!isActive(param) || param.style != model::ParamStyle::Template || param.value.empty()) continue;
        // Encoding turns braces into %7B and %7D, so a value that looks like a placeholder is not
        // filled in by a later parameter.
        replaceAll(fullPath, "{" + param.name + "}", encoded(param.value));
    }
    for (const model::Param& param : params) {
        if (!isActive(param) || param.style != model::ParamStyle::Matrix) continue;
        fullPath += ";" + encoded(param.name) + "=" + encoded(param.value);
    }
    std::string url = model::trimmed(endpoint);
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Tests the endpoint rather than url, which is also empty for an endpoint of "/" alone.
    if (model::trimmed(endpoint).empty()) url = "…";
    if (!fullPath.empty()) url += (fullPath.front() == '/' ? "" : "/") + fullPath;
    std::string query;
    for (const model::Param& param : params) {
        if (!isActive(param) || param.style != model::ParamStyle::Query) continue;
        if (!query.empty()) query += '&';
        query += encoded(param.name) + "=" + encoded(param.value);
    }
    // An endpoint or path that already has a "?" is continued with "&": "/pets?a=1" plus b=2 gives
    // "/pets?a=1&b=2".
    if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    return url;
}

bool methodHasBody(model::HttpMethod method, std::string_view body) {
    switch (method) {
        case model::HttpMethod::Post:
        case model::HttpMethod::Put:
        case model::HttpMethod::Patch: return true;
        case model::HttpMethod::Delete: return !model::trimmed(body).empty();
        default: return false;
    }
}

int activeParams(const std::vector<model::Param>& params) {
    return static_cast<int>(std::count_if(params.begin(), params.end(), isActive));
}

std::vector<std::string> missingPathParams(std::string_view path, const std::vector<model::Param>& params,
                                           bool anyStyle) {
    std::vector<std::string> missing;
    for (const std::string& name : model::pathPlaceholders(path)) {
        // A disabled parameter or one with an empty value still names its placeholder; names are
        // compared exactly, without trimming.
        const bool named = std::any_of(params.begin(), params.end(), [&](const model::Param& param) {
            return param.name == name && (anyStyle || param.style == model::ParamStyle::Template);
        });
        if (!named && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
    }
    return missing;
}

const std::vector<std::string>& mediaTypeSuggestions() {
    static const std::vector<std::string> suggestions(rest::mediaTypeSuggestions.begin(),
                                                       rest::mediaTypeSuggestions.end());
    return suggestions;
}

}  // namespace quillmar::ui::restview
