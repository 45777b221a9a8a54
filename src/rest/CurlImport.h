#pragma once

#include "CurlParse.h"
#include "host/Result.h"

#include <optional>
#include <string>

namespace quillmar::model {
class Workspace;
}

// Turning a pasted cURL command into a REST request of the project: what the new-REST-request
// dialog does once its text is a cURL command (isCurlCommand, then parseCurl for the summary and
// the errors, then addCurlRequest on submit).
namespace quillmar::rest {

// The dialog's one-line summary: "cURL detected: POST https://… · 2 headers · with body · Basic Auth"
// (the scheme's label instead of Basic Auth for --digest and --ntlm).
std::string curlSummary(const ParsedCurl& parsed);
// "Not imported: -F a=b, --range 0-9", or nothing when every option was taken over.
std::optional<std::string> curlIgnoredText(const ParsedCurl& parsed);

// Adds the request the parsed command describes: service, resource and method found or created for
// its address (Workspace::addRestFromUrl, with the parsed method when the model knows it, else GET),
// its headers (Content-Type becomes the media type when there is a body), body and credentials. The
// request is selected. Its id, or the error of addRestFromUrl (rest.needFullUrl).
Result<std::string> addCurlRequest(model::Workspace& workspace, const ParsedCurl& parsed,
                                   const std::optional<std::string>& nodeId = std::nullopt);

}  // namespace quillmar::rest
