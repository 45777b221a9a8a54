/*
 * Turns the text of a cURL command into a ParsedCurl. parseCurl splits the text into words, checks
 * that the first real one is curl, and hands the list to a Parser. That walks the words once from
 * left to right: readLong and readShortCluster bring both spellings down to a long name, and apply
 * and applyFlag record what it means. Method, address and body are only settled in finish, because
 * they depend on options that may stand anywhere in the command. Options that cannot be carried
 * over are collected in ignored and do not fail the parse.
 */
#include "CurlParse.h"

#include "CurlOptions.h"
#include "CurlWords.h"
#include "model/Messages.h"

#include <algorithm>
#include <array>

namespace quillmar::rest {
namespace {

// True for the empty word as well, since all_of holds on an empty range.
bool isBlankWord(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// Strips spaces and tabs only. For a text of nothing but blanks begin reaches end, the second loop
// does not run and the result is empty.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// encodeURIComponent: all but letters, digits and - _ . ! ~ * ' ( ) as %XX of the UTF-8 bytes.
std::string encodeUriComponent(std::string_view text) {
    // "a b&c" becomes "a%20b%26c". The unsigned copy below keeps both table indexes within 0 to
    // 15; a negative char would index outside the table.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The options that are consumed with their value and not mentioned.
constexpr std::array kSilentlySkipped = std::to_array<std::string_view>({
    "output", "max-time", "connect-timeout", "write-out", "retry", "proxy", "cacert", "cert", "key",
    "resolve", "limit-rate", "cookie-jar", "upload-file",
});

// Good for one run: m_next is not set back, and finish moves the result out. It expects the
// program name as the first word, which parseCurl ensures by erasing the blank words before it.
class Parser {
public:
    explicit Parser(std::vector<std::string> words) : m_words(std::move(words)) {}

    Result<ParsedCurl> run() {
        while (m_next < m_words.size()) {
            // The reference stays valid while options consume further words, because m_words is
            // not changed after construction and only m_next moves. A bare -- is too short for the
            // first branch and goes to the cluster reader, which lists it as ignored.
            const std::string& word = m_words[m_next++];
            if (word.size() > 2 && word.starts_with("--")) {
                readLong(word);
            } else if (word.size() > 1 && word[0] == '-') {
                readShortCluster(word);
            } else if (isBlankWord(word)) {
                continue;  // an empty or blank word names nothing
            } else if (word == "-") {
                m_result.ignored.push_back(word);
            } else if (!m_url) {
                // The first free-standing word is the address and later ones are dropped. --url
                // writes to the same field without this test, so it replaces an address found
                // earlier and holds against free words that follow.
                m_url = word;
            }
        }
        return finish();
    }

private:
    // The attached value, else the next word (consumed), else empty.
    std::string valueFor(std::optional<std::string> attached) {
        // An attached value counts even when it is empty, so --data= does not consume the next
        // word. The next word is taken whatever it looks like: in -H -v the header text is -v.
        if (attached) return *attached;
        if (m_next < m_words.size()) return m_words[m_next++];
        return {};
    }

    void readLong(const std::string& word) {
        std::string name = word.substr(2);
        std::optional<std::string> attached;
        // Cuts at the first equals sign: --data=a=b gives the name data and the value a=b. The
        // value is copied out before resize shortens the name.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            attached = name.substr(eq + 1);
            name.resize(eq);
        }
        switch (longOptionKind(name)) {
        case CurlOptionKind::Value: apply(name, "--" + name, valueFor(std::move(attached))); break;
        // A value attached to a flag has no use and is not looked at.
        case CurlOptionKind::Flag: applyFlag(name, word); break;
        case CurlOptionKind::Unknown: m_result.ignored.push_back(word); break;
        }
    }

    // -sSL, -XPOST, -vd@x: flags up to the first letter that takes a value, which takes the rest of
    // the word or else the next word.
    void readShortCluster(const std::string& word) {
        for (std::size_t i = 1; i < word.size(); ++i) {
            const std::string_view name = longNameOf(word[i]);
            if (name.empty()) {
                // The whole word is reported, but flags before the unknown letter have already
                // taken effect.
                m_result.ignored.push_back(word);
                return;
            }
            if (longOptionKind(name) == CurlOptionKind::Value) {
                std::optional<std::string> attached;
                // In -sXPOST, s is a flag and X takes POST. When the letter ends the word,
                // attached stays unset and valueFor takes the next word instead.
                if (i + 1 < word.size()) attached = word.substr(i + 1);
                apply(std::string(name), std::string("-") + word[i], valueFor(std::move(attached)));
                return;
            }
            applyFlag(name, std::string("-") + word[i]);
        }
    }

    // Flags that match no branch, such as silent or location, are dropped without mention. Of
    // several authentication schemes the last one wins; the scheme alone creates no credentials,
    // since those come from -u.
    void applyFlag(std::string_view name, const std::string& written) {
        if (name == "get") {
            m_get = true;
        } else if (name == "head") {
            m_head = true;
        } else if (name == "digest") {
            m_result.authType = CurlAuthType::Digest;
        } else if (name == "ntlm") {
            m_result.authType = CurlAuthType::Ntlm;
        } else if (name == "basic") {
            m_result.authType = CurlAuthType::Basic;
        } else if (name == "anyauth" || name == "negotiate" || name == "ntlm-wb") {
            m_result.ignored.push_back(written);  // schemes the request records cannot hold
        }
    }

    // For headers curl supplies by itself, which must not displace one the user wrote. An entry
    // with an empty value counts as present, so -H Content-Type: keeps the default type from being
    // added.
    void addHeaderUnlessPresent(const std::string& name, const std::string& value) {
        for (const auto& header : m_result.headers) {
            if (equalsIgnoringCase(header.first, name)) return;
        }
        m_result.headers.emplace_back(name, value);
    }

    void readHeader(const std::string& option, const std::string& value) {
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos) {
            // "Name;" sends the header with an empty value; anything else (such as @file) is not
            // a header.
            if (value.size() > 1 && value.back() == ';' && value.find(';') == value.size() - 1 &&
                !trimmed(value.substr(0, value.size() - 1)).empty()) {
                // "X-Empty;" gives the name X-Empty with an empty value. A semicolon anywhere but
                // at the end fails the test above, so "a;b;" is reported as ignored.
                m_result.headers.emplace_back(trimmed(value.substr(0, value.size() - 1)), "");
            } else if (!value.empty()) {
                m_result.ignored.push_back(option + " " + value);
            }
            return;
        }
        // Nothing stands before the colon, as in an HTTP/2 pseudo-header such as ":authority:
        // host", so there is no usable name.
        if (colon == 0) return;
        // Only the first colon separates: "Host: example.com:8080" keeps "example.com:8080" as its
        // value.
        std::string name = trimmed(std::string_view(value).substr(0, colon));
        std::string headerValue = trimmed(std::string_view(value).substr(colon + 1));
        if (name.empty()) return;
        // "Name:" removes a header curl would add by itself; only the content type matters here.
        if (headerValue.empty() && !equalsIgnoringCase(name, "Content-Type")) return;
        // Appended without a check for duplicates, so repeated headers stay separate and in the
        // order written.
        m_result.headers.emplace_back(std::move(name), std::move(headerValue));
    }

    // name is the long name that selects the branch; option is the spelling from the command, kept
    // for the ignored list, so that -F a=b is reported as the user typed it.
    void apply(const std::string& name, const std::string& option, std::string value) {
        if (name == "request") {
            m_method = upperCased(std::move(value));
        } else if (name == "header") {
            readHeader(option, value);
        } else if (name == "data" || name == "data-ascii" || name == "data-binary" || name == "data-raw") {
            m_data.push_back(std::move(value));
        } else if (name == "data-urlencode") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) {
                m_data.push_back(encodeUriComponent(value));
            } else if (eq == 0) {
                m_data.push_back(encodeUriComponent(std::string_view(value).substr(1)));  // "=text": text alone
            } else {
                // Only the part after the first equals sign is encoded: "q=a b" becomes "q=a%20b".
                // The name is taken as already encoded.
                m_data.push_back(value.substr(0, eq) + "=" + encodeUriComponent(std::string_view(value).substr(eq + 1)));
            }
        } else if (name == "json") {
            // curl joins --json pieces to what came before without a separator.
            if (m_data.empty()) {
                m_data.push_back(std::move(value));
            } else {
                // Pieces '{"a":1' and '}' thus form '{"a":1}', where separate entries would be
                // joined with an ampersand in finish.
                m_data.back() += value;
            }
            addHeaderUnlessPresent("Content-Type", "application/json");
            addHeaderUnlessPresent("Accept", "application/json");
        } else if (name == "user") {
            // The first colon ends the user name, so "bob:a:b" has the password "a:b". Without a
            // colon the password is empty.
            const std::size_t colon = value.find(':');
            m_result.basicAuth = colon == std::string::npos
                                     ? CurlBasicAuth{value, ""}
                                     : CurlBasicAuth{value.substr(0, colon), value.substr(colon + 1)};
        } else if (name == "oauth2-bearer") {
            // Header values are trimmed, as those of -H are: around a field value blanks mean nothing.
            m_result.headers.emplace_back("Authorization", trimmed("Bearer " + value));
        } else if (name == "user-agent") {
            m_result.headers.emplace_back("User-Agent", trimmed(value));
        } else if (name == "referer") {
            m_result.headers.emplace_back("Referer", trimmed(value));
        } else if (name == "cookie") {
            // Without "=" curl reads cookies from that file.
            if (value.find('=') != std::string::npos) {
                m_result.headers.emplace_back("Cookie", trimmed(value));
            } else {
                m_result.ignored.push_back(option + " " + value);
            }
        } else if (name == "url") {
            m_url = std::move(value);
        } else if (std::find(kSilentlySkipped.begin(), kSilentlySkipped.end(), name) == kSilentlySkipped.end()) {
            m_result.ignored.push_back(option + " " + value);  // forms and everything else curl takes
        }
    }

    // The order matters: the data is joined first, then -G may move it into the address, and only
    // a body that is still there gets a default content type.
    Result<ParsedCurl> finish() {
        if (!m_url) return Error{model::text("curl.noUrl")};
        ParsedCurl& r = m_result;
        r.url = *m_url;
        if (!startsWithIgnoringCase(r.url, "http://") && !startsWithIgnoringCase(r.url, "https://")) {
            r.url = "http://" + r.url;
        }
        std::size_t size = 0;
        // One extra byte per piece leaves room for the separators.
        for (const std::string& part : m_data) size += part.size() + 1;
        r.body.reserve(size);
        for (std::size_t i = 0; i < m_data.size(); ++i) {
            // -d a=1 -d b=2 gives "a=1&b=2". An empty piece still gets its separator.
            if (i > 0) r.body += '&';
            r.body += m_data[i];
        }
        if (m_get && !r.body.empty()) {
            r.url += r.url.find('?') == std::string::npos ? '?' : '&';
            r.url += r.body;
            r.body.clear();
        }
        // An explicit -X wins over whatever the other options imply.
        if (m_method) {
            r.method = *m_method;
        } else {
            // Tests the pieces and not the body: -d '' leaves the body empty and still means POST.
            // Since head is asked before get, -I -G -d a=1 is a HEAD request with a query.
            r.method = m_head ? "HEAD" : m_get ? "GET" : !m_data.empty() ? "POST" : "GET";
        }
        if (!r.body.empty()) addHeaderUnlessPresent("Content-Type", "application/x-www-form-urlencoded");
        return std::move(m_result);
    }

    std::vector<std::string> m_words;
    std::size_t m_next = 1;  // the first word is curl
    ParsedCurl m_result;
    std::optional<std::string> m_url;
    std::optional<std::string> m_method;
    // Kept as separate pieces until finish, because --json extends the last one while the other
    // data options start a new one.
    std::vector<std::string> m_data;
    bool m_get = false;
    bool m_head = false;
};

}  // namespace

// An error from the splitting is passed on with its own message. The program name is compared as a
// whole word, so a path such as /usr/bin/curl is refused.
Result<ParsedCurl> parseCurl(std::string_view text) {
    Result<std::vector<std::string>> words = splitCurlWords(text);
    if (!words) return Error{words.error()};
    std::vector<std::string>& list = *words;
    // Leading blank words are nothing; the first real word must be the program.
    auto first = std::find_if(list.begin(), list.end(), [](const std::string& w) { return !isBlankWord(w); });
    if (first == list.end() || !(equalsIgnoringCase(*first, "curl") || equalsIgnoringCase(*first, "curl.exe"))) {
        return Error{model::text("curl.notCurl")};
    }
    // Puts the program name at index 0, which the parser skips by starting at index 1.
    list.erase(list.begin(), first);
    return Parser(std::move(list)).run();
}

// curlSummary appends these names to "auth.type." to find the label, so changing one also changes
// the message key that is looked up.
std::string_view curlAuthTypeName(CurlAuthType type) {
    switch (type) {
    case CurlAuthType::Digest: return "digest";
    case CurlAuthType::Ntlm: return "ntlm";
    case CurlAuthType::Basic: break;
    }
    return "basic";
}

}  // namespace quillmar::rest
