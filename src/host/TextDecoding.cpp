/*
 * Converts bytes of a declared or assumed encoding to UTF-8. A byte order mark outranks the
 * caller's label; otherwise the label is looked up in a sorted table, and a missing or unknown one
 * means UTF-8. The resulting encoding name picks the route: the UTF-8 decoder here, a 128-entry
 * table for some single-byte encodings, or an ICU converter for the rest. Malformed input does not
 * make decoding fail, since the UTF-8 decoder substitutes U+FFFD and also serves as the fallback
 * when ICU reports an error. The functions share only constant tables.
 */
#include "TextDecoding.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace quillmar::host {
namespace {

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Both views point at string literals, so an encoding name taken from the table stays valid for
// the whole run. Labels must be lower case, because lookups compare against a lower-cased key.
struct LabelEntry {
    std::string_view label;
    std::string_view encoding;
};

// The label table of the Encoding Standard, sorted by label for binary search.
constexpr auto kLabels = std::to_array<LabelEntry>({
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"chinese", "GBK"},
    {"cn-big5", "Big5"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"cp819", "windows-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "Big5"},
    {"cseuckr", "EUC-KR"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GBK"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "EUC-KR"},
    {"csmacintosh", "macintosh"},
    {"csshiftjis", "Shift_JIS"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "windows-874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"},
    {"gb18030", "gb18030"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", "replacement"},
    {"ibm819", "windows-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "windows-874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-100", "windows-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "windows-1254"},
    {"iso-ir-149", "EUC-KR"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GBK"},
    {"iso8859-1", "windows-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "windows-874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "windows-1254"},
    {"iso88591", "windows-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "windows-874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "windows-1254"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"l1", "windows-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "windows-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "windows-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8-I"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "windows-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-31j", "Shift_JIS"},
    {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"},
    {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"},
    {"x-cp1253", "windows-1253"},
    {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"},
    {"x-cp1256", "windows-1256"},
    {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"x-sjis", "Shift_JIS"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"},
    {"x-x-big5", "Big5"},
});

// ICU converter names for the Standard's encodings where the names differ. The mapped converters are
// the ones whose tables match the Standard's index tables.
std::string_view icuConverterFor(std::string_view encoding) {
    // The "-I" variant differs from ISO-8859-8 in text direction, not in its byte table, so one
    // converter serves both.
    if (encoding == "ISO-8859-8-I") return "ISO-8859-8";
    if (encoding == "Big5") return "Big5-HKSCS";
    if (encoding == "Shift_JIS") return "windows-31j";
    if (encoding == "EUC-KR") return "windows-949";
    if (encoding == "GBK") return "windows-936";
    // Names not listed above go to ICU as they are, for example KOI8-R.
    return encoding;
}

using HighHalf = std::array<char16_t, 128>;  // code points of the bytes 0x80..0xFF

// Starting point for the tables below: index i stands for byte 0x80 + i and holds the code point
// of the same number, so byte 0xE9 sits at index 0x69 as U+00E9.
constexpr HighHalf latin1HighHalf() {
    HighHalf table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(0x80 + i);
    return table;
}

// windows-1252: Latin-1 except 0x80..0x9F; the five unassigned bytes stay C1 controls.
constexpr HighHalf kWindows1252 = [] {
    HighHalf table = latin1HighHalf();
    // One entry per byte from 0x80 on: byte 0x80 becomes U+20AC, the euro sign, while 0x81 stays
    // U+0081.
    constexpr char16_t c1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only the first 32 entries are replaced; bytes 0xA0 to 0xFF keep their Latin-1 meaning.
    for (std::size_t i = 0; i < 32; ++i) table[i] = c1[i];
    return table;
}();

// ISO-8859-16, which ICU does not ship: Latin-1 except these bytes of 0xA0..0xFF.
constexpr HighHalf kIso885916 = [] {
    HighHalf table = latin1HighHalf();
    constexpr std::pair<unsigned char, char16_t> changes[] = {
        {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E}, {0xA6, 0x0160},
        {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A}, {0xAF, 0x017B}, {0xB2, 0x010C},
        {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D}, {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219},
        {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106},
        {0xD0, 0x0110}, {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
        {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144}, {0xF5, 0x0151},
        {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B}};
    // The pairs name whole bytes, so the offset is taken off here: 0xA4 lands at index 0x24 and
    // becomes U+20AC. A byte below 0x80 in the list would index outside the table.
    for (const auto& [byte, cp] : changes) table[byte - 0x80] = cp;
    return table;
}();

// x-user-defined: the high bytes map into the private use area at U+F780.
constexpr HighHalf kUserDefined = [] {
    HighHalf table{};
    // Byte 0x80 becomes U+F780 and byte 0xFF becomes U+F7FF, so the original byte can be recovered
    // from the low eight bits of the code point.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(0xF780 + i);
    return table;
}();

// Writes one to three bytes, which covers code points up to U+FFFF; that is enough for the
// char16_t tables that feed it. U+20AC comes out as E2 82 AC. A larger code point would need a
// four-byte branch, and a surrogate would produce invalid UTF-8, so neither may be passed in.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Cannot fail: each input byte gives exactly one code point, ASCII directly and the rest through
// the table at index byte - 0x80.
std::string decodeSingleByte(std::string_view bytes, const HighHalf& high) {
    std::string out;
    // A guess at half as much again for the high bytes that grow to two or three bytes; the string
    // still grows if that is too little.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            appendUtf8(out, high[b - 0x80]);
        }
    }
    return out;
}

// Goes through UTF-16 inside ICU and then to UTF-8. An encoding for which no converter opens, or a
// conversion that reports an error, is decoded as lossy UTF-8 instead, so the caller gets text
// either way.
std::string decodeWithIcu(std::string_view bytes, std::string_view encoding) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(icuConverterFor(encoding));
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.c_str(), &status),
                                                                 &ucnv_close);
    if (U_FAILURE(status) || !converter) return decodeUtf8Lossy(bytes);
    // Malformed sequences are substituted instead of ending the conversion. ICU calls do nothing
    // once status holds a failure, so the single check after the conversion covers this call too.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return decodeUtf8Lossy(bytes);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The UTF-8 rules of the Encoding Standard for a lead byte at p[i] (>= 0x80): how many
// continuation bytes follow and the allowed range of the first of them.
struct SequenceRule {
    std::size_t continuations = 0;  // 0: the lead byte itself is invalid
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
};

// The narrowed ranges for the second byte shut out what UTF-8 forbids: below A0 after E0 and below
// 90 after F0 are overlong forms, above 9F after ED are surrogates, and above 8F after F4 lies
// beyond U+10FFFF. Leads 80 to C1 and F5 to FF match no line and get the default rule with zero
// continuations.
SequenceRule ruleFor(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    // This range includes ED, so the ED line has to come first or surrogates would be accepted.
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    return {};
}

// How many bytes from p[i] on form a valid prefix of a sequence (the lead byte included).
std::size_t validPrefixLength(const unsigned char* p, std::size_t n, std::size_t i) {
    // Requires i < n, as the lead byte is read without a check.
    const SequenceRule rule = ruleFor(p[i]);
    // An invalid lead still counts as one byte, which lets a caller step past it.
    if (rule.continuations == 0) return 1;
    std::size_t j = i + 1;
    unsigned char lower = rule.lower, upper = rule.upper;
    for (std::size_t k = 0; k < rule.continuations; ++k, ++j) {
        // The end of input stops the count just like a bad byte, so a sequence cut off at the end
        // yields the length of what is there.
        if (j >= n || p[j] < lower || p[j] > upper) break;
        // The lead byte narrows only the first continuation byte; later ones may be anything from
        // 80 to BF.
        lower = 0x80;
        upper = 0xBF;
    }
    // For E2 82 41 this is 2: the lead and one continuation fit, and 41 breaks the sequence.
    return j - i;
}

// The length of the complete, valid sequence starting at p[i], or 0 when there is none.
std::size_t completeSequenceLength(const unsigned char* p, std::size_t n, std::size_t i) {
    const SequenceRule rule = ruleFor(p[i]);
    // Needed before the comparison below: for an invalid lead validPrefixLength returns 1, which
    // equals 0 + 1 and would pass as a complete sequence.
    if (rule.continuations == 0) return 0;
    const std::size_t prefix = validPrefixLength(p, n, i);
    return prefix == rule.continuations + 1 ? prefix : 0;
}

// The ASCII whitespace set of the Encoding Standard; vertical tab is not part of it, unlike in
// std::isspace.
bool isAsciiWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Returns a view into the argument, so the result lives only as long as the text behind it.
std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && isAsciiWhitespace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isAsciiWhitespace(s.back())) s.remove_suffix(1);
    return s;
}

// Changes only A to Z and ignores the locale, so label matching gives the same result on every
// system; bytes outside ASCII stay as they are.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // Read as unsigned, because a plain char may be signed and would then put bytes from 0x80 up
    // below every range limit.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Skip ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            // Copying avoids an unaligned or wrongly typed read; compilers usually turn it into a
            // single load.
            std::memcpy(&chunk, p + i, 8);
            // The mask picks the top bit of each of the eight bytes, so a nonzero result means at
            // least one is not ASCII. The byte-wise code below then finds it, and byte order does
            // not matter.
            if (chunk & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The fast loop can consume the input exactly, and p[i] must not be read then.
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // A truncated sequence at the end gives 0 as well, so it makes the whole text invalid.
        const std::size_t length = completeSequenceLength(p, n, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Valid input is copied unchanged. Otherwise valid sequences are kept byte for byte and only the
// broken stretches are replaced, so the result is always valid UTF-8.
std::string decodeUtf8Lossy(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n + 16);
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out += static_cast<char>(p[i]);
            ++i;
            continue;
        }
        const std::size_t length = completeSequenceLength(p, n, i);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            // One U+FFFD for the maximal invalid subpart; the byte that broke it starts anew.
            out += kReplacement;
            // E2 82 41 gives one U+FFFD for the first two bytes, then "A". ED A0 80 gives three,
            // since A0 may not follow ED and the two bytes left over are invalid leads. At least
            // one byte is consumed, so the loop ends.
            i += std::max<std::size_t>(1, validPrefixLength(p, n, i));
        }
    }
    return out;
}

// Surrounding whitespace and letter case do not matter: " Latin1 " finds "latin1" and yields
// "windows-1252". The returned view points into the static table, not into the argument.
std::optional<std::string_view> encodingForLabel(std::string_view label) {
    const std::string key = asciiLower(trimAscii(label));
    // Binary search relies on the byte-wise order of the labels; an entry inserted out of order
    // could make itself or others unreachable.
    const auto it = std::lower_bound(kLabels.begin(), kLabels.end(), key,
                                     [](const LabelEntry& e, const std::string& k) { return e.label < k; });
    // lower_bound gives the first label not less than the key, which for an unknown label is
    // merely a neighbour, hence the equality test.
    if (it == kLabels.end() || it->label != key) return std::nullopt;
    return it->encoding;
}

// Walks the parts between semicolons and returns the value of the first one named charset, in any
// letter case. It does not check that the label is known; encodingForLabel does that later.
std::optional<std::string> charsetFromContentType(std::string_view contentType) {
    for (char c : contentType) {
        const auto u = static_cast<unsigned char>(c);
        // A control character other than tab, or any byte outside printable ASCII, discards the
        // whole header value, even if a charset precedes it.
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return std::nullopt;
    }
    std::size_t start = 0;
    // After the last part start becomes size + 1, which ends the loop; with "<=" an empty part at
    // the end is still visited, and substr accepts a start equal to the size.
    while (start <= contentType.size()) {
        std::size_t end = contentType.find(';', start);
        if (end == std::string_view::npos) end = contentType.size();
        const std::string_view part = trimAscii(contentType.substr(start, end - start));
        const std::size_t eq = part.find('=');
        if (eq != std::string_view::npos && asciiLower(trimAscii(part.substr(0, eq))) == "charset") {
            // For charset="utf-8" the two loops strip the quotes and leave utf-8. A parameter with
            // nothing after '=' yields an empty string, not nullopt.
            std::string_view value = part.substr(eq + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '"')) value.remove_suffix(1);
            return std::string(value);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The marks are tested first and cut off, so they never show up in the text. Bytes FF FE 41 00
// decode to "A" whatever the label says.
std::string decodeText(std::string_view bytes, std::string_view label) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return decodeUtf8Lossy(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return decodeWithIcu(bytes.substr(2), "UTF-16BE");
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return decodeWithIcu(bytes.substr(2), "UTF-16LE");

    // An empty label and one the table does not know both end up as UTF-8 in the next line.
    const auto encoding = label.empty() ? std::nullopt : encodingForLabel(label);
    if (!encoding || *encoding == "UTF-8") return decodeUtf8Lossy(bytes);
    // These three encodings use the tables above, which fix the meaning of every high byte without
    // ICU.
    if (*encoding == "windows-1252") return decodeSingleByte(bytes, kWindows1252);
    if (*encoding == "ISO-8859-16") return decodeSingleByte(bytes, kIso885916);
    if (*encoding == "x-user-defined") return decodeSingleByte(bytes, kUserDefined);
    // Such content is deliberately not decoded: any non-empty input becomes a single U+FFFD,
    // whatever its length.
    if (*encoding == "replacement") return bytes.empty() ? std::string() : std::string(kReplacement);
    return decodeWithIcu(bytes, *encoding);
}

// Gives the same text as decodeText but reuses the caller's buffer when the bytes are already
// valid UTF-8, which saves a copy of a large body. The conditions here mirror the order of checks
// in decodeText, so a change to one must be made in the other.
std::string decodeOwnedText(std::string&& bytes, std::string_view label) {
    const bool utf8Bom = bytes.size() >= 3 && std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF";
    // A UTF-16 mark rules out the shortcut even when the label says UTF-8, because decodeText lets
    // the mark win.
    const bool otherBom = !utf8Bom && bytes.size() >= 2 &&
                          (std::string_view(bytes).substr(0, 2) == "\xFE\xFF" ||
                           std::string_view(bytes).substr(0, 2) == "\xFF\xFE");
    const auto encoding = utf8Bom || label.empty() ? std::nullopt : encodingForLabel(label);
    const bool asUtf8 = utf8Bom || (!otherBom && (!encoding || *encoding == "UTF-8"));
    // Validation starts behind the mark, the part that will be returned.
    if (!asUtf8 || !isValidUtf8(std::string_view(bytes).substr(utf8Bom ? 3 : 0))) {
        // This path only reads through a view, so the caller's string keeps its contents.
        return decodeText(std::string_view(bytes), label);
    }
    // Removing the mark shifts the remaining bytes within the same buffer, so no new allocation is
    // needed.
    if (utf8Bom) bytes.erase(0, 3);
    return std::move(bytes);
}

}  // namespace quillmar::host
