#pragma once

#include "model/ProjectRecords.h"

#include <string>
#include <string_view>
#include <vector>

// What the REST request view shows of a request's address and body before it is sent.
namespace quillmar::ui::restview {

// The address the request goes to, unexpanded: the endpoint ("…" when blank), the path with the
// template parameters filled in (those with an empty value are left out, so that unfilled
// placeholders stay visible as {name}), the matrix parameters and the query. Values are
// URI-component encoded; disabled parameters and those without a name do not count.
std::string previewUrl(std::string_view endpoint, std::string_view path, const std::vector<model::Param>& params);

// Whether a request of that method sends its body: POST, PUT and PATCH always, DELETE when the body
// is not blank, GET, HEAD and OPTIONS never.
bool methodHasBody(model::HttpMethod method, std::string_view body);

// Parameters that are sent: not switched off, with a name that is not blank.
int activeParams(const std::vector<model::Param>& params);

// The path's placeholders that no parameter of the list names (any style when anyStyle, else only
// template parameters count), each once, in path order.
std::vector<std::string> missingPathParams(std::string_view path, const std::vector<model::Param>& params,
                                           bool anyStyle);

// The suggestions of the media type field, in the order shown.
const std::vector<std::string>& mediaTypeSuggestions();

}  // namespace quillmar::ui::restview
