#pragma once

#include "Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::host {

// The parameters of a Digest challenge (RFC 7616).
struct DigestChallenge {
    std::string realm;
    std::string domain;
    std::string nonce;
    std::optional<std::string> opaque;
    bool stale = false;
    std::string algorithm = "MD5";
    std::vector<std::string> qop;  // offered quality-of-protection values
    std::string charset;
    bool userhash = false;
};

// Parses a WWW-Authenticate value that starts with "Digest"; the failure text is the parser's.
Result<DigestChallenge> parseDigestChallenge(std::string_view value);

struct DigestInput {
    std::string username;
    std::string password;
    std::string method;  // as sent, upper case
    std::string uri;     // the request target: path, then ?query when there is one
    std::string body;    // for qop auth-int; empty when there is no body
    std::string cnonce;  // the client nonce, fresh per request
};

// The Authorization value answering the challenge, nonce count 00000001. Fails for an algorithm
// this client does not compute.
Result<std::string> digestAuthorization(const DigestChallenge& challenge, const DigestInput& input);

// A fresh client nonce: 16 random bytes as hex.
std::string newClientNonce();

}  // namespace quillmar::host
