/*
 * Carries a parsed cURL command over into the project's own request model and words the texts that
 * describe it. curlSummary and curlIgnoredText only read the ParsedCurl, while addCurlRequest
 * changes the workspace: it creates the node from the address, fills in the request through edit,
 * then selects it. Both later steps need the id from the first, so an address that is refused ends
 * the work there.
 */
#include "CurlImport.h"

#include "model/Messages.h"
#include "model/ProjectRecords.h"
#include "model/Workspace.h"

namespace quillmar::rest {
namespace {

bool isContentType(const std::string& name) {
    static constexpr std::string_view wanted = "content-type";
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

// Drops parameters and outer blanks: "application/json; charset=utf-8" gives "application/json".
// Without a semicolon find returns npos and substr keeps the whole text.
std::string mediaTypeOf(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    std::size_t begin = 0;
    while (begin < type.size() && (type[begin] == ' ' || type[begin] == '\t')) ++begin;
    return type.substr(begin);
}

model::AuthType authTypeOf(CurlAuthType type) {
    switch (type) {
    case CurlAuthType::Digest: return model::AuthType::Digest;
    case CurlAuthType::Ntlm: return model::AuthType::Ntlm;
    case CurlAuthType::Basic: break;
    }
    return model::AuthType::Basic;
}

}  // namespace

std::string curlSummary(const ParsedCurl& parsed) {
    std::string summary = model::text("curl.detected", {{"method", parsed.method}, {"url", parsed.url}});
    // The count includes headers the parser adds by itself: curl -d a=1 host shows one header, the
    // form content type.
    if (!parsed.headers.empty()) {
        summary += " · " + model::text("curl.headers", {{"n", std::to_string(parsed.headers.size())}});
    }
    if (!parsed.body.empty()) summary += " · " + model::text("curl.body");
    // Depends on the credentials and not on authType, so --digest without -u adds nothing to the
    // summary.
    if (parsed.basicAuth) {
        summary += " · ";
        summary += parsed.authType == CurlAuthType::Basic
                       ? std::string("Basic Auth")
                       : model::text(std::string("auth.type.") + std::string(curlAuthTypeName(parsed.authType)));
    }
    return summary;
}

std::optional<std::string> curlIgnoredText(const ParsedCurl& parsed) {
    if (parsed.ignored.empty()) return std::nullopt;
    std::string options;
    for (const std::string& option : parsed.ignored) options += (options.empty() ? "" : ", ") + option;
    return model::text("curl.ignored", {{"options", options}});
}

Result<std::string> addCurlRequest(model::Workspace& workspace, const ParsedCurl& parsed,
                                   const std::optional<std::string>& nodeId) {
    const model::HttpMethod method = model::parseHttpMethod(parsed.method).value_or(model::HttpMethod::Get);
    Result<std::string> added = workspace.addRestFromUrl(parsed.url, method, nodeId);
    if (!added) return added;
    workspace.edit(*added, [&](const model::EditableNode& node) {
        // Dereferenced unchecked: the id must belong to a REST request, as the one addRestFromUrl
        // has just returned is expected to.
        model::RestRequest& request = *node.restRequest;
        const bool hasBody = !parsed.body.empty();
        for (const auto& [name, value] : parsed.headers) {
            if (isContentType(name)) {
                if (hasBody) {
                    // With several Content-Type headers the last one wins. An empty value, as from
                    // -H Content-Type:, sets an empty media type. Either way the header itself is
                    // not added to the list, so the type is held in one place.
                    request.mediaType = mediaTypeOf(value);
                    continue;
                }
                if (value.empty()) continue;  // "send no content type" needs no header without a body
            }
            request.headers.push_back(model::Header{name, value, true});
        }
        if (hasBody) request.body = parsed.body;
        if (parsed.basicAuth) {
            model::AuthSettings auth;
            auth.type = authTypeOf(parsed.authType);
            auth.username = parsed.basicAuth->username;
            auth.password = parsed.basicAuth->password;
            request.auth = std::move(auth);
        }
    });
    workspace.select(*added);
    return added;
}

}  // namespace quillmar::rest
