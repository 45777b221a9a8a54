/*
 * Builds a cURL command line from a request that was sent. toCurl gathers the pieces in order
 * (program with method and address, headers, credentials, body), quotes them as it goes, and joins
 * them with backslash continuations. Text taken from the request or the credentials passes through
 * quoteCurlWord, which picks the plainest form the shell reads back unchanged. The functions share
 * no state, so each call depends on its arguments and, for the hint at the end, on the message
 * text.
 */
#include "CurlExport.h"

#include "model/Messages.h"

#include <algorithm>
#include <string_view>

namespace quillmar::rest {
namespace {

bool isBareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for
// a control character.
bool needsAnsiC(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Also true for an empty value, so toCurl writes empty and blank headers alike.
bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string ansiCQuoted(const std::string& word) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "$'";
    for (char ch : word) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '\'') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (needsAnsiC(ch) || ch == '!') {  // ! also keeps bash's history expansion away
            // Two hex digits each time, so a digit that follows is not drawn into the escape: byte
            // 0x01 before a 2 becomes \x012, read as 0x01 and then 2.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '\'';
    return out;
}

// A comment line must stay one line.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

}  // namespace

std::string quoteCurlWord(const std::string& word) {
    // zsh expands a leading = (=cmd); everything else in the bare set means itself in every shell.
    if (!word.empty() && word.front() != '=' && std::all_of(word.begin(), word.end(), isBareCharacter)) {
        return word;
    }
    if (std::any_of(word.begin(), word.end(), needsAnsiC)) return ansiCQuoted(word);
    // An empty word ends up here too and becomes '', which keeps it a word of its own.
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the string is closed, an escaped
            // quote added and the string opened again: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string toCurl(const model::SentRequest& sent, const std::optional<host::Auth>& credentials) {
    std::vector<std::string> lines;
    const bool hasBody = !sent.body.empty();

    std::string first = "curl";
    if (sent.method == "HEAD" && !hasBody) {
        first += " --head";  // -X HEAD would make curl wait for a body that never comes
    } else if (sent.method != "GET" || hasBody) {
        first += " -X " + quoteCurlWord(sent.method);  // without -X, curl sends a body with POST
    }
    // Otherwise curl expands brackets and braces in the address as ranges and lists.
    if (sent.url.find_first_of("[]{}") != std::string::npos) first += " --globoff";
    // A leading dash would make curl read the address as an option.
    if (sent.url.empty() || sent.url.front() == '-') {
        first += " --url " + quoteCurlWord(sent.url);
    } else {
        first += " " + quoteCurlWord(sent.url);
    }
    lines.push_back(std::move(first));

    bool hasContentType = false;
    for (const auto& [name, value] : sent.headers) {
        if (equalsIgnoringCase(name, "Content-Type")) hasContentType = true;
        // "Name:" would tell curl to drop the header; "Name;" sends it empty.
        lines.push_back("-H " + quoteCurlWord(isBlank(value) ? name + ";" : name + ": " + value));
    }
    // For a body without a type curl adds its own form type; a header with nothing after the colon
    // prevents that.
    if (hasBody && !hasContentType) lines.push_back("-H " + quoteCurlWord("Content-Type:"));

    bool credentialsWritten = false;
    if (credentials) {
        const host::Auth& auth = *credentials;
        if (auth.kind == "bearer") {
            lines.push_back("-H " + quoteCurlWord("Authorization: Bearer " + auth.token));
            credentialsWritten = true;
        } else if (auth.kind == "basic" || auth.kind == "digest" || auth.kind == "ntlm") {
            std::string user = auth.username;
            if (auth.kind == "ntlm" && !auth.domain.empty()) user = auth.domain + "\\" + user;
            std::string line = auth.kind == "basic" ? "" : "--" + auth.kind + " ";
            lines.push_back(line + "-u " + quoteCurlWord(user + ":" + auth.password));
            credentialsWritten = true;
        }
    }
    if (hasBody) lines.push_back("--data-raw " + quoteCurlWord(sent.body));

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += " \\\n  ";
        out += lines[i];
    }
    // The hint also appears when credentials of some other kind were passed. It comes last because
    // a comment between continued lines would cut the command short.
    if (sent.auth && !credentialsWritten) {
        out += "\n# " + oneLine(model::text("curl.authHint", {{"auth", *sent.auth}}));
    }
    return out;
}

}  // namespace quillmar::rest
