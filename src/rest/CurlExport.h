#pragma once

#include "host/HostRecords.h"
#include "model/Exchange.h"

#include <optional>
#include <string>

// The request that was sent, written as a cURL command line.
namespace quillmar::rest {

// A command that real curl (pasted into bash or zsh) sends as the same request, and that parseCurl
// reads back as the same method, address, headers and body. Without credentials, an auth
// description of the sent record becomes a comment line (curl.authHint); with them, curl's own
// options (-u with --digest or --ntlm; Bearer as an Authorization header) carry them.
std::string toCurl(const model::SentRequest& sent, const std::optional<host::Auth>& credentials = std::nullopt);

// One word as the shell reads it back: bare, in single quotes, or as $'…' when it holds control
// characters other than line feed and tab (which a paste would not keep).
std::string quoteCurlWord(const std::string& word);

}  // namespace quillmar::rest
