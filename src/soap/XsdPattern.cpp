/*
 * Translates XML Schema patterns into ICU regular expressions and matches text against them.
 * translateXsdPattern() decodes the UTF-8 pattern and runs Translator over the code points:
 * regExp(), branch(), piece() and atom() call one another down the grammar and append to m_out,
 * while escape() and charClassExpr() return their piece of text to the caller. A syntax error
 * anywhere ends the whole translation with no result. XsdPattern compiles the translation once and
 * reuses one matcher for each text; without a compiled pattern it accepts every text.
 */
#include "XsdPattern.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdio>

namespace quillmar::soap {
namespace {

// The schema's multi-character classes, written as ICU sets (valid alone and nested in a set).
std::optional<std::string_view> multiCharClass(char32_t letter) {
    switch (letter) {
        case 's':
            return R"([\t\n\r\x{20}])";
        case 'S':
            return R"([^\t\n\r\x{20}])";
        case 'd':
            return R"(\p{Nd})";
        case 'D':
            return R"(\P{Nd})";
        case 'w':
            return R"([^\p{P}\p{Z}\p{C}])";
        case 'W':
            return R"([\p{P}\p{Z}\p{C}])";
        case 'i':
            return R"([\p{L}_:])";
        case 'I':
            return R"([^\p{L}_:])";
        case 'c':
            // The dash and the dot are written by code point, so the dash cannot be read as a
            // range or as part of a set operator.
            return R"([\p{L}\p{Nd}\x{2D}\x{2E}_:])";
        case 'C':
            return R"([^\p{L}\p{Nd}\x{2D}\x{2E}_:])";
        default:
            return std::nullopt;
    }
}

bool isAsciiAlnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One code point as ICU pattern text: letters and digits as they are, everything else as \x{…},
// which means itself in and outside sets.
std::string literal(char32_t c) {
    if (isAsciiAlnum(c)) return std::string(1, static_cast<char>(c));
    // Long enough for the longest result: three characters, six hex digits, the closing brace and
    // the NUL.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
    return buffer;
}

// Decodes UTF-8; nothing for malformed input.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is malformed, and checking here keeps the loop
        // below inside the text.
        if (i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by
            // six plus 29 hex gives E9, the letter é.
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Recursive descent over the grammar of XML Schema 1.0, appendix F, writing ICU syntax.
class Translator {
public:
    explicit Translator(std::u32string pattern) : m_in(std::move(pattern)) {}

    std::optional<std::string> run() {
        // regExp() also stops at a ')' that it did not open. In "a)b" it returns true at index 1
        // of 3, and only the comparison with the size rejects the pattern.
        if (!regExp() || m_at != m_in.size()) return std::nullopt;
        return std::move(m_out);
    }

private:
    bool atEnd() const { return m_at >= m_in.size(); }
    char32_t peek(std::size_t ahead = 0) const {
        // Past the end this gives 0, which is none of the grammar's special characters, so looking
        // ahead needs no bounds check.
        return m_at + ahead < m_in.size() ? m_in[m_at + ahead] : char32_t(0);
    }
    bool take(char32_t c) {
        if (!atEnd() && m_in[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool regExp() {
        if (!branch()) return false;
        while (take('|')) {
            m_out += '|';
            if (!branch()) return false;
        }
        return true;
    }

    bool branch() {
        // Stops in front of '|' and ')' without consuming them; regExp() and atom() do that. A
        // branch may be empty, so "a|" is accepted.
        while (!atEnd() && peek() != '|' && peek() != ')') {
            if (!piece()) return false;
        }
        return true;
    }

    bool piece() { return atom() && quantifier(); }

    // Reads at most one quantifier. In "a*?" the '?' is left for the next atom(), which rejects
    // it, so ICU's lazy and possessive forms cannot slip in.
    bool quantifier() {
        if (atEnd()) return true;
        const char32_t c = peek();
        if (c == '?' || c == '*' || c == '+') {
            ++m_at;
            m_out += static_cast<char>(c);
            return true;
        }
        if (c != '{') return true;
        ++m_at;
        std::string quantity = "{";
        const std::size_t minDigits = digits(quantity);
        // The lower bound is required: "{2}", "{2,}" and "{2,5}" pass, "{,5}" fails.
        if (minDigits == 0) return false;
        if (take(',')) {
            quantity += ',';
            digits(quantity);
        }
        if (!take('}')) return false;
        m_out += quantity + '}';
        return true;
    }

    std::size_t digits(std::string& into) {
        std::size_t n = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            into += static_cast<char>(peek());
            ++m_at;
            ++n;
        }
        return n;
    }

    bool atom() {
        const char32_t c = peek();
        switch (c) {
            case '(':
                ++m_at;
                // Schema groups only group, so they become non-capturing ones.
                m_out += "(?:";
                if (!regExp() || !take(')')) return false;
                m_out += ')';
                return true;
            case '[': {
                auto set = charClassExpr();
                if (!set) return false;
                m_out += *set;
                return true;
            }
            case '.':
                ++m_at;
                // ICU's own dot also leaves out other line ends such as U+2028, so the set is
                // spelled out.
                m_out += R"([^\n\r])";
                return true;
            case '\\': {
                ++m_at;
                auto escaped = escape();
                if (!escaped) return false;
                m_out += *escaped;
                return true;
            }
            case '?':
            case '*':
            case '+':
            case '{':
            case '}':
            case ']':
            case ')':
                return false;
            default:
                ++m_at;
                // '^' and '$' arrive here as ordinary characters, since schema patterns have no
                // anchors. literal() writes them as \x{5E} and \x{24}, which ICU does not read as
                // anchors.
                m_out += literal(c);
                return true;
        }
    }

    // After a backslash: a single-character escape as a literal (also noted in m_single, for
    // ranges in a set), a class escape as a set, or a property.
    std::optional<std::string> escape() {
        if (atEnd()) return std::nullopt;
        const char32_t c = peek();
        ++m_at;
        m_single.reset();
        switch (c) {
            case 'n':
                m_single = U'\n';
                return std::string(R"(\n)");
            case 'r':
                m_single = U'\r';
                return std::string(R"(\r)");
            case 't':
                m_single = U'\t';
                return std::string(R"(\t)");
            case 'p':
            case 'P':
                return property(c == 'P');
            default:
                break;
        }
        if (const auto multi = multiCharClass(c)) return std::string(*multi);
        // The schema's single-character escapes, and any other ASCII punctuation as itself.
        if (c < 0x80 && !isAsciiAlnum(c) && c > 0x20) {
            m_single = c;
            return literal(c);
        }
        // Other letters and digits are refused, so escapes that only ICU knows, such as \b, do not
        // reach it.
        return std::nullopt;
    }

    // Expects the position just after the p or P. "Lu" is kept as a category name, and
    // "IsBasicLatin" becomes Block=BasicLatin. Digits and dashes are allowed in block names only.
    // Whether ICU knows the name shows when the pattern is compiled.
    std::optional<std::string> property(bool complement) {
        if (!take('{')) return std::nullopt;
        std::string name;
        while (!atEnd() && peek() != '}') {
            const char32_t c = peek();
            if (!isAsciiAlnum(c) && c != '-') return std::nullopt;
            name += static_cast<char>(c);
            ++m_at;
        }
        if (!take('}') || name.empty()) return std::nullopt;
        std::string out = complement ? R"(\P{)" : R"(\p{)";
        if (name.size() > 2 && name.compare(0, 2, "Is") == 0) {
            out += "Block=" + name.substr(2);
        } else {
            for (char c : name) {
                if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return std::nullopt;
            }
            out += name;
        }
        return out + '}';
    }

    // One character of a set: a literal or single-character escape (m_single set), or a class.
    std::optional<std::string> setItem() {
        m_single.reset();
        const char32_t c = peek();
        if (c == '\\') {
            ++m_at;
            return escape();
        }
        if (c == '[' || c == ']' || atEnd()) return std::nullopt;
        ++m_at;
        m_single = c;
        return literal(c);
    }

    // Reads a set from '[' to its matching ']' and calls itself for a subtracted set.
    // "[a-z-[aeiou]]" collects the items a-z, then the inner set, and returns "[[a-z]--[aeiou]]",
    // where "--" is ICU's set difference.
    std::optional<std::string> charClassExpr() {
        if (!take('[')) return std::nullopt;
        const bool negated = take('^');
        std::string items;
        std::optional<std::string> subtracted;
        bool first = true;
        while (true) {
            if (atEnd()) return std::nullopt;
            const char32_t c = peek();
            if (c == ']') {
                if (first) return std::nullopt;
                break;
            }
            if (c == '-') {
                if (peek(1) == '[') {
                    if (first) return std::nullopt;
                    ++m_at;
                    subtracted = charClassExpr();
                    // The inner call has consumed its own ']', so the next character must close
                    // this set: a subtraction can only come last.
                    if (!subtracted || peek() != ']') return std::nullopt;
                    break;
                }
                // A dash stands for itself at the start or the end of a group.
                ++m_at;
                items += literal('-');
                first = false;
                continue;
            }
            auto item = setItem();
            if (!item) return std::nullopt;
            first = false;
            // A dash makes a range only after a single character and before something other than
            // ']' or '['. In "[\d-z]" the class leaves m_single empty, so the dash is taken as a
            // literal on the next round.
            if (!m_single || peek() != '-' || peek(1) == ']' || peek(1) == '[') {
                items += *item;
                continue;
            }
            // Saved now because the next setItem() overwrites m_single.
            const char32_t from = *m_single;
            ++m_at;  // the dash
            auto to = setItem();
            // Refuses a class as the upper end, as in "[a-\d]", and a reversed range such as
            // "[z-a]".
            if (!to || !m_single || *m_single < from) return std::nullopt;
            items += *item + '-' + *to;
        }
        ++m_at;  // ']'
        std::string set = "[";
        if (negated) set += '^';
        set += items + ']';
        // The outer brackets keep the negation with the first set: in "[^a-[b]]" it applies to a
        // alone, and b is then taken away from the result.
        if (subtracted) set = "[" + set + "--" + *subtracted + "]";
        return set;
    }

    std::u32string m_in;
    std::size_t m_at = 0;
    std::string m_out;
    // The code point that the last setItem() or escape() stood for, or empty when that was a
    // class. charClassExpr() uses it to tell whether a range is possible.
    std::optional<char32_t> m_single;
};

}  // namespace

std::optional<std::string> translateXsdPattern(std::string_view pattern) {
    auto decoded = decodeUtf8(pattern);
    if (!decoded) return std::nullopt;
    return Translator(std::move(*decoded)).run();
}

XsdPattern::XsdPattern(std::string_view source) : m_source(source) {
    const auto translated = translateXsdPattern(source);
    // On failure here or below the object stays without a matcher, and matches() then accepts any
    // text.
    if (!translated) return;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(*translated), 0, parseError, status));
    if (U_FAILURE(status) || !pattern) return;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status) || !matcher) return;
    // The matcher refers to the pattern it came from, so the two are stored together and only
    // after both steps have succeeded.
    m_pattern = std::move(pattern);
    m_matcher = std::move(matcher);
}

XsdPattern::~XsdPattern() = default;
XsdPattern::XsdPattern(XsdPattern&&) noexcept = default;
XsdPattern& XsdPattern::operator=(XsdPattern&&) noexcept = default;

// Resets the one shared matcher for each text, so calls on the same object must not overlap.
bool XsdPattern::matches(std::string_view text) const {
    if (!m_matcher) return true;
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    // Opens the UTF-8 bytes in place without converting them to UTF-16, so text must stay valid
    // until the match is done.
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return true;
    // The matcher keeps a shallow clone of the text, which is only read again after the next reset.
    m_matcher->reset(&utext);
    // Tests the whole text, not a part of it, as a schema pattern demands: "a" does not match
    // "ab".
    const bool matched = m_matcher->matches(status);
    utext_close(&utext);
    // A match that ICU breaks off with an error counts as a match, so a text is rejected only on a
    // definite mismatch.
    return U_FAILURE(status) ? true : matched;
}

}  // namespace quillmar::soap
