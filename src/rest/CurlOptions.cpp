/*
 * Answers two questions for the command parser: whether a long option takes a value, and which
 * long name a one-letter option stands for. Two sorted tables of names decide the first by binary
 * search, and a small table of letters the second. The parser turns a letter into its long name
 * and then asks for the kind of that name, so both spellings meet in the same tables. A wrong kind
 * shifts the reading of the words that follow: a value option taken for a flag leaves its value to
 * be read as the address.
 */
#include "CurlOptions.h"

#include <algorithm>
#include <array>

namespace quillmar::rest {
namespace {

// Sorted: looked up by binary search.
constexpr std::array kValueOptions = std::to_array<std::string_view>({
    "abstract-unix-socket", "alt-svc", "aws-sigv4", "cacert", "capath", "cert", "cert-type", "ciphers",
    "config", "connect-timeout", "connect-to", "continue-at", "cookie", "cookie-jar", "create-file-mode",
    "crlfile", "curves", "data", "data-ascii", "data-binary", "data-raw", "data-urlencode", "delegation",
    "dns-interface", "dns-ipv4-addr", "dns-ipv6-addr", "dns-servers", "doh-url", "dump-header", "ech",
    "egd-file", "engine", "etag-compare", "etag-save", "expect100-timeout", "form", "form-string",
    "ftp-account", "ftp-alternative-to-user", "ftp-method", "ftp-port", "ftp-ssl-ccc-mode",
    "happy-eyeballs-timeout-ms", "haproxy-clientip", "header", "hostpubmd5", "hostpubsha256", "hsts",
    "interface", "ip-tos", "ipfs-gateway", "json", "keepalive-cnt", "keepalive-time", "key", "key-type",
    "knownhosts", "krb", "libcurl", "limit-rate", "local-port", "login-options", "mail-auth", "mail-from",
    "mail-rcpt", "max-filesize", "max-redirs", "max-time", "netrc-file", "noproxy", "oauth2-bearer",
    "output", "output-dir", "parallel-max", "pass", "pinnedpubkey", "preproxy", "proto", "proto-default", "proto-redir",
    "proxy", "proxy-cacert", "proxy-capath", "proxy-cert", "proxy-cert-type", "proxy-ciphers",
    "proxy-crlfile", "proxy-header", "proxy-key", "proxy-key-type", "proxy-pass", "proxy-pinnedpubkey",
    "proxy-service-name", "proxy-tls13-ciphers", "proxy-tlsauthtype", "proxy-tlspassword",
    "proxy-tlsuser", "proxy-user", "proxy1.0", "pubkey", "quote", "random-file", "range", "rate", "referer",
    "request", "request-target", "resolve", "retry", "retry-delay", "retry-max-time", "sasl-authzid",
    "service-name", "sigalgs", "socks4", "socks4a", "socks5", "socks5-gssapi-service", "socks5-hostname",
    "speed-limit", "speed-time", "ssl-sessions", "stderr", "telnet-option", "tftp-blksize", "time-cond",
    "tls-max", "tls13-ciphers", "tlsauthtype", "tlspassword", "tlsuser", "trace", "trace-ascii",
    "trace-config", "unix-socket", "upload-file", "upload-flags", "url", "url-query", "user", "user-agent",
    "variable", "vlan-priority", "write-out",
});

// Options usually written in their negative form are stored that way, such as no-buffer and
// no-keepalive, so they are found before longOptionKind tries to strip a prefix. This table must
// stay sorted as well.
constexpr std::array kFlagOptions = std::to_array<std::string_view>({
    "anyauth", "append", "basic", "ca-native", "cert-status", "compressed", "compressed-ssh", "crlf",
    "digest", "disable", "disable-eprt", "disable-epsv", "disallow-username-in-url", "dump-ca-embed",
    "fail", "fail-early", "fail-with-body", "false-start", "follow", "form-escape", "ftp-create-dirs",
    "ftp-pasv", "ftp-pret", "ftp-skip-pasv-ip", "ftp-ssl-ccc", "ftp-ssl-control", "get", "globoff",
    "haproxy-protocol", "head", "help", "http0.9", "http1.0", "http1.1", "http2", "http2-prior-knowledge",
    "http3", "http3-only", "ignore-content-length", "include", "insecure", "ipv4", "ipv6",
    "junk-session-cookies", "list-only", "location", "location-trusted", "mail-rcpt-allowfails", "manual",
    "metalink", "mptcp", "negotiate", "netrc", "netrc-optional", "next", "no-alpn", "no-buffer",
    "no-clobber", "no-keepalive", "no-npn", "no-progress-meter", "no-sessionid", "ntlm", "ntlm-wb",
    "out-null", "parallel", "parallel-immediate", "path-as-is", "post301", "post302", "post303",
    "progress-bar", "proxy-anyauth", "proxy-basic", "proxy-ca-native", "proxy-digest", "proxy-http2",
    "proxy-insecure", "proxy-negotiate", "proxy-ntlm", "proxy-ssl-allow-beast", "proxy-ssl-auto-client-cert",
    "proxy-tlsv1", "proxytunnel", "raw", "remote-header-name", "remote-name", "remote-name-all",
    "remote-time", "remove-on-error", "retry-all-errors", "retry-connrefused", "sasl-ir", "show-error",
    "show-headers", "silent", "skip-existing", "socks5-basic", "socks5-gssapi", "socks5-gssapi-nec",
    "ssl", "ssl-allow-beast", "ssl-auto-client-cert", "ssl-no-revoke", "ssl-reqd", "ssl-revoke-best-effort",
    "sslv2", "sslv3", "styled-output", "suppress-connect-headers", "tcp-fastopen", "tcp-nodelay",
    "tftp-no-options", "tls-earlydata", "tlsv1", "tlsv1.0", "tlsv1.1", "tlsv1.2", "tlsv1.3", "tr-encoding",
    "trace-ids", "trace-time", "use-ascii", "verbose", "version", "xattr",
});

// Ties a letter to a name that must also stand in one of the two tables above, since its kind is
// looked up there.
struct ShortOption {
    char letter;
    std::string_view name;
};

// Searched from the front, so the order is free. Case counts: X is request while x is proxy. If a
// name here were absent from kValueOptions, the parser would treat the letter as a flag and go on
// reading the value's characters as more letters: -XPOST would become X, P, O, S and T.
constexpr std::array kShortOptions = std::to_array<ShortOption>({
    {'#', "progress-bar"}, {'0', "http1.0"},   {'1', "tlsv1"},        {'2', "sslv2"},
    {'3', "sslv3"},        {'4', "ipv4"},      {'6', "ipv6"},         {':', "next"},
    {'A', "user-agent"},   {'B', "use-ascii"}, {'C', "continue-at"},  {'D', "dump-header"},
    {'E', "cert"},         {'F', "form"},      {'G', "get"},          {'H', "header"},
    {'I', "head"},         {'J', "remote-header-name"}, {'K', "config"}, {'L', "location"},
    {'M', "manual"},       {'N', "no-buffer"}, {'O', "remote-name"},  {'P', "ftp-port"},
    {'Q', "quote"},        {'R', "remote-time"}, {'S', "show-error"}, {'T', "upload-file"},
    {'U', "proxy-user"},   {'V', "version"},   {'X', "request"},      {'Y', "speed-limit"},
    {'Z', "parallel"},     {'a', "append"},    {'b', "cookie"},       {'c', "cookie-jar"},
    {'d', "data"},         {'e', "referer"},   {'f', "fail"},         {'g', "globoff"},
    {'h', "help"},         {'i', "include"},   {'j', "junk-session-cookies"}, {'k', "insecure"},
    {'l', "list-only"},    {'m', "max-time"},  {'n', "netrc"},        {'o', "output"},
    {'p', "proxytunnel"},  {'q', "disable"},   {'r', "range"},        {'s', "silent"},
    {'t', "telnet-option"}, {'u', "user"},     {'v', "verbose"},      {'w', "write-out"},
    {'x', "proxy"},        {'Y', "speed-limit"}, {'y', "speed-time"}, {'z', "time-cond"},
});

// An entry inserted in the wrong place stops the build; without this, binary search could miss
// names that are in the table. The order is by byte, in which a dash comes before digits:
// proxy-user stands before proxy1.0.
static_assert(std::is_sorted(kValueOptions.begin(), kValueOptions.end()));
static_assert(std::is_sorted(kFlagOptions.begin(), kFlagOptions.end()));

// Needs the whole name in its exact case; a shortened option name is not found. The comparison is
// the same one the assertions above use.
bool contains(const auto& sorted, std::string_view name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

}  // namespace

CurlOptionKind longOptionKind(std::string_view name) {
    // The exact name is tried in both tables before any prefix is taken off, so a listed name that
    // itself begins with no- keeps its own entry.
    if (contains(kValueOptions, name)) return CurlOptionKind::Value;
    if (contains(kFlagOptions, name)) return CurlOptionKind::Flag;
    // "no-compressed" becomes "compressed" and is a flag. Only flags have this form: "no-data"
    // stays Unknown, because data is a value option.
    if (name.starts_with("no-") && contains(kFlagOptions, name.substr(3))) return CurlOptionKind::Flag;
    // "expand-data" becomes "data", so the word after it is consumed as its value. The caller
    // still holds the full name, which matches none of the options the parser acts on, and so the
    // option is reported as ignored together with that value.
    if (name.starts_with("expand-") && contains(kValueOptions, name.substr(7))) return CurlOptionKind::Value;
    return CurlOptionKind::Unknown;
}

std::string_view longNameOf(char letter) {
    // A linear search is enough for a table this small, and it spares the entries a sort order.
    for (const ShortOption& option : kShortOptions) {
        if (option.letter == letter) return option.name;
    }
    // The empty view is the sign for an unknown letter; the parser tests for it before it asks for
    // a kind.
    return {};
}

}  // namespace quillmar::rest
