/*
 * Checks the NTLMv2 building blocks without a network: the hashes, the key and response
 * computation, the three handshake messages, strict Base64 and the search for a challenge in
 * response headers. Expected values are fixed hex digests, mostly published examples, so a test
 * compares bytes rather than repeating the algorithm. Test input is built with fromHex(),
 * challengeMessage() and the putU16()/putU32() patchers; finished messages are taken apart with
 * u16At(), u32At() and fieldAt(), which read little-endian fields at fixed offsets. The shared
 * constants are read but not changed, and tests that damage a message work on a copy.
 */
#include "host/Base64.h"
#include "host/NtlmAuth.h"
#include "host/NtlmHandshake.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillmar::host {
namespace {

// Two digits make one byte: "0c" gives 0x0C. A trailing odd digit is dropped by the loop
// condition, and text that does not start with a hex digit makes std::stoi throw.
std::string fromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The cast to unsigned char matters for bytes from 0x80 up: with a signed char, 0xE2 would be
    // negative and the shift would index in front of kHex. As written it gives 14 and 2, so "e2".
    for (char c : bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Reads from the highest byte down, so the byte at `at` ends up lowest: 05 a2 08 00 becomes
// 0x0008A205. Nothing is bounds-checked here, so `at + 3` must lie inside the message.
std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t u16At(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The payload a security buffer descriptor points to; checks that length and maximum agree.
std::string fieldAt(std::string_view message, std::size_t descriptorAt) {
    // A descriptor is eight bytes: length, maximum length, then a 32-bit offset from the start of
    // the message. For example 0800 0800 20000000 means 8 bytes at offset 32. The checks are
    // EXPECTs because ASSERT cannot be used in a function that returns a value; an offset beyond
    // the end still makes substr() throw, which fails the test.
    const std::uint16_t length = u16At(message, descriptorAt);
    EXPECT_EQ(u16At(message, descriptorAt + 2), length) << "maximum length at " << descriptorAt;
    const std::uint32_t offset = u32At(message, descriptorAt + 4);
    EXPECT_LE(offset + length, message.size()) << "field at " << descriptorAt;
    return std::string(message.substr(offset, length));
}

// Widens each character with a zero high byte, which is right for ASCII only; "User" becomes 8
// bytes. Other characters need their UTF-16 bytes written out in the test.
std::string u16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Overwrites two bytes in place and does not grow the string, so the header has to be resized
// before it is filled.
void putU16(std::string& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void putU32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// [MS-NLMP] 4.2.1 and 4.2.4: the values the NTLMv2 examples share.
const std::string kServerChallenge = fromHex("0123456789abcdef");
// A fixed client challenge takes the randomness out of the response, so the resulting bytes can be
// compared with constants.
const std::string kClientChallenge = fromHex("aaaaaaaaaaaaaaaa");
// AV pairs MsvAvNbDomainName "Domain", MsvAvNbComputerName "Server", MsvAvEOL.
const std::string kTargetInfo = fromHex(
    "02000c0044006f006d00610069006e00"
    "01000c005300650072007600650072000000"
    "0000");
// [MS-NLMP] 4.2.4.3, the CHALLENGE_MESSAGE of the NTLMv2 example.
const std::string kExampleChallenge = fromHex(
    "4e544c4d53535000020000000c000c0038000000"
    "33828ae20123456789abcdef0000000000000000"
    "2400240044000000060070170000000f"
    "44006f006d00610069006e00"
    "02000c0044006f006d00610069006e0001000c005300650072007600650072000000"
    "0000");

// A CHALLENGE_MESSAGE with the given fields; `withVersion` adds the 8-byte Version field.
std::string challengeMessage(std::uint32_t flags, std::string_view serverChallenge,
                             std::string_view targetName, std::string_view targetInfo, bool withVersion) {
    // The explicit length keeps the terminating NUL of the signature, which the const char*
    // constructor alone would cut off.
    std::string message("NTLMSSP\0", 8);
    // The fixed part is 48 bytes, or 56 with Version. Filling it with zeros leaves the reserved
    // field and the Version at zero, since no later line writes them.
    message.resize(48 + (withVersion ? 8 : 0), '\0');
    putU32(message, 8, 2);
    putU16(message, 12, static_cast<std::uint16_t>(targetName.size()));
    putU16(message, 14, static_cast<std::uint16_t>(targetName.size()));
    // The offset is the current size, so it has to be taken before the name is appended: 48 or 56.
    putU32(message, 16, static_cast<std::uint32_t>(message.size()));
    message += targetName;
    putU32(message, 20, flags);
    // Replaces eight bytes with the given challenge. It must itself be eight bytes long, or the
    // fields behind it would move away from the offsets used below.
    message.replace(24, 8, serverChallenge);
    putU16(message, 40, static_cast<std::uint16_t>(targetInfo.size()));
    putU16(message, 42, static_cast<std::uint16_t>(targetInfo.size()));
    // By now the target name is part of the message, so this offset points right behind it. With
    // the six bytes of "SRV" and no Version that is 54.
    putU32(message, 44, static_cast<std::uint32_t>(message.size()));
    message += targetInfo;
    return message;
}

TEST(NtlmAuthTest, md4MatchesTheTestSuiteOfRfc1320) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(toHex(md4(input)), digest) << '"' << input << '"';
    // Lengths around the padding and block boundaries (digests from pycryptodome's MD4).
    const std::pair<std::size_t, std::string> lengths[] = {
        {55, "92f32bb82c95ad10e8f87ae58ab06807"},  {56, "374d5f08103b7092c83b4626ebceffab"},
        {63, "2870452596e98fffd48332289b3472b9"},  {64, "b1abf956a5ae6f3221e5fe85e300fbb0"},
        {65, "afc1a3308fc176a53238a09aeddec2e6"},  {119, "b55ae15e41e55643b0c3daad5e05c905"},
        {120, "d8f9adfc41ec43552619606c70cfd287"},
    };
    // MD4 appends one marker byte and an eight-byte length and fills up to 64 bytes. 55 + 1 + 8 is
    // exactly one block, while 56 spills into a second; 119 and 120 are the same edge one block
    // later, and 63 to 65 cross the block size itself.
    for (const auto& [n, digest] : lengths)
        EXPECT_EQ(toHex(md4(std::string(n, 'x'))), digest) << n << " bytes";
}

// The keys are 16 and 4 bytes, both shorter than the 64-byte MD5 block, so these vectors take the
// path that pads the key with zeros.
TEST(NtlmAuthTest, hmacMd5MatchesRfc2202) {
    EXPECT_EQ(toHex(hmacMd5(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(toHex(hmacMd5("Jefe", "what do ya want for nothing?")), "750c783e6ab0b503eaa86e310a5db738");
}

// [MS-NLMP] 4.2.4.1.1: NTOWFv2 and LMOWFv2 of user "User", domain "Domain", password "Password".
TEST(NtlmAuthTest, ntowfv2MatchesTheMsNlmpExample) {
    // The key depends on the password, the upper-cased user name and the domain as typed. It is
    // kept as the reference for the comparisons below, hence the ASSERT before it is dereferenced.
    auto key = ntowfv2("Password", "User", "Domain");
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(toHex(*key), "0c868a403bfd7a93a3001ef22ef02e3f");
    // The user name is upper-cased, the domain is not.
    EXPECT_EQ(*ntowfv2("Password", "USER", "Domain"), *key);
    EXPECT_EQ(*ntowfv2("Password", "user", "Domain"), *key);
    EXPECT_NE(*ntowfv2("Password", "User", "DOMAIN"), *key);
    // Upper-casing reaches beyond ASCII (simple case mapping: ä -> Ä).
    EXPECT_EQ(*ntowfv2("p", "j\xc3\xa4ger", ""), *ntowfv2("p", "J\xc3\x84GER", ""));
}

// [MS-NLMP] 4.2.4.2: LMv2 response, NTProofStr and the session base key of 4.2.4.1.2.
TEST(NtlmAuthTest, ntlmv2ResponseMatchesTheMsNlmpExample) {
    // Time 0 and a fixed client challenge make the response a pure function of its input. The same
    // input is used again for the authenticate message further down.
    const NtlmV2Input input{"User", "Domain", "Password", kServerChallenge, kTargetInfo, 0, kClientChallenge};
    auto response = computeNtlmV2Response(input);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(toHex(response->lmChallengeResponse), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    // The NT response is the 16-byte proof followed by the blob it was computed over. With the 36
    // bytes of kTargetInfo the blob has 28 + 36 + 4 = 68 bytes, so the whole response has 84.
    EXPECT_EQ(toHex(response->ntChallengeResponse.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(toHex(response->sessionBaseKey), "8de40ccadbc14a82f15cb0ad0de95ca3");
    // The blob: versions 1 and 1, Z(6), the time, the client challenge, Z(4), target info, Z(4).
    EXPECT_EQ(toHex(response->ntChallengeResponse.substr(16)),
              "0101000000000000"
              "0000000000000000"
              "aaaaaaaaaaaaaaaa"
              "00000000" +
                  toHex(kTargetInfo) + "00000000");
}

TEST(NtlmAuthTest, ntlmv2ResponseCarriesTheGivenTimeAndClientChallenge) {
    const std::uint64_t time =
        ntlmTimestamp(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    const NtlmV2Input input{"u", "d", "p", kServerChallenge, kTargetInfo, time, fromHex("0102030405060708")};
    auto response = computeNtlmV2Response(input);
    ASSERT_TRUE(response);
    // The blob starts at 16 and has eight bytes in front of the time, so the time is at 24 and the
    // client challenge at 32. The time is little-endian: 00006dc64717da01 reads as
    // 0x01DA1747C66D0000, which is 133444736000000000.
    EXPECT_EQ(toHex(response->ntChallengeResponse.substr(24, 8)), "00006dc64717da01");
    EXPECT_EQ(toHex(response->ntChallengeResponse.substr(32, 8)), "0102030405060708");
    // The LM response ends with the same client challenge, behind its 16-byte hash. The server
    // needs it there to recompute the hash.
    EXPECT_EQ(response->lmChallengeResponse.substr(16), fromHex("0102030405060708"));
    NtlmV2Input shortChallenge = input;
    // Four characters instead of eight bytes: the computation has to refuse this, because the
    // fields of the blob have fixed widths.
    shortChallenge.clientChallenge = "1234";
    EXPECT_FALSE(computeNtlmV2Response(shortChallenge));
}

TEST(NtlmAuthTest, timestampsCountTenthsOfMicrosecondsSince1601) {
    using std::chrono::system_clock;
    // The Unix epoch lies 11644473600 seconds after the start of 1601. At ten million ticks a
    // second that gives this constant, and one second more adds 10000000.
    EXPECT_EQ(ntlmTimestamp(system_clock::time_point()), 116444736000000000ull);
    EXPECT_EQ(ntlmTimestamp(system_clock::time_point(std::chrono::seconds(1))), 116444736010000000ull);
    // A lower bound is enough for the current time; it relies on the machine's clock being set
    // past that moment.
    const std::uint64_t now = ntlmTimestampNow();
    EXPECT_GT(now, ntlmTimestamp(system_clock::time_point(std::chrono::seconds(1700000000))));
    const std::string a = newNtlmClientChallenge();
    EXPECT_EQ(a.size(), 8u);
    // Two calls in a row have to differ, so a constant challenge would be noticed here.
    EXPECT_NE(a, newNtlmClientChallenge());
}

TEST(NtlmAuthTest, splitsDomainAndUserByTheRules) {
    struct Case {
        std::string domain, username, wantDomain, wantUser;
    };
    const Case cases[] = {
        {"", "CORP\\alice", "CORP", "alice"},            // domain before the backslash
        {"EAST", "CORP\\alice", "EAST", "CORP\\alice"},  // the domain field wins, user name whole
        {"EAST", "alice", "EAST", "alice"},
        {"", "alice", "", "alice"},    // no domain at all
        {"", "a\\b\\c", "a", "b\\c"},  // only the first backslash splits
        {"", "\\alice", "", "alice"},
        {"", "CORP\\", "CORP", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Names the inputs of the row in a failure message, since the checks sit in a shared loop.
        SCOPED_TRACE(c.domain + " | " + c.username);
        const NtlmIdentity identity = splitNtlmUser(c.domain, c.username);
        EXPECT_EQ(identity.domain, c.wantDomain);
        EXPECT_EQ(identity.user, c.wantUser);
    }
    // An empty workstation is replaced by a default name; a given one passes through unchanged.
    EXPECT_EQ(ntlmWorkstation(""), "QUILLMAR");
    EXPECT_EQ(ntlmWorkstation("BUILD-7"), "BUILD-7");
}

TEST(NtlmAuthTest, negotiateMessageHasTheFlagsAndTheWorkstationOnly) {
    // The header is 32 bytes: signature 8, type 4, flags 4 and two descriptors of 8. The
    // workstation therefore starts at 32 and the message is 40 bytes long. The empty domain still
    // carries 32 as its offset.
    auto message = ntlmNegotiateMessage("QUILLMAR");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(toHex(*message),
              "4e544c4d53535000"    // NTLMSSP\0
              "01000000"            // type 1
              "05a20800"            // 0x0008A205
              "0000000020000000"    // no domain
              "0800080020000000"    // workstation: 8 bytes at 32
              "5155494c4c4d4152");  // QUILLMAR (OEM)
    // Ties the bytes to the constant in the header; the literal above pins the value, so changing
    // the constant alone fails the test.
    EXPECT_EQ(u32At(*message, 12), kNtlmNegotiateFlags);
    EXPECT_EQ(fieldAt(*message, 24), "QUILLMAR");
    // The OEM character set is unknown to the server: outside ASCII, '?' stands in.
    EXPECT_EQ(fieldAt(*ntlmNegotiateMessage("B\xc3\xbcro-\xe2\x82\xac"), 24), "B?ro-?");
}

TEST(NtlmAuthTest, authenticateMessageLaysOutResponsesAndUtf16Names) {
    const NtlmV2Input input{"User", "Domain", "Password", kServerChallenge, kTargetInfo, 0, kClientChallenge};
    auto response = computeNtlmV2Response(input);
    ASSERT_TRUE(response);
    auto message = ntlmAuthenticateMessage(*response, "Domain", "User", "COMPUTER");
    ASSERT_TRUE(message) << message.error();
    // The length of 12 is given because the literal contains NULs: the 8-byte signature and then
    // type 3 as a little-endian 32-bit number.
    EXPECT_EQ(message->substr(0, 12), std::string("NTLMSSP\0\x03\0\0\0", 12));
    EXPECT_EQ(u32At(*message, 60), kNtlmAuthenticateFlags);
    EXPECT_EQ(u32At(*message, 60), 0x00080201u);
    // The descriptors follow one another every eight bytes from offset 12: LM response, NT
    // response, domain, user, workstation and session key. The flags come after them at 60, so the
    // header ends at 64.
    EXPECT_EQ(fieldAt(*message, 12), response->lmChallengeResponse);
    EXPECT_EQ(fieldAt(*message, 20), response->ntChallengeResponse);
    EXPECT_EQ(fieldAt(*message, 28), u16le("Domain"));
    EXPECT_EQ(fieldAt(*message, 36), u16le("User"));
    EXPECT_EQ(fieldAt(*message, 44), u16le("COMPUTER"));
    // The last descriptor is present but empty: no session key is sent.
    EXPECT_EQ(fieldAt(*message, 52), "");
    // No Version and no MIC: the payload starts right after the 64-byte header, domain first.
    EXPECT_EQ(u32At(*message, 32), 64u);
    // The names take two bytes a character, which makes 12, 8 and 16. With the 24-byte LM and the
    // 84-byte NT response the total is 208, so there is no padding between the fields.
    EXPECT_EQ(message->size(), 64 + 12 + 8 + 16 + 24 + response->ntChallengeResponse.size());
    // An empty domain is an empty field.
    EXPECT_EQ(fieldAt(*ntlmAuthenticateMessage(*response, "", "bob", "QUILLMAR"), 28), "");
    // Names outside the Basic Multilingual Plane become surrogate pairs.
    EXPECT_EQ(toHex(fieldAt(*ntlmAuthenticateMessage(*response, "", "\xf0\x9f\x98\x80", "W"), 36)),
              "3dd800de");
}

TEST(NtlmAuthTest, refusesToEncodeWhatDoesNotFitTheMessage) {
    // Lengths are 16-bit in the descriptor. Without this refusal 70000 would be cut to 4464 and
    // the message would be silently wrong.
    auto longWorkstation = ntlmNegotiateMessage(std::string(70000, 'w'));
    ASSERT_FALSE(longWorkstation);
    EXPECT_EQ(longWorkstation.error(),
              "the workstation name is too long for an NTLM message (70000 bytes, at most 65535)");
    // A made-up response is enough, because encoding copies these bytes without checking them.
    // Both are short, so only the names can exceed the limit.
    const NtlmV2Response response{std::string(40, 'n'), std::string(24, 'l'), {}};
    auto longUser = ntlmAuthenticateMessage(response, "", std::string(40000, 'u'), "W");
    ASSERT_FALSE(longUser);
    EXPECT_EQ(longUser.error(), "the user name is too long for an NTLM message (80000 bytes, at most 65535)");
    // The limit counts encoded bytes: 32767 characters are 65534 bytes and just fit, one more
    // would make 65536.
    EXPECT_TRUE(ntlmAuthenticateMessage(response, "", std::string(32767, 'u'), "W"));
    // 0xFF cannot occur in UTF-8, so the conversion to UTF-16 fails and the error names the field.
    // The password further down ends in the middle of a sequence and is refused as well.
    auto notUtf8 = ntlmAuthenticateMessage(response, "\xff", "u", "W");
    ASSERT_FALSE(notUtf8);
    EXPECT_EQ(notUtf8.error(), "the domain is not valid UTF-8");
    EXPECT_FALSE(
        computeNtlmV2Response(NtlmV2Input{"u", "d", "\xc3", kServerChallenge, {}, 0, kClientChallenge}));
}

TEST(NtlmAuthTest, readsTheChallengeOfTheMsNlmpExample) {
    auto challenge = parseNtlmChallenge(kExampleChallenge);
    ASSERT_TRUE(challenge) << challenge.error();
    // The bytes 33 82 8a e2 of the message, read as little-endian.
    EXPECT_EQ(challenge->flags, 0xe28a8233u);
    EXPECT_EQ(challenge->serverChallenge, kServerChallenge);
    // The target name stays in the UTF-16 bytes of the message; the parser does not convert it.
    EXPECT_EQ(challenge->targetName, u16le("Domain"));
    EXPECT_EQ(challenge->targetInfo, kTargetInfo);
    auto fromHeader = readNtlmChallenge("NTLM " + toBase64(kExampleChallenge));
    ASSERT_TRUE(fromHeader) << fromHeader.error();
    EXPECT_EQ(fromHeader->targetInfo, kTargetInfo);
    // The rest after "NTLM " is trimmed before decoding.
    EXPECT_TRUE(readNtlmChallenge("NTLM   " + toBase64(kExampleChallenge) + " \t"));
}

TEST(NtlmAuthTest, challengeMessagesRoundTrip) {
    // Version moves the payload from 48 to 56. The flags are the same in both runs, so the parser
    // has to follow the offsets instead of assuming where the payload begins.
    for (bool withVersion : {false, true}) {
        SCOPED_TRACE(withVersion ? "with Version" : "without Version");
        const std::string bytes = challengeMessage(0x00828205, "\x11\x22\x33\x44\x55\x66\x77\x88",
                                                   u16le("SRV"), kTargetInfo, withVersion);
        auto challenge = parseNtlmChallenge(bytes);
        ASSERT_TRUE(challenge) << challenge.error();
        EXPECT_EQ(challenge->flags, 0x00828205u);
        EXPECT_EQ(challenge->serverChallenge, "\x11\x22\x33\x44\x55\x66\x77\x88");
        EXPECT_EQ(challenge->targetName, u16le("SRV"));
        EXPECT_EQ(challenge->targetInfo, kTargetInfo);
    }
    // The oldest form ends after the server challenge (32 bytes): no target information.
    std::string old = challengeMessage(0x00008201, kServerChallenge, {}, {}, false).substr(0, 32);
    // The name descriptor still points at 48, which is gone after cutting to 32 bytes. Pointing
    // the empty name at the new end keeps the message consistent.
    putU32(old, 16, 32);
    auto challenge = parseNtlmChallenge(old);
    ASSERT_TRUE(challenge) << challenge.error();
    EXPECT_EQ(challenge->serverChallenge, kServerChallenge);
    EXPECT_EQ(challenge->targetInfo, "");
}

TEST(NtlmAuthTest, badChallengesGiveTheirTexts) {
    const std::string unreadable = "NTLM-Challenge nicht lesbar";
    // Not Base64: the decoder's description follows the heading.
    auto symbol = readNtlmChallenge("NTLM TlRM!!!!");
    ASSERT_FALSE(symbol);
    EXPECT_EQ(symbol.error(), unreadable + ": invalid symbol 0x21 at offset 4");
    auto length = readNtlmChallenge("NTLM TlRMTVNTU");
    ASSERT_FALSE(length);
    EXPECT_EQ(length.error(), unreadable + ": invalid length 9 (not a multiple of 4)");
    // These ten characters hold the seven bytes "NTLMSSP" without the closing "==". A lenient
    // decoder would accept them; this one insists on the padding.
    auto unpadded = readNtlmChallenge("NTLM TlRMTVNTUA");
    ASSERT_FALSE(unpadded);
    EXPECT_EQ(unpadded.error(), unreadable + ": invalid length 10 (not a multiple of 4)");

    const std::string good = challengeMessage(0x00828205, kServerChallenge, u16le("SRV"), kTargetInfo, false);
    // Sends the same bytes through both entry points. Once the Base64 is readable, the text is the
    // bare heading with nothing after it. An ASSERT in here leaves only the lambda, so the
    // remaining cases still run.
    auto expectUnreadable = [&](const std::string& bytes, const char* what) {
        SCOPED_TRACE(what);
        auto parsed = parseNtlmChallenge(bytes);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), unreadable);
        auto viaHeader = readNtlmChallenge("NTLM " + toBase64(bytes));
        ASSERT_FALSE(viaHeader);
        EXPECT_EQ(viaHeader.error(), unreadable);
    };
    std::string signature = good;
    signature[0] = 'X';
    expectUnreadable(signature, "wrong signature");
    std::string type = good;
    putU32(type, 8, 3);
    expectUnreadable(type, "wrong type");
    // The signature is right but the type is 1, so checking the signature alone would not be
    // enough.
    expectUnreadable(*ntlmNegotiateMessage("QUILLMAR"), "a negotiate message");
    expectUnreadable(good.substr(0, 31), "shorter than the fixed part");
    expectUnreadable("", "empty");
    // The target information covers bytes 54 to 89 of a 90-byte message. Dropping the last byte
    // leaves its end one past the message.
    expectUnreadable(good.substr(0, good.size() - 1), "target information runs past the end");
    std::string infoOffset = good;
    // Added in 32 bits, this offset and the length 36 would wrap around to 20 and look valid. The
    // parser has to refuse it regardless.
    putU32(infoOffset, 44, 0xFFFFFFF0);
    expectUnreadable(infoOffset, "target information offset far outside");
    std::string nameOffset = good;
    // The name has six bytes but starts two before the end, so it would run to 94 in a message of
    // 90.
    putU32(nameOffset, 16, static_cast<std::uint32_t>(good.size()) - 2);
    expectUnreadable(nameOffset, "target name runs past the end");
    // An AV pair whose length runs past the end of the target information.
    std::string brokenPairs = kTargetInfo;
    // The first pair now claims 256 bytes where 32 are left. The descriptor around the pairs is
    // still correct, so the parser has to walk the pairs to notice.
    putU16(brokenPairs, 2, 0x0100);
    expectUnreadable(challengeMessage(0x00828205, kServerChallenge, {}, brokenPairs, false),
                     "broken AV pairs");
}

TEST(NtlmAuthTest, base64DecodingIsStrict) {
    // Lengths 0 to 4 cover the three remainders modulo 3, and so no padding, "==" and "=". The
    // last one also holds NUL and bytes above 0x7F.
    for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                     std::string("\x00\xff\x10\x80", 4)}) {
        auto decoded = fromBase64(toBase64(bytes));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, bytes);
    }
    // The last two rows have proper padding but leftover bits: one byte needs the low four bits of
    // the second symbol to be zero. "g" is 100000 and passes, "h" is 100001 and does not. Refusing
    // these keeps one encoding for each byte sequence.
    const std::pair<std::string, std::string> bad[] = {
        {"Zg", "invalid length 2 (not a multiple of 4)"},
        {"Zg=", "invalid length 3 (not a multiple of 4)"},
        {"Z===", "invalid padding at offset 1"},
        {"Zg==Zg==", "invalid padding at offset 2"},
        {"Zm 8", "invalid symbol 0x20 at offset 2"},
        {"Zm-8", "invalid symbol 0x2D at offset 2"},
        {"Zh==", "invalid last symbol at offset 1 (its unused bits are not zero)"},
        {"Zm9=", "invalid last symbol at offset 2 (its unused bits are not zero)"},
    };
    for (const auto& [text, description] : bad) {
        auto decoded = fromBase64(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), description) << text;
    }
}

TEST(NtlmAuthTest, findsTheNtlmPartAmongTheChallenges) {
    // One header value may list several schemes, separated by commas with uneven spaces. The
    // result is the trimmed NTLM part alone.
    const HeaderList headers{{"content-type", "text/html"},
                             {"www-authenticate", "Negotiate"},
                             {"www-authenticate", "Basic realm=\"x\",  NTLM TlRMTVNTUAACAAAA ,Digest a=b"}};
    EXPECT_EQ(findNtlmChallenge(headers), std::optional<std::string>("NTLM TlRMTVNTUAACAAAA"));
    EXPECT_EQ(findNtlmChallenge({{"www-authenticate", "ntlm abc="}}),
              std::optional<std::string>("ntlm abc="));
    // A bare "NTLM" offers the scheme but carries no message to answer, so it does not count as a
    // challenge.
    EXPECT_EQ(findNtlmChallenge({{"www-authenticate", "NTLM"}}), std::nullopt);
    EXPECT_EQ(findNtlmChallenge({{"www-authenticate", "Negotiate, NTLM"}}), std::nullopt);
    // The scheme has to match as a whole word and the header name in full; similar beginnings or
    // endings do not count.
    EXPECT_EQ(findNtlmChallenge({{"www-authenticate", "NTLMX abc"}}), std::nullopt);
    EXPECT_EQ(findNtlmChallenge({{"x-www-authenticate", "NTLM abc"}}), std::nullopt);
    EXPECT_EQ(findNtlmChallenge({{"www-authenticate", "NTLM first"}, {"www-authenticate", "NTLM second"}}),
              std::optional<std::string>("NTLM first"));
}

TEST(NtlmAuthTest, dedicatedClientSettings) {
    // NTLM authenticates a connection, not a request. The derived options therefore force HTTP/1.1
    // and keep one idle connection, while the certificate file is taken over from the shared ones.
    HttpClientOptions shared;
    shared.caFile = "/some/ca.pem";
    shared.userAgent = "Other/1";
    const HttpClientOptions options = ntlmClientOptions(shared);
    EXPECT_EQ(options.userAgent, "Quillmar/1.1.0");
    EXPECT_TRUE(options.http1Only);
    EXPECT_EQ(options.maxIdleConnections, 1);
    EXPECT_EQ(options.caFile, "/some/ca.pem");
}

}  // namespace
}  // namespace quillmar::host
