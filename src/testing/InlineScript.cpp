/*
 * Rewrites small Groovy-style scripts as JavaScript function bodies and formats points in time by
 * letter patterns. The rewrite is textual: regular expressions replace casts and declarations in a
 * fixed order, then the result is cut into statements and the last one becomes the return value.
 * The date formatter is independent of this. It resolves the time zone, splits the instant into
 * date, clock and offset, and walks the pattern one run of equal letters at a time. Neither part
 * changes state that outlives a call.
 */
#include "InlineScript.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <vector>

namespace quillmar::testing {
namespace {

std::string trim(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Cuts at semicolons and line feeds that stand outside quotes and brackets, and drops blank
// statements. A call spread over several lines therefore stays whole: "a = f(1,\n2)\na" gives "a =
// f(1,\n2)" and "a". The three bracket kinds share one counter, so a bracket left open makes the
// rest a single statement.
std::vector<std::string> splitStatements(std::string_view code) {
    std::vector<std::string> statements;
    std::string current;
    int depth = 0;
    char quote = 0;
    const auto endStatement = [&] {
        std::string statement = trim(current);
        if (!statement.empty()) statements.push_back(std::move(statement));
        current.clear();
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quote != 0) {
            current += c;
            // The escaped character is copied together with its backslash, so \' inside a string
            // does not end it.
            if (c == '\\' && i + 1 < code.size()) {
                current += code[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && (c == ';' || c == '\n')) {
            endStatement();
            continue;
        }
        current += c;
    }
    // The last statement usually has no separator after it, so it is closed here.
    endStatement();
    return statements;
}

// Tells the keyword from a longer identifier: "return" and "return(x)" count, "returned" and
// "return_1" do not.
bool beginsWithWordReturn(const std::string& statement) {
    if (!statement.starts_with("return")) return false;
    if (statement.size() == 6) return true;
    const char next = statement[6];
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
             next == '_' || next == '$');
}

// The width counts digits only and the sign goes in front of the zeros: -5 at width 2 gives "-05".
// Longer numbers are never cut, so 2024 at width 1 stays "2024".
std::string padded(long long value, std::size_t width) {
    std::string digits = std::to_string(std::llabs(value));
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

constexpr std::array<const char*, 12> monthNames = {"Januar",    "Februar", "März",     "April",
                                                    "Mai",       "Juni",    "Juli",     "August",
                                                    "September", "Oktober", "November", "Dezember"};
constexpr std::array<const char*, 12> shortMonthNames = {"Jan",  "Feb", "März", "Apr", "Mai", "Juni",
                                                         "Juli", "Aug", "Sept", "Okt", "Nov", "Dez"};
// Qt counts weekdays from Monday = 1.
constexpr std::array<const char*, 7> weekdayNames = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                     "Freitag", "Samstag",  "Sonntag"};
constexpr std::array<const char*, 7> shortWeekdayNames = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// The sign is taken off first, so that division and remainder work on a positive number: -210
// minutes gives "-03:30" or "-0330". Without minutes the remainder is dropped, so 330 gives "+05".
std::string offsetText(int minutes, bool withMinutes, bool withColon) {
    const int magnitude = std::abs(minutes);
    std::string out = minutes < 0 ? "-" : "+";
    out += padded(magnitude / 60, 2);
    if (withMinutes) {
        if (withColon) out += ':';
        out += padded(magnitude % 60, 2);
    }
    return out;
}

}  // namespace

std::string rewriteInlineScript(std::string_view code) {
    // The lookahead leaves the opening parenthesis in place, where it becomes the argument list of
    // Math.trunc: "(int) (x / 2)" turns into "Math.trunc(x / 2)".
    static const std::regex truncatingCast(R"(\((?:int|long|short|byte)\)[ \t]*(?=\())");
    static const std::regex cast(R"(\((?:int|long|short|byte|double|float|String)\)[ \t]*)");
    // The closing lookahead keeps a comparison with == from being read as an initialiser.
    static const std::regex declaration(
        R"(\b(?:def|String|int|long|double|float|boolean|Date|var)[ \t]+([A-Za-z_$][A-Za-z0-9_$]*)[ \t]*=(?!=))");
    // Truncating casts must go first, because the next pattern also matches them and would delete
    // them without the truncation. Altogether "int n = (int) (x / 2); n + 1" becomes "let n =
    // Math.trunc(x / 2)" and "return (n + 1)".
    std::string rewritten = std::regex_replace(std::string(code), truncatingCast, "Math.trunc");
    rewritten = std::regex_replace(rewritten, cast, "");
    rewritten = std::regex_replace(rewritten, declaration, "let $1 =");

    std::vector<std::string> statements = splitStatements(rewritten);
    // A script with nothing but white space and separators yields an empty string.
    if (statements.empty()) return "return \"\"";
    if (!beginsWithWordReturn(statements.back())) statements.back() = "return (" + statements.back() + ")";
    std::string body;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i > 0) body += ";\n";
        body += statements[i];
    }
    return body;
}

Result<std::string> formatDate(double millisecondsSinceEpoch, std::string_view pattern,
                               std::string_view zone) {
    // Must come before the conversion to an integer below, which is undefined for NaN and
    // infinities.
    if (!std::isfinite(millisecondsSinceEpoch)) return Error{"Invalid time value"};
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    if (!zone.empty()) {
        timeZone = QTimeZone(QByteArray(zone.data(), static_cast<qsizetype>(zone.size())));
        if (!timeZone.isValid()) return Error{"Invalid time zone: " + std::string(zone)};
    }
    // Rounds down rather than towards zero, so half a millisecond before the epoch belongs to -1
    // and not to 0.
    const auto msecs = static_cast<qint64>(std::floor(millisecondsSinceEpoch));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecs, timeZone);
    const QDate date = time.date();
    const QTime clock = time.time();
    // Qt gives the offset in seconds for this very instant, daylight saving included. It is
    // rounded to whole minutes for Z and X.
    const int offsetMinutes =
        static_cast<int>(std::lround(static_cast<double>(timeZone.offsetFromUtc(time)) / 60.0));

    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Two quotes in a row stand for one quote, inside quoted text as well as outside. Other
        // quoted text is copied as it is: "H 'Uhr'" at nine gives "9 Uhr". If the closing quote is
        // absent, the text runs to the end of the pattern.
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            while (j < pattern.size()) {
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        out += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j++];
            }
            i = j + 1;
            continue;
        }
        // The bytes of multi-byte UTF-8 characters also pass through here unchanged.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out += c;
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        i += n;
        switch (c) {
            case 'y':
                // The extra 100 keeps the two digits non-negative for years below zero: -5 gives
                // 95.
                out += n == 2 ? padded(((date.year() % 100) + 100) % 100, 2) : padded(date.year(), n);
                break;
            case 'M':
                if (n <= 2) {
                    out += padded(date.month(), n);
                } else {
                    out +=
                        (n == 3 ? shortMonthNames : monthNames)[static_cast<std::size_t>(date.month() - 1)];
                }
                break;
            case 'd':
                out += padded(date.day(), n);
                break;
            case 'D':
                out += padded(date.dayOfYear(), n);
                break;
            case 'H':
                out += padded(clock.hour(), n);
                break;
            case 'h':
                // Midnight and noon both read 12, and 13 reads 1.
                out += padded(clock.hour() % 12 == 0 ? 12 : clock.hour() % 12, n);
                break;
            case 'm':
                out += padded(clock.minute(), n);
                break;
            case 's':
                out += padded(clock.second(), n);
                break;
            case 'S':
                // Fewer than three letters still give three digits, and more letters append zeros:
                // 7 ms is "007" for S and "00700" for SSSSS.
                out += padded(clock.msec(), 3);
                if (n > 3) out.append(n - 3, '0');
                break;
            case 'E':
                out += (n <= 3 ? shortWeekdayNames
                               : weekdayNames)[static_cast<std::size_t>(date.dayOfWeek() - 1)];
                break;
            case 'a':
                out += clock.hour() < 12 ? "AM" : "PM";
                break;
            case 'Z':
                out += offsetText(offsetMinutes, true, false);
                break;
            case 'X':
                // One letter gives "+01", two "+0100", three or more "+01:00"; a zero offset is
                // "Z" at any length.
                out += offsetMinutes == 0 ? std::string("Z") : offsetText(offsetMinutes, n >= 2, n >= 3);
                break;
            default:
                return Error{std::string("Datumsformat: Buchstabe „") + c + "“ wird nicht unterstützt"};
        }
    }
    return out;
}

}  // namespace quillmar::testing
