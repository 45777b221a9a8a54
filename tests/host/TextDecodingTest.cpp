/*
 * Checks how bytes become UTF-8 text: a byte order mark decides first, then the label, then UTF-8,
 * and undecodable input turns into U+FFFD instead of an error. A parameterized table covers the
 * rules for decodeText(); the plain tests cover validation, the charset parameter, the label table
 * and the variant that takes ownership of its input. Expected text is written as UTF-8 bytes in
 * hex escapes, so the results do not depend on the encoding of the source.
 */
#include "host/TextDecoding.h"

#include <gtest/gtest.h>

namespace quillmar::host {
namespace {

// `name` becomes part of the test's name, so it has to be unique and made of letters and digits.
// Bytes with a NUL inside need the std::string constructor with a length.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string label;
    std::string expected;
};

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, decodesLikeTheEncodingStandard) {
    const auto& c = GetParam();
    EXPECT_EQ(decodeText(c.bytes, c.label), c.expected);
}

// Some literals are split, as in "a\xFF" "b", because a hex escape swallows the hex digits that
// follow. A cut-off E2 82 gives one replacement, since both bytes began a valid sequence. ED A0 80
// gives three: after ED a byte above 9F is not allowed, so each byte fails on its own. For
// ISO-8859-1 the byte 80 becomes the euro sign, as in windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTextTest,
    ::testing::Values(DecodeCase{"plainUtf8", "gr\xC3\xBC\xC3\x9F", "", "gr\xC3\xBC\xC3\x9F"},
                      DecodeCase{"utf8BomIsRemoved", "\xEF\xBB\xBFhi", "", "hi"},
                      DecodeCase{"bomWinsOverLabel", "\xEF\xBB\xBF\xC3\xA4", "iso-8859-1", "\xC3\xA4"},
                      DecodeCase{"utf16LeBom", std::string("\xFF\xFEh\0i\0", 6), "", "hi"},
                      DecodeCase{"utf16BeBom", std::string("\xFE\xFF\0h\0i", 6), "utf-8", "hi"},
                      DecodeCase{"latin1MeansWindows1252", "\xE4\x80", "ISO-8859-1", "\xC3\xA4\xE2\x82\xAC"},
                      DecodeCase{"windows1252UnassignedByteIsC1Control", "\x81", "windows-1252", "\xC2\x81"},
                      DecodeCase{"labelIsTrimmedAndCaseInsensitive", "\xE4", "  Latin1\t", "\xC3\xA4"},
                      DecodeCase{"unknownLabelMeansUtf8", "\xC3\xA4", "klingon", "\xC3\xA4"},
                      DecodeCase{"isoLatin2ThroughIcu", "\xB1", "iso-8859-2", "\xC4\x85"},
                      DecodeCase{"iso885916OwnTable", "\xA4\xAA\xE4", "iso-8859-16",
                                 "\xE2\x82\xAC\xC8\x98\xC3\xA4"},
                      DecodeCase{"koi8r", "\xC1", "koi8-r", "\xD0\xB0"},
                      DecodeCase{"shiftJis", "\x82\xA0", "shift_jis", "\xE3\x81\x82"},
                      DecodeCase{"utf16LabelIsLittleEndian", std::string("h\0i\0", 4), "utf-16", "hi"},
                      DecodeCase{"replacementEncoding", "abc", "iso-2022-kr", "\xEF\xBF\xBD"},
                      DecodeCase{"userDefined", "a\x80", "x-user-defined", "a\xEF\x9E\x80"},
                      DecodeCase{"invalidUtf8ByteBecomesReplacement",
                                 "a\xFF"
                                 "b",
                                 "",
                                 "a\xEF\xBF\xBD"
                                 "b"},
                      DecodeCase{"truncatedSequenceIsOneReplacement", "a\xE2\x82", "", "a\xEF\xBF\xBD"},
                      DecodeCase{"badContinuationIsReprocessed",
                                 "\xE2\x82"
                                 "A",
                                 "",
                                 "\xEF\xBF\xBD"
                                 "A"},
                      DecodeCase{"surrogateEncodingIsRejectedPerByte", "\xED\xA0\x80", "",
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      DecodeCase{"nulIsKept", std::string("a\0b", 3), "", std::string("a\0b", 3)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TextDecodingTest, validatesUtf8) {
    EXPECT_TRUE(isValidUtf8(""));
    // Long enough to reach a path that handles ASCII in blocks; the truncated case below puts its
    // error right behind eight such bytes.
    EXPECT_TRUE(isValidUtf8("plain ascii that is longer than eight bytes"));
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(isValidUtf8("abcdefgh\xE2\x82"));  // truncated after a long ASCII run
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
}

TEST(TextDecodingTest, readsCharsetParameter) {
    // Quotes and surrounding spaces are removed and the parameter name is matched without regard
    // to case, but the value keeps its spelling.
    EXPECT_EQ(charsetFromContentType("text/xml; charset=\"ISO-8859-1\""), "ISO-8859-1");
    EXPECT_EQ(charsetFromContentType("text/xml;CHARSET = utf-8 ;foo=bar"), "utf-8");
    EXPECT_EQ(charsetFromContentType("application/json"), std::nullopt);
    // The whole value is dropped; its readable beginning "utf-8" is not used.
    EXPECT_EQ(charsetFromContentType("text/plain; charset=utf-8\xC3\xA4"),
              std::nullopt);  // not visible ASCII
}

TEST(TextDecodingTest, resolvesEveryStandardEncodingThroughItsLabels) {
    // Different labels lead to one canonical name. Being a known label is what counts: "utf-32"
    // has no entry, so the caller gets nothing back.
    EXPECT_EQ(encodingForLabel("unicode-1-1-utf-8"), "UTF-8");
    EXPECT_EQ(encodingForLabel("x-x-big5"), "Big5");
    EXPECT_EQ(encodingForLabel("866"), "IBM866");
    EXPECT_EQ(encodingForLabel("us-ascii"), "windows-1252");
    EXPECT_EQ(encodingForLabel("utf-32"), std::nullopt);
    // Each converter must exist: a missing one would fall back to UTF-8 and give U+FFFD here.
    for (const char* label :
         {"ibm866",       "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
          "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i", "iso-8859-10",  "iso-8859-13",
          "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "koi8-u",       "macintosh",
          "windows-874",  "windows-1250", "windows-1251", "windows-1253", "windows-1254",
          "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic"}) {
        SCOPED_TRACE(label);
        // 0xE4 stands for a character in each of these encodings, but alone it is incomplete
        // UTF-8. A replacement character therefore gives away the fallback.
        const std::string text = decodeText("\xE4", label);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
    }
    // The multi-byte encodings need a full sequence, so they are tested apart from the single-byte
    // list.
    EXPECT_EQ(decodeText("\xC4\xE3", "gbk"), "\xE4\xBD\xA0");
    EXPECT_EQ(decodeText("\xC4\xE3", "gb18030"), "\xE4\xBD\xA0");
    EXPECT_EQ(decodeText("\xA4\x40", "big5"), "\xE4\xB8\x80");
    EXPECT_EQ(decodeText("\xA4\xA2", "euc-jp"), "\xE3\x81\x82");
    // ESC $ B switches to the two-byte Japanese set, 24 22 is the character, and ESC ( B switches
    // back to ASCII. The escapes leave nothing in the output.
    EXPECT_EQ(decodeText("\x1B$B$\"\x1B(B", "iso-2022-jp"), "\xE3\x81\x82");
    EXPECT_EQ(decodeText("\xB0\xA1", "euc-kr"), "\xEA\xB0\x80");
}

TEST(TextDecodingTest, ownedTextDecodesLikeTheViewAndKeepsValidUtf8InPlace) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"plain UTF-8", "gr\xC3\xBC\xC3\x9F dich", ""},
        {"UTF-8 label", "gr\xC3\xBC\xC3\x9F", "utf-8"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFmark", "windows-1252"},
        {"invalid UTF-8", "a\xFF\xC3", ""},
        {"latin-1 label", "\xE4", "ISO-8859-1"},
        {"UTF-16 byte order mark", std::string("\xFF\xFEh\0i\0", 6), ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owning variant gets its own copy, so the bytes in the table are still intact for the
        // second call.
        EXPECT_EQ(decodeOwnedText(std::string(c.bytes), c.label), decodeText(std::string_view(c.bytes), c.label));
    }
    // One mebibyte lies on the heap, so moving the string hands over its buffer and the address
    // stays the same. A short string could be stored inside the object and would change its
    // address even without a real copy. The pointer has to be taken before the move.
    std::string large(1 << 20, 'x');
    const char* storage = large.data();
    EXPECT_EQ(decodeOwnedText(std::move(large), "").data(), storage) << "a valid UTF-8 body is not copied";
}

}  // namespace
}  // namespace quillmar::host
