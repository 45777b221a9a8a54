#pragma once

#include "host/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The HTTP request a cURL command line describes.
namespace quillmar::rest {

struct CurlBasicAuth {
    std::string username;
    std::string password;
    friend bool operator==(const CurlBasicAuth&, const CurlBasicAuth&) = default;
};

// How curl sends the -u credentials: Basic unless --digest or --ntlm is given.
enum class CurlAuthType { Basic, Digest, Ntlm };

struct ParsedCurl {
    std::string method;  // upper case; may be a method the project model does not know
    std::string url;     // with http:// in front when it had no http(s) scheme
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // the data parts joined by &
    // The -u credentials. A Content-Type header with an empty value means "send none" (curl's -H
    // 'Content-Type:').
    std::optional<CurlBasicAuth> basicAuth;
    CurlAuthType authType = CurlAuthType::Basic;
    // Options that were understood but not taken over, each as option, blank, value.
    std::vector<std::string> ignored;
};

// Reads a cURL command line. Fails with curl.unclosed, curl.notCurl or curl.noUrl (texts in the UI
// language). Every option of real curl is known: those that take a value consume it, so a value is
// never taken for the address; the ones not taken over are listed in ignored, as are options curl
// does not know. Linear in the length of the text.
Result<ParsedCurl> parseCurl(std::string_view text);

// "basic", "digest" or "ntlm".
std::string_view curlAuthTypeName(CurlAuthType type);

}  // namespace quillmar::rest
