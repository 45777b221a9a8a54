#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::host {

// Ordered [name, value] pairs; duplicates are kept.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Auth {
    std::string kind;  // basic, bearer, digest, ntlm; anything else means none
    std::string username;
    std::string password;
    std::string domain;
    std::string workstation;
    std::string token;
};

struct HttpRequest {
    std::string url;
    std::string method;
    HeaderList headers;
    std::optional<std::string> body;
    std::optional<std::uint64_t> timeoutMs;  // absent or 0: no limit
    std::optional<Auth> auth;
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::string statusText;
    HeaderList headers;  // names in lower case, grouped by first occurrence
    std::string body;
    std::uint64_t timeMs = 0;
    std::uint64_t size = 0;
    std::optional<std::string> bodyBase64;  // only for binary bodies, at most the first 2 MiB
};

struct SystemInfo {
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> env;
};

struct MockResponse {
    std::uint16_t status = 0;
    HeaderList headers;
    std::string body;
};

}  // namespace quillmar::host
