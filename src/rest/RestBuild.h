#pragma once

#include "model/ProjectRecords.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Turning a REST request's parameters into an address and headers. Pure functions; the send
// pipeline (RestSend.h) and the request editor's preview use the same ones.
namespace quillmar::rest {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct BuiltUrl {
    std::string url;
    HeaderPairs headers;  // the header parameters, unencoded, in parameter order
};

// Whether a request of this method carries its body: always for POST, PUT and PATCH; for DELETE
// only when the body is not blank; never for GET, HEAD and OPTIONS.
bool methodHasBody(model::HttpMethod method, std::string_view body);

// A parameter that takes part in sending: not disabled and with a non-blank name.
bool isActiveParam(const model::Param& param);

// Percent-encodes the UTF-8 bytes of every character except letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view text);

// The address and header list of a request: template parameters replace every {name} (the name
// exactly as stored) with their encoded value, matrix parameters append ;name=value to the path,
// the path joins the trimmed endpoint (trailing slashes dropped) with a single slash, and query
// parameters follow after ? (or & when the address already holds a ?). Inactive parameters are
// left out.
BuiltUrl buildRestUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params);

// The address the request editor shows under its URL line: the unexpanded endpoint ("…" when
// blank), with template parameters whose value is empty left out so that {name} stays visible.
std::string previewRestUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params);

// The media types offered for request and mock response bodies, in the order they are offered.
// clang-format off
inline constexpr std::array<std::string_view, 19> mediaTypeSuggestions = {
    "application/json", "application/xml", "text/xml;charset=UTF-8", "application/soap+xml;charset=UTF-8",
    "text/plain;charset=UTF-8", "text/html;charset=UTF-8", "text/csv", "application/x-www-form-urlencoded",
    "multipart/form-data", "application/graphql", "application/hal+json", "application/problem+json",
    "application/ld+json", "application/merge-patch+json", "application/json-patch+json",
    "application/octet-stream", "application/pdf", "application/javascript", "application/yaml"};
// clang-format on

}  // namespace quillmar::rest
