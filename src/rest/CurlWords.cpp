/*
 * Splits a pasted command line into words with one forward scan over a copy whose line ends are
 * all line feeds. splitCurlWords looks at the character under index i and picks a quoting rule;
 * readAnsiC and readDoubleQuoted share that index and the word being built, and leave i just
 * behind the closing quote. Pieces that touch join into one word, so a'b'"c" gives abc. A word is
 * decoded as UTF-8 only when it ends, and an unclosed quote discards everything read so far.
 * isCurlCommand is a cheap check of the first word and needs no splitting.
 */
#include "CurlWords.h"

#include "host/TextDecoding.h"
#include "model/Messages.h"

#include <cstdint>
#include <optional>

namespace quillmar::rest {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// A carriage return is not listed: splitCurlWords has replaced them all before it calls this, and
// isCurlCommand, which sees the raw text, tests for it separately.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD. Example: 0x20AC takes
// the three-byte branch and gives E2 82 AC.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads up to maxDigits hex digits at text[at]; the value and how many were read.
std::pair<std::uint32_t, std::size_t> readHex(const std::string& text, std::size_t at, std::size_t maxDigits) {
    // Callers ask for at most 8 digits, which just fill the 32 bits of value, so it cannot
    // overflow.
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (n < maxDigits && at + n < text.size() && hexValue(text[at + n]) >= 0) {
        value = value * 16 + static_cast<std::uint32_t>(hexValue(text[at + n]));
        ++n;
    }
    return {value, n};
}

// The $'…' body starting at text[i] (after the opening quote); i ends after the closing quote.
bool readAnsiC(const std::string& text, std::size_t& i, std::string& word) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
            ++i;
            return true;
        }
        // A backslash that is the last character of the text is kept as it is; the loop then ends
        // without a closing quote.
        if (c != '\\' || i + 1 >= text.size()) {
            word += c;
            ++i;
            continue;
        }
        const char e = text[i + 1];
        i += 2;
        switch (e) {
        case 'n': word += '\n'; break;
        case 't': word += '\t'; break;
        case 'r': word += '\r'; break;
        case '\\': word += '\\'; break;
        case '\'': word += '\''; break;
        case '"': word += '"'; break;
        case '0': word += '\0'; break;
        case 'e': word += '\x1b'; break;
        case 'a': word += '\a'; break;
        case 'b': word += '\b'; break;
        case 'f': word += '\f'; break;
        case 'v': word += '\v'; break;
        case 'x':
        case 'u':
        case 'U': {
            const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
            const auto [value, n] = readHex(text, i, digits);
            // Without a hex digit there is no number to insert, so the backslash and letter stay
            // as typed. With digits, fewer than the maximum are enough: \x9 is a tab.
            if (n == 0) {
                word += '\\';
                word += e;
            } else if (e == 'x') {
                word += static_cast<char>(value);  // a byte, as shells do; UTF-8 is checked at the end
            } else {
                appendCodePoint(word, value);
            }
            i += n;
            break;
        }
        default:
            word += '\\';
            word += e;
        }
    }
    return false;
}

// The "…" body starting at text[i] (after the opening quote); i ends after the closing quote.
bool readDoubleQuoted(const std::string& text, std::size_t& i, std::string& word) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[i + 1];
            // Within double quotes a backslash escapes only these four characters and a line feed.
            // Before others it is kept, so the JSON text "a\nb" still holds a backslash and an n
            // afterwards.
            if (e == '"' || e == '\\' || e == '$' || e == '`') {
                word += e;
                i += 2;
                continue;
            }
            if (e == '\n') {
                i += 2;
                continue;
            }
        }
        word += c;
        ++i;
    }
    return false;
}

}  // namespace

bool isCurlCommand(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (isSpace(text[i]) || text[i] == '\r')) ++i;
    std::size_t end = i;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '\r') ++end;
    // This also turns down empty and blank text, where i and end both stop at the end.
    if (end == text.size()) return false;  // whitespace must follow
    const std::string first = lowered(text.substr(i, end - i));
    return first == "curl" || first == "curl.exe";
}

Result<std::vector<std::string>> splitCurlWords(std::string_view input) {
    std::string text;
    text.reserve(input.size());
    // CR LF and a lone CR both become one LF, inside quotes too. It has to happen before the scan,
    // because line continuations and comments look only for LF.
    for (std::size_t k = 0; k < input.size(); ++k) {
        if (input[k] == '\r') {
            text += '\n';
            if (k + 1 < input.size() && input[k + 1] == '\n') ++k;
        } else {
            text += input[k];
        }
    }

    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that '' still yields an empty word, as in -d '' where the
    // option needs its value.
    bool inWord = false;
    auto finish = [&] {
        if (inWord) words.push_back(host::decodeUtf8Lossy(word));
        word.clear();
        inWord = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // Blanks between the backslash and the line end are tolerated. inWord is left alone,
            // so a word split over two lines is joined again.
            std::size_t j = i + 1;
            while (j < text.size() && isBlank(text[j])) ++j;
            if (j < text.size() && text[j] == '\n') {
                i = j + 1;  // a line continuation
                continue;
            }
            inWord = true;
            if (i + 1 < text.size()) {
                word += text[i + 1];
                i += 2;
            } else {
                word += '\\';
                ++i;
            }
        } else if (isSpace(c)) {
            finish();
            ++i;
        } else if (c == '#' && !inWord) {
            while (i < text.size() && text[i] != '\n') ++i;  // a comment
        } else if (c == '\'') {
            inWord = true;
            // Nothing is escaped within single quotes, so the next quote closes. 'it'\''s' is read
            // as three touching pieces and gives it's.
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) return Error{model::text("curl.unclosed")};
            word.append(text, i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            inWord = true;
            i += 2;
            if (!readAnsiC(text, i, word)) return Error{model::text("curl.unclosed")};
        } else if (c == '"') {
            inWord = true;
            ++i;
            if (!readDoubleQuoted(text, i, word)) return Error{model::text("curl.unclosed")};
        } else {
            inWord = true;
            word += c;
            ++i;
        }
    }
    finish();
    return words;
}

}  // namespace quillmar::rest
