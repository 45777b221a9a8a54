/*
 * Checks texts against the lexical rules of XML Schema built-in types and turns a mismatch into a
 * localised message. builtinValueError is the hub: it trims where the type allows, then sends the
 * value to the integer comparison, the boolean words or a table of lexical rules. The rules are
 * small functions that move a shared Lexer cursor forward and succeed only when it reaches the
 * end. parseNumber reuses the same cursor before converting, and the code point helpers work on
 * UTF-8 bytes without decoding them. Nothing is kept between calls.
 */
#include "BuiltinValues.h"

#include "model/Messages.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quillmar::soap {
namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A whole number as sign and magnitude; the magnitude has no leading zeros ("" is zero, which is
// never negative). Compared digit by digit, so any length is exact.
struct WholeNumber {
    bool negative = false;
    // Borrows from the parsed text, so a WholeNumber must not outlive it.
    std::string_view magnitude;
};

// Examples: "-007" gives negative with magnitude "7", "+0" gives a non-negative empty magnitude,
// and "12a" gives nothing.
std::optional<WholeNumber> parseWholeNumber(std::string_view text) {
    WholeNumber number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
    // Empty text, or a sign with nothing after it, is not a number.
    if (i == text.size()) return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (!isDigit(text[j])) return std::nullopt;
    }
    while (i < text.size() && text[i] == '0') ++i;
    number.magnitude = text.substr(i);
    // Without this, "-0" would compare as less than zero and fail the unsigned types.
    if (number.magnitude.empty()) number.negative = false;
    return number;
}

// Relies on both sides having no leading zeros: then the longer one is larger ("99" < "100"), and
// at equal length character order is numeric order.
int compareMagnitudes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareNumbers(const WholeNumber& a, const WholeNumber& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int magnitudes = compareMagnitudes(a.magnitude, b.magnitude);
    // Between two negatives the larger magnitude is the smaller number: for -5 and -3 the
    // magnitudes give 1, so the result is -1.
    return a.negative ? -magnitudes : magnitudes;
}

struct IntegerRange {
    std::string_view type;
    WholeNumber min;
    WholeNumber max;
};

// Both bounds are inclusive. Zero must be written as "", the form parseWholeNumber produces; "0"
// would count as one digit longer and make a parsed zero fall below the minimum. Types that are
// open at one or both ends are not listed here but handled by name in integerError.
constexpr std::array kRanges{
    IntegerRange{"long", {true, "9223372036854775808"}, {false, "9223372036854775807"}},
    IntegerRange{"int", {true, "2147483648"}, {false, "2147483647"}},
    IntegerRange{"short", {true, "32768"}, {false, "32767"}},
    IntegerRange{"byte", {true, "128"}, {false, "127"}},
    IntegerRange{"unsignedLong", {false, ""}, {false, "18446744073709551615"}},
    IntegerRange{"unsignedInt", {false, ""}, {false, "4294967295"}},
    IntegerRange{"unsignedShort", {false, ""}, {false, "65535"}},
    IntegerRange{"unsignedByte", {false, ""}, {false, "255"}},
};

// A new integer type has to be known here as well as in integerError, because builtinValueError
// asks this first.
bool isIntegerType(std::string_view type) {
    if (type == "integer" || type == "nonNegativeInteger" || type == "positiveInteger" ||
        type == "nonPositiveInteger" || type == "negativeInteger")
        return true;
    for (const auto& range : kRanges) {
        if (range.type == type) return true;
    }
    return false;
}

std::optional<std::string> integerError(std::string_view value, std::string_view type) {
    const auto number = parseWholeNumber(value);
    const model::MessageParams params{{"value", std::string(value)}, {"type", std::string(type)}};
    if (!number) return model::text("validate.notInteger", params);
    for (const auto& range : kRanges) {
        if (range.type != type) continue;
        // For "256" as unsignedByte the lengths match the maximum "255", and the character
        // comparison then puts it above, giving the range message.
        if (compareNumbers(*number, range.min) < 0 || compareNumbers(*number, range.max) > 0)
            return model::text("validate.range", params);
        return std::nullopt;
    }
    // From here on the type has no fixed range. Zero is the empty magnitude and never negative, so
    // positiveInteger needs the extra test while negativeInteger rejects zero by the sign alone.
    // Plain "integer" passes every test below.
    const bool zero = number->magnitude.empty();
    if (type == "nonNegativeInteger" && number->negative) return model::text("validate.notNegative", params);
    if (type == "positiveInteger" && (number->negative || zero))
        return model::text("validate.positive", params);
    if (type == "nonPositiveInteger" && !number->negative && !zero)
        return model::text("validate.notPositive", params);
    if (type == "negativeInteger" && !number->negative) return model::text("validate.negative", params);
    return std::nullopt;
}

// A cursor over the text for the lexical rules; every rule must consume the whole text.
class Lexer {
public:
    // The text is borrowed, and copying a Lexer copies only a view and a position. isDuration uses
    // that to try something and throw the attempt away.
    explicit Lexer(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    // On a mismatch the cursor stays where it was, so alternatives can be tried one after another.
    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // All or nothing: a partial match does not move the cursor. Near the end substr yields fewer
    // characters, which then differ from the word.
    bool takeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }
    // Digits while there are any; how many were taken.
    std::size_t digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && isDigit(m_text[m_at])) ++m_at;
        return m_at - start;
    }
    // Takes the entire run of digits before comparing, so "123" fails for two digits instead of
    // leaving "3" behind. The cursor has moved even on failure, so callers give up then.
    bool exactDigits(std::size_t n) { return digits() == n; }
    bool sign() { return take('+') || take('-'); }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// Z, or a sign, two digits, a colon and two digits; optional.
bool timeZone(Lexer& lexer) {
    if (lexer.take('Z')) return true;
    // No sign means no zone, which is allowed. Anything else at this position stays unread and
    // fails the caller's atEnd check.
    if (!lexer.sign()) return true;
    return lexer.exactDigits(2) && lexer.take(':') && lexer.exactDigits(2);
}

// Accepts "5", "5.", ".5" and "-5.25", but not "." or a sign alone, since a digit is required on
// at least one side of the point.
bool decimalPart(Lexer& lexer) {
    lexer.sign();
    if (lexer.take('.')) return lexer.digits() > 0;
    if (lexer.digits() == 0) return false;
    if (lexer.take('.')) lexer.digits();
    return true;
}

bool isDecimal(std::string_view text) {
    Lexer lexer(text);
    return decimalPart(lexer) && lexer.atEnd();
}

bool isFloat(std::string_view text) {
    {
        // Uses its own cursor, so that a failed try for INF does not disturb the numeric reading
        // below, which starts again from the first character.
        Lexer lexer(text);
        lexer.sign();
        if (lexer.takeWord("INF") && lexer.atEnd()) return true;
    }
    // Unlike INF, NaN takes no sign.
    if (text == "NaN") return true;
    Lexer lexer(text);
    if (!decimalPart(lexer)) return false;
    if (lexer.take('e') || lexer.take('E')) {
        lexer.sign();
        if (lexer.digits() == 0) return false;
    }
    return lexer.atEnd();
}

// Longer years such as "12024" are accepted. The digit run ends at the next '-', which the caller
// reads as a separator or as the sign of a zone.
bool yearPart(Lexer& lexer) {
    lexer.take('-');
    return lexer.digits() >= 4;
}

bool datePart(Lexer& lexer) {
    return yearPart(lexer) && lexer.take('-') && lexer.exactDigits(2) && lexer.take('-') &&
           lexer.exactDigits(2);
}

bool timePart(Lexer& lexer) {
    if (!(lexer.exactDigits(2) && lexer.take(':') && lexer.exactDigits(2) && lexer.take(':') &&
          lexer.exactDigits(2)))
        return false;
    // A point after the seconds must be followed by at least one digit.
    if (lexer.take('.')) return lexer.digits() > 0;
    return true;
}

bool isDate(std::string_view text) {
    Lexer lexer(text);
    // The zone follows directly: in "2024-05-01-05:00" datePart ends after "01", and the next '-'
    // is the sign of the zone.
    return datePart(lexer) && timeZone(lexer) && lexer.atEnd();
}

bool isDateTime(std::string_view text) {
    Lexer lexer(text);
    return datePart(lexer) && lexer.take('T') && timePart(lexer) && timeZone(lexer) && lexer.atEnd();
}

bool isTime(std::string_view text) {
    Lexer lexer(text);
    return timePart(lexer) && timeZone(lexer) && lexer.atEnd();
}

bool isGYear(std::string_view text) {
    Lexer lexer(text);
    return yearPart(lexer) && timeZone(lexer) && lexer.atEnd();
}

bool isGYearMonth(std::string_view text) {
    Lexer lexer(text);
    return yearPart(lexer) && lexer.take('-') && lexer.exactDigits(2) && timeZone(lexer) && lexer.atEnd();
}

bool isGMonth(std::string_view text) {
    Lexer lexer(text);
    return lexer.takeWord("--") && lexer.exactDigits(2) && timeZone(lexer) && lexer.atEnd();
}

bool isGMonthDay(std::string_view text) {
    Lexer lexer(text);
    return lexer.takeWord("--") && lexer.exactDigits(2) && lexer.take('-') && lexer.exactDigits(2) &&
           timeZone(lexer) && lexer.atEnd();
}

bool isGDay(std::string_view text) {
    Lexer lexer(text);
    return lexer.takeWord("---") && lexer.exactDigits(2) && timeZone(lexer) && lexer.atEnd();
}

// -?P(nY)?(nM)?(nD)?(T(nH)?(nM)?(n(.n)?S)?)? with at least one number, and at least one
// component after a T.
bool isDuration(std::string_view text) {
    Lexer lexer(text);
    lexer.take('-');
    if (!lexer.take('P')) return false;
    bool any = false;
    // Each date component is a number followed by its designator, in the order Y, M, D.
    auto component = [&](std::string_view designators, bool allowFraction) {
        for (char designator : designators) {
            // The trial runs on a copy, because the number may belong to a later designator. In
            // "P3D" the 3 is read for Y and for M, dropped both times, and kept for D.
            Lexer probe = lexer;
            if (probe.digits() == 0) return;
            // Only seconds may carry a fraction. For "1.5S" the tries for H and M stop at the
            // point and are dropped; the try for S takes the point and the 5.
            if (allowFraction && designator == 'S' && probe.take('.') && probe.digits() == 0) return;
            if (!probe.take(designator)) continue;
            lexer = probe;
            any = true;
        }
    };
    component("YMD", false);
    if (lexer.take('T')) {
        const bool before = any;
        // Reset so that the part after T has to supply a component of its own: "P1DT" fails
        // although a day was found.
        any = false;
        component("HMS", true);
        if (!any) return false;
        any = any || before;
    }
    return any && lexer.atEnd();
}

bool isHexBinary(std::string_view text) {
    // Each byte takes two digits, so an odd length cannot be valid. Empty text passes as zero
    // bytes.
    if (text.size() % 2 != 0) return false;
    for (char c : text) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}

// Judges each character separately. White space inside the text is allowed, so line-wrapped data
// passes.
bool isBase64Binary(std::string_view text) {
    for (char c : text) {
        const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' ||
                          c == '/' || c == '=' || isXmlSpace(c);
        if (!fits) return false;
    }
    return true;
}

using LexicalRule = bool (*)(std::string_view);

struct NamedRule {
    std::string_view type;
    LexicalRule rule;
};

// Searched by exact, case-sensitive type name. float and double share one rule because their
// written forms are the same.
constexpr std::array kLexicalRules{
    NamedRule{"decimal", isDecimal},     NamedRule{"float", isFloat},
    NamedRule{"double", isFloat},        NamedRule{"date", isDate},
    NamedRule{"dateTime", isDateTime},   NamedRule{"time", isTime},
    NamedRule{"gYear", isGYear},         NamedRule{"gYearMonth", isGYearMonth},
    NamedRule{"gMonth", isGMonth},       NamedRule{"gMonthDay", isGMonthDay},
    NamedRule{"gDay", isGDay},           NamedRule{"duration", isDuration},
    NamedRule{"hexBinary", isHexBinary}, NamedRule{"base64Binary", isBase64Binary},
};

// Builds the message in two steps: a label for the type is looked up first and then inserted into
// the general sentence. Types without a label of their own show their type name.
std::string invalidValue(std::string_view value, std::string_view type) {
    std::string label;
    if (type == "boolean") {
        label = model::text("validate.type.boolean");
    } else if (type == "date") {
        label = model::text("validate.type.date");
    } else if (type == "dateTime") {
        label = model::text("validate.type.dateTime");
    } else {
        label = model::text("validate.type.other", {{"type", std::string(type)}});
    }
    return model::text("validate.invalidValue", {{"value", std::string(value)}, {"label", label}});
}

}  // namespace

// Returns a part of the caller's text, not a copy.
std::string_view trimXmlSpace(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The Lexer settles the form first, because from_chars alone would also accept words such as "inf"
// and stop quietly before trailing characters. Nothing is trimmed here, so " 5" gives nothing.
std::optional<double> parseNumber(std::string_view text) {
    Lexer lexer(text);
    if (!decimalPart(lexer)) return std::nullopt;
    if (lexer.take('e') || lexer.take('E')) {
        lexer.sign();
        if (lexer.digits() == 0) return std::nullopt;
    }
    if (!lexer.atEnd()) return std::nullopt;
    // from_chars takes no leading '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched in this case, so the result has to be chosen here. "1e999"
    // gives infinity, and "-1e-999" gives negative zero because its exponent starts with a minus.
    if (error == std::errc::result_out_of_range) {
        // Beyond double's range: infinitely large or practically zero, by the text's own shape.
        const bool negative = text.front() == '-';
        const auto exponent = text.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && text.substr(exponent + 1, 1) == "-";
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // Continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters: "é" is two bytes but adds one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string_view firstCodePoints(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of character n + 1, so no character is split. With n
            // = 1, "éa" gives the two bytes of "é". Text of n or fewer characters is returned
            // whole.
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

std::optional<std::string> builtinValueError(std::string_view text, std::string_view type) {
    // White space is part of the value for these types. For the others it is removed first, so " 5
    // " is a valid int, and messages quote the trimmed text.
    const bool keepsSpace = type == "string" || type == "normalizedString" || type == "anySimpleType";
    const std::string_view value = keepsSpace ? text : trimXmlSpace(text);
    if (isIntegerType(type)) return integerError(value, type);
    if (type == "boolean") {
        if (value == "true" || value == "false" || value == "1" || value == "0") return std::nullopt;
        return invalidValue(value, type);
    }
    for (const auto& [name, rule] : kLexicalRules) {
        if (name != type) continue;
        if (rule(value)) return std::nullopt;
        return invalidValue(value, type);
    }
    // A type with no rule here is not an error.
    return std::nullopt;
}

}  // namespace quillmar::soap
