/*
 * Tests two helpers by plain input and output: rewriteInlineScript, which turns Groovy-flavoured
 * code into the text of a function body, and formatDate, which writes a millisecond timestamp by
 * pattern letters in a named zone. Tables of cases run under SCOPED_TRACE, so a failure names its
 * row. The tests share no state and need no order. Expected month and weekday names are German.
 */
#include "testing/InlineScript.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmar::testing {
namespace {

// Statements end at semicolons or line breaks outside brackets and quotes. The last one becomes
// the return value, wrapped in parentheses unless it already is a return statement.
TEST(InlineScriptTest, rewritesTheDialectIntoAFunctionBody) {
    struct Case {
        const char* name;
        std::string code;
        std::string body;
    };
    // The (int) cast has to become Math.trunc because JavaScript division keeps the fraction: 7 /
    // 2 is 3.5 there, and truncation gives the 3 of integer division.
    const Case cases[] = {
        {"empty code", "", "return \"\""},
        {"only separators", " ;\n ; ", "return \"\""},
        {"single expression", "1+1", "return (1+1)"},
        {"groovy declaration", "def n = 5; n * 2", "let n = 5;\nreturn (n * 2)"},
        {"typed declarations", "String s= 'a'\nint i =2\nDate d = new Date()",
         "let s = 'a';\nlet i =2;\nreturn (let d = new Date())"},
        {"comparison is no declaration", "int a == b", "return (int a == b)"},
        {"truncating cast", "(int)(7 / 2)", "return (Math.trunc(7 / 2))"},
        {"truncating cast with spaces", "(long)  (x)", "return (Math.trunc(x))"},
        {"plain casts removed", "(String) 42 + (double)x", "return (42 + x)"},
        {"return kept", "x = 1; return x", "x = 1;\nreturn x"},
        {"word starting with return", "returned", "return (returned)"},
        {"separators inside brackets and quotes", "f(a;b); g('x;y\\';z'); [1;\n2]",
         "f(a;b);\ng('x;y\\';z');\nreturn ([1;\n2])"},
        {"loop header keeps its semicolons", "for(;;){}; 1", "for(;;){};\nreturn (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteInlineScript(c.code), c.body);
    }
}

TEST(InlineScriptTest, formatsDatesByPatternLetters) {
    // 2024-03-05T14:07:09.045Z, a Tuesday, day 65 of a leap year.
    const double time = 1709647629045.0;
    struct Case {
        const char* pattern;
        const char* zone;
        const char* expected;
    };
    // Repeating a letter sets width or form: SSSS extends 045 on the right to 0450, while DDDD
    // pads day 65 on the left to 0065. St. John's is at -03:30 on this date, so 14:07 UTC is 10:37
    // there and HH gives 10.
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ss.SSSX", "UTC", "2024-03-05T14:07:09.045Z"},
        {"yy y yyyyy M MM MMM MMMM", "UTC", "24 2024 02024 3 03 März März"},
        {"d dd D DDDD", "UTC", "5 05 65 0065"},
        {"H h hh a m s S SSSS", "UTC", "14 2 02 PM 7 9 045 0450"},
        {"E EEE EEEE", "UTC", "Di Di Dienstag"},
        {"Z X XX XXX", "Europe/Berlin", "+0100 +01 +0100 +01:00"},
        {"Z XXX HH", "America/St_Johns", "-0330 -03:30 10"},
        {"Z", "UTC", "+0000"},
        {"'it''s' h 'o''clock' ''", "UTC", "it's 2 o'clock '"},
        {"HH 'unclosed mm", "UTC", "14 unclosed mm"},
        {"dd.MM. – ÄÖ/ss", "UTC", "05.03. – ÄÖ/09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto formatted = formatDate(time, c.pattern, c.zone);
        // ASSERT ends the test here on failure, so the next line never dereferences a result that
        // holds an error.
        ASSERT_TRUE(formatted.ok()) << formatted.error();
        EXPECT_EQ(*formatted, c.expected);
    }
}

TEST(InlineScriptTest, namesGermanMonthsAndWeekdays) {
    const char* shortMonths[] = {"Jan",  "Feb", "März", "Apr", "Mai", "Juni",
                                 "Juli", "Aug", "Sept", "Okt", "Nov", "Dez"};
    const char* months[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                            "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    for (int month = 0; month < 12; ++month) {
        // The 15th of each month of 2023, noon UTC.
        const double time = 19358.0 * 86400000.0;  // 2023-01-01
        // Days before each month in a common year, which 2023 is. February: 31 + 14 = 45 days
        // after 1 January is the 15th.
        const int monthStarts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        const double t = time + (monthStarts[month] + 14) * 86400000.0 + 12 * 3600000.0;
        SCOPED_TRACE(months[month]);
        EXPECT_EQ(*formatDate(t, "MMM|MMMM", "UTC"), std::string(shortMonths[month]) + "|" + months[month]);
    }
    // Starts with Thursday because day 0, 1 January 1970, was one.
    const char* days[] = {"Do Donnerstag", "Fr Freitag",  "Sa Samstag", "So Sonntag",
                          "Mo Montag",     "Di Dienstag", "Mi Mittwoch"};
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE(days[day]);
        EXPECT_EQ(*formatDate(day * 86400000.0, "E EEEE", "UTC"), days[day]);
    }
}

TEST(InlineScriptTest, refusesUnknownLettersZonesAndTimes) {
    const auto letter = formatDate(0, "yyyy Q", "UTC");
    ASSERT_FALSE(letter.ok());
    EXPECT_EQ(letter.error(), "Datumsformat: Buchstabe „Q“ wird nicht unterstützt");
    EXPECT_FALSE(formatDate(0, "yyyy", "Nowhere/Atlantis").ok());
    EXPECT_FALSE(formatDate(std::numeric_limits<double>::quiet_NaN(), "yyyy", "UTC").ok());
}

TEST(InlineScriptTest, usesTheMachineZoneWhenNoneIsGiven) {
    const auto formatted = formatDate(0, "yyyy", "");
    ASSERT_TRUE(formatted.ok());
    // Time 0 is still 31 December 1969 in zones west of UTC, so both years are right.
    EXPECT_TRUE(*formatted == "1970" || *formatted == "1969");
}

}  // namespace
}  // namespace quillmar::testing
