/*
 * Answers an HTTP Digest challenge. parseDigestChallenge turns the header value into a
 * DigestChallenge, and digestAuthorization hashes that together with a DigestInput into the
 * Authorization value. newClientNonce makes the text for the input's cnonce, which has to be
 * filled in before the answer is computed. No state is kept between calls: the same challenge and
 * input give the same header.
 */
#include "DigestAuth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quillmar::host {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The characters HTTP allows in a token, used for parameter names and unquoted values. '=' and ','
// are not among them, so a scan stops at the separators.
bool isTokenChar(char c) {
    constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return std::isalnum(static_cast<unsigned char>(c)) || specials.find(c) != std::string_view::npos;
}

void skipSpaces(std::string_view text, std::size_t& i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// Writes two lower-case digits per byte, high half first: 0xAF becomes "af". The case matters,
// because ha1 and ha2 are hashed again as text.
std::string hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

// A "-sess" ending is cut before the comparison, as it changes how ha1 is built and not the hash
// function: "MD5-sess" becomes "md5". Case is ignored, and an unknown name gives nullptr.
const EVP_MD* digestFor(const std::string& algorithm) {
    const std::string base = lower(algorithm.size() > 5 && lower(algorithm).ends_with("-sess")
                                       ? algorithm.substr(0, algorithm.size() - 5)
                                       : algorithm);
    if (base == "md5") return EVP_md5();
    if (base == "sha-256") return EVP_sha256();
    if (base == "sha-512-256") return EVP_sha512_256();
    return nullptr;
}

std::string hash(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
    return hex(out, length);
}

// Puts a backslash before quotes and backslashes, which the parser's quoted branch takes away
// again. The hashes are computed over the unescaped values.
std::string quotedString(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Reads name=value pairs from left to right with the one index i and stops at the first malformed
// pair. Names are compared in lower case, and unknown ones are read but not stored. A repeated
// parameter overwrites the earlier value, except qop, whose options add up.
Result<DigestChallenge> parseDigestChallenge(std::string_view value) {
    std::size_t i = 0;
    skipSpaces(value, i);
    if (lower(value.substr(i, 6)) != "digest") return Error{"the challenge does not start with Digest"};
    i += 6;
    DigestChallenge challenge;
    bool haveNonce = false;
    while (i < value.size()) {
        skipSpaces(value, i);
        while (i < value.size() && (value[i] == ',' || value[i] == ' ' || value[i] == '\t')) ++i;
        if (i >= value.size()) break;
        const std::size_t nameStart = i;
        while (i < value.size() && isTokenChar(value[i])) ++i;
        if (i == nameStart) return Error{"unexpected character at position " + std::to_string(i)};
        const std::string name = lower(value.substr(nameStart, i - nameStart));
        skipSpaces(value, i);
        if (i >= value.size() || value[i] != '=') return Error{"parameter " + name + " has no value"};
        ++i;
        skipSpaces(value, i);
        std::string parameter;
        if (i < value.size() && value[i] == '"') {
            ++i;
            bool closed = false;
            while (i < value.size()) {
                const char c = value[i++];
                // A backslash takes the next character as it is, so an escaped quote does not
                // close the string. As the very last character it is kept as text, and the missing
                // quote is reported below.
                if (c == '\\' && i < value.size()) {
                    parameter += value[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    parameter += c;
                }
            }
            if (!closed) return Error{"unterminated quoted value of " + name};
        } else {
            const std::size_t start = i;
            while (i < value.size() && isTokenChar(value[i])) ++i;
            parameter = std::string(value.substr(start, i - start));
        }
        if (name == "realm") {
            challenge.realm = parameter;
        } else if (name == "domain") {
            challenge.domain = parameter;
        } else if (name == "nonce") {
            challenge.nonce = parameter;
            haveNonce = true;
        } else if (name == "opaque") {
            challenge.opaque = parameter;
        } else if (name == "stale") {
            challenge.stale = lower(parameter) == "true";
        } else if (name == "algorithm") {
            challenge.algorithm = parameter;
        } else if (name == "qop") {
            // qop is a list inside one value: "auth, auth-int" gives "auth" from 0 to 4, then "
            // auth-int" from 5 to 14, which is trimmed. from then becomes 15, past the size, and
            // the loop ends. Empty options are dropped.
            std::size_t from = 0;
            while (from <= parameter.size()) {
                std::size_t to = parameter.find(',', from);
                if (to == std::string::npos) to = parameter.size();
                std::string option(parameter.substr(from, to - from));
                option.erase(0, option.find_first_not_of(" \t"));
                option.erase(option.find_last_not_of(" \t") + 1);
                if (!option.empty()) challenge.qop.push_back(lower(option));
                from = to + 1;
            }
        } else if (name == "charset") {
            challenge.charset = parameter;
        } else if (name == "userhash") {
            challenge.userhash = lower(parameter) == "true";
        }
        skipSpaces(value, i);
        if (i < value.size() && value[i] != ',') return Error{"expected a comma after " + name};
    }
    // An empty nonce is accepted, a missing one is not, which is why a flag is kept instead of
    // testing the string.
    if (!haveNonce) return Error{"the challenge has no nonce"};
    return challenge;
}

Result<std::string> digestAuthorization(const DigestChallenge& challenge, const DigestInput& input) {
    const EVP_MD* md = digestFor(challenge.algorithm);
    if (!md) return Error{"unsupported algorithm " + challenge.algorithm};
    const bool session = lower(challenge.algorithm).ends_with("-sess");

    std::string qop;
    // auth wins when both are offered, as it does not need the body. An empty list leaves qop
    // empty and selects the shorter response form below, without nc and cnonce.
    if (std::find(challenge.qop.begin(), challenge.qop.end(), "auth") != challenge.qop.end()) {
        qop = "auth";
    } else if (std::find(challenge.qop.begin(), challenge.qop.end(), "auth-int") != challenge.qop.end()) {
        qop = "auth-int";
    } else if (!challenge.qop.empty()) {
        return Error{"unsupported qop " + challenge.qop.front()};
    }
    const std::string nc = "00000001";

    std::string ha1 = hash(md, input.username + ":" + challenge.realm + ":" + input.password);
    if (session) ha1 = hash(md, ha1 + ":" + challenge.nonce + ":" + input.cnonce);
    const std::string a2 = qop == "auth-int" ? input.method + ":" + input.uri + ":" + hash(md, input.body)
                                             : input.method + ":" + input.uri;
    const std::string ha2 = hash(md, a2);
    // The nc, cnonce and qop hashed here must be the same texts that the header carries below, or
    // the server arrives at another value.
    const std::string response =
        qop.empty()
            ? hash(md, ha1 + ":" + challenge.nonce + ":" + ha2)
            : hash(md, ha1 + ":" + challenge.nonce + ":" + nc + ":" + input.cnonce + ":" + qop + ":" + ha2);

    // userhash changes just the name that is sent; ha1 above is still built from the plain user
    // name.
    const std::string user =
        challenge.userhash ? hash(md, input.username + ":" + challenge.realm) : input.username;
    std::string header = "Digest username=" + quotedString(user) + ", realm=" + quotedString(challenge.realm) +
                         ", nonce=" + quotedString(challenge.nonce) + ", uri=" + quotedString(input.uri) +
                         ", algorithm=" + challenge.algorithm + ", response=" + quotedString(response);
    if (!qop.empty()) header += ", qop=" + qop + ", nc=" + nc + ", cnonce=" + quotedString(input.cnonce);
    // An opaque value that was present but empty is sent back as well; the optional tells it from
    // an absent one.
    if (challenge.opaque) header += ", opaque=" + quotedString(*challenge.opaque);
    if (challenge.userhash) header += ", userhash=true";
    return header;
}

std::string newClientNonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
    }
    return hex(bytes, sizeof bytes);
}

}  // namespace quillmar::host
