/*
 * Builds and reads the three messages of an NTLMv2 login as raw byte strings. A login runs in
 * order: ntlmNegotiateMessage opens it, readNtlmChallenge decodes the server's answer,
 * computeNtlmV2Response turns password and challenge into proofs, and ntlmAuthenticateMessage
 * packs these with the names. The messages share one layout, a fixed header of little-endian
 * numbers and field descriptors with the payload behind it, which addField writes and fieldOf
 * reads. Nothing is kept between calls: the caller carries the challenge along and must use the
 * same user and domain for the proof and for the last message.
 */
#include "NtlmAuth.h"

#include "Base64.h"
#include "TextDecoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace quillmar::host {
namespace {

// The explicit length keeps the closing NUL, which is part of the signature; without it the view
// would end after seven characters.
constexpr std::string_view kSignature{"NTLMSSP\0", 8};
constexpr std::size_t kNegotiateHeaderSize = 32;     // no Version field
// 12 bytes of signature and type, six descriptors of 8 bytes, and 4 bytes of flags make 64.
constexpr std::size_t kAuthenticateHeaderSize = 64;  // no Version and no MIC field
// A descriptor stores the length in 16 bits, so a longer field would lose its upper bits there.
constexpr std::size_t kMaxFieldSize = 0xFFFF;

// Writes the low byte first whatever the byte order of the machine: 0x1234 becomes 34 12.
void appendU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendU64(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The caller must have checked that the bytes exist. The casts matter where char is signed: a byte
// of 0x80 or more would otherwise widen to a negative number and spoil the upper half.
std::uint16_t readU16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The code points of valid UTF-8 text.
std::u32string codePoints(std::string_view utf8) {
    // The input must have passed isValidUtf8: the loop trusts each lead byte for the length and
    // reads the following bytes without a bounds check.
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? (lead & 0x1F)
                      : length == 3 ? (lead & 0x0F)
                                    : (lead & 0x07);
        // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29
        // gives U+00E9.
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += length;
    }
    return out;
}

void appendUtf16le(std::string& out, char32_t cp) {
    // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
    // give D83D and whose lower ten bits give DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        appendU16(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
        appendU16(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        appendU16(out, static_cast<std::uint16_t>(cp));
    }
}

// One payload field of a message: its 8-byte descriptor (length, maximum length, offset) is
// written into the header at `descriptorAt`, the bytes are appended to the payload.
Result<void> addField(std::string& message, std::size_t descriptorAt, std::string_view bytes,
                      std::string_view what) {
    if (bytes.size() > kMaxFieldSize) {
        return Error{"the " + std::string(what) + " is too long for an NTLM message (" +
                     std::to_string(bytes.size()) + " bytes, at most 65535)"};
    }
    std::string descriptor;
    appendU16(descriptor, static_cast<std::uint16_t>(bytes.size()));
    appendU16(descriptor, static_cast<std::uint16_t>(bytes.size()));
    // The offset is the message size before the append, so the header must already have its full
    // size when the first field is added. An empty field still gets a descriptor, pointing at the
    // current end.
    appendU32(descriptor, static_cast<std::uint32_t>(message.size()));
    message.replace(descriptorAt, descriptor.size(), descriptor);
    message.append(bytes);
    return {};
}

// A payload field of a received message, or nothing when its descriptor points outside it.
std::optional<std::string_view> fieldOf(std::string_view message, std::size_t descriptorAt) {
    const std::uint16_t length = readU16(message, descriptorAt);
    const std::uint32_t offset = readU32(message, descriptorAt + 4);
    // An empty field is accepted whatever its offset says, as nothing is read from it.
    if (length == 0) return std::string_view();
    // The sum is taken in 64 bits: in 32 bits, an offset of 0xFFFFFFFF plus a length of 16 would
    // wrap to 15 and pass.
    if (static_cast<std::uint64_t>(offset) + length > message.size()) return std::nullopt;
    return message.substr(offset, length);
}

// Every AV_PAIR fits in the list; the list ends with MsvAvEOL or exactly at its end.
bool wellFormedAvPairs(std::string_view info) {
    std::size_t at = 0;
    while (at < info.size()) {
        // A pair starts with a 2-byte id and a 2-byte length; fewer than 4 bytes left cannot hold
        // them, and the subtractions here and below cannot go under zero.
        if (info.size() - at < 4) return false;
        const std::uint16_t id = readU16(info, at);
        const std::uint16_t length = readU16(info, at + 2);
        if (info.size() - at - 4 < length) return false;
        if (id == 0) return true;  // MsvAvEOL; what follows it is not read
        // A pair with 4 bytes of value moves on by 8; if the end mark follows there, a 12-byte
        // list is accepted.
        at += 4 + length;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// MD4 after RFC 1320. Written here rather than taken from OpenSSL: OpenSSL 3 keeps MD4 in its
// legacy provider, a separately shipped module (ossl-modules/legacy.so or legacy.dll) that a
// system may lack or forbid by policy, and loading it would need a library context of our own.
// MD4 is used for nothing but the password transform NTOWF that the protocol fixes, and the
// algorithm is a page long; the RFC's test vectors are in NtlmAuthTest.
class Md4 {
public:
    std::string digest(std::string_view data) {
        // Padding is one 0x80 byte, zeros up to 56 modulo 64, then the length in bits as 8 bytes.
        // Three bytes of data fill one block; 56 bytes no longer leave room for the length and
        // take two.
        std::string padded(data);
        padded += static_cast<char>(0x80);
        while (padded.size() % 64 != 56) padded += '\0';
        appendU64(padded, static_cast<std::uint64_t>(data.size()) * 8);
        // The state runs on from block to block and is not reset afterwards, so an object serves
        // for one digest only.
        for (std::size_t block = 0; block < padded.size(); block += 64) compress(padded.data() + block);
        std::string out;
        for (std::uint32_t word : m_state) appendU32(out, word);
        return out;
    }

private:
    static std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

    void compress(const char* block) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = readU32(std::string_view(block, 64), static_cast<std::size_t>(i) * 4);
        // For each round, the message word that each of the 16 steps takes; kShift repeats its
        // four rotations every four steps.
        static constexpr int kOrder[3][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                              {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                              {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}};
        static constexpr int kShift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
        static constexpr std::uint32_t kAdd[3] = {0, 0x5A827999, 0x6ED9EBA1};
        std::array<std::uint32_t, 4> v = m_state;  // a, b, c, d
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 16; ++i) {
                // The operations of a round take the registers as [abcd], [dabc], [cdab], [bcda].
                const int t = (4 - i % 4) % 4;
                // Instead of moving the registers, the step moves the index: i = 1 gives t = 3, so
                // v[3] is updated from v[0], v[1] and v[2], and in the first round rotated by 7.
                const std::uint32_t b = v[(t + 1) % 4], c = v[(t + 2) % 4], d = v[(t + 3) % 4];
                const std::uint32_t f = round == 0   ? (b & c) | (~b & d)
                                        : round == 1 ? (b & c) | (b & d) | (c & d)
                                                     : b ^ c ^ d;
                v[t] = rotl(v[t] + f + x[kOrder[round][i]] + kAdd[round], kShift[round][i % 4]);
            }
        }
        // The block's result is added to the state it started from, with unsigned wrap-around as
        // the algorithm requires.
        for (int i = 0; i < 4; ++i) m_state[i] += v[i];
    }

    std::array<std::uint32_t, 4> m_state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
};

}  // namespace

// An explicit domain wins and leaves the user name untouched, backslash included. Otherwise the
// first backslash splits: CORP\alice gives CORP and alice. A name such as alice@corp stays whole,
// with an empty domain.
NtlmIdentity splitNtlmUser(const std::string& domain, const std::string& username) {
    if (!domain.empty()) return {domain, username};
    const std::size_t backslash = username.find('\\');
    if (backslash != std::string::npos)
        return {username.substr(0, backslash), username.substr(backslash + 1)};
    return {std::string(), username};
}

std::string ntlmWorkstation(const std::string& workstation) {
    return workstation.empty() ? std::string(kNtlmDefaultWorkstation) : workstation;
}

Result<std::string> utf16le(std::string_view utf8) {
    // This check has to come before codePoints, which relies on it.
    if (!isValidUtf8(utf8)) return Error{"the text is not valid UTF-8"};
    std::string out;
    // Two bytes per UTF-8 byte is the upper bound, reached by ASCII; longer sequences need at most
    // as many bytes as they had.
    out.reserve(utf8.size() * 2);
    for (char32_t cp : codePoints(utf8)) appendUtf16le(out, cp);
    return out;
}

Result<std::string> ntlmNegotiateMessage(std::string_view workstation) {
    if (!isValidUtf8(workstation)) return Error{"the workstation name is not valid UTF-8"};
    // [MS-NLMP] 2.2.1.1: the names of a negotiate message are in the OEM character set, which the
    // server cannot know; ASCII is common to all of them.
    std::string oem;
    // One question mark stands for each code point outside ASCII, not for each of its bytes.
    for (char32_t cp : codePoints(workstation)) oem += cp < 0x80 ? static_cast<char>(cp) : '?';
    std::string message(kSignature);
    appendU32(message, 1);
    appendU32(message, kNtlmNegotiateFlags);
    // The zeros reserve room for both descriptors and put the payload at offset 32. The domain is
    // sent empty, so its descriptor and that of the workstation both point there.
    message.resize(kNegotiateHeaderSize, '\0');
    if (auto domain = addField(message, 16, {}, "domain name"); !domain) return Error{domain.error()};
    if (auto name = addField(message, 24, oem, "workstation name"); !name) return Error{name.error()};
    return message;
}

// Checks the layout before reading any field; every rejection returns the same error. The fields
// are copied out, so the challenge does not depend on the message's buffer.
Result<NtlmChallenge> parseNtlmChallenge(std::string_view message) {
    const Error unreadable{std::string(kNtlmChallengeUnreadable)};
    // Signature, type, target name fields, flags and server challenge: 32 bytes. The reserved
    // context and the target information fields follow in all but the oldest servers' messages.
    if (message.size() < 32 || message.substr(0, 8) != kSignature || readU32(message, 8) != 2)
        return unreadable;
    NtlmChallenge challenge;
    const auto targetName = fieldOf(message, 12);
    if (!targetName) return unreadable;
    challenge.targetName = std::string(*targetName);
    challenge.flags = readU32(message, 20);
    challenge.serverChallenge = std::string(message.substr(24, 8));
    // The target information descriptor takes bytes 40 to 47. A shorter message is still valid and
    // leaves targetInfo empty.
    if (message.size() >= 48) {
        const auto targetInfo = fieldOf(message, 40);
        if (!targetInfo || !wellFormedAvPairs(*targetInfo)) return unreadable;
        // The list is kept byte for byte, since it later becomes part of the data that the proof
        // covers.
        challenge.targetInfo = std::string(*targetInfo);
    }
    return challenge;
}

Result<NtlmChallenge> readNtlmChallenge(std::string_view headerPart) {
    // Drops five characters, the length of "NTLM" and a space, without comparing them. The minimum
    // keeps substr from throwing on a shorter text, which then decodes as an empty one.
    const std::string_view encoded = trimmed(headerPart.substr(std::min<std::size_t>(5, headerPart.size())));
    Result<std::string> bytes = fromBase64(encoded);
    if (!bytes) {
        // Appended step by step: GCC 12 reports a false out-of-bounds copy for the chained "+".
        std::string message(kNtlmChallengeUnreadable);
        message += ": ";
        message += bytes.error();
        return Error{std::move(message)};
    }
    return parseNtlmChallenge(*bytes);
}

std::string md4(std::string_view bytes) {
    return Md4().digest(bytes);
}

// Returns the raw 16 bytes of the MAC, not hex digits, because the results are used as keys and
// message parts.
std::string hmacMd5(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, key.data(), key.size(),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, sizeof out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

Result<std::string> ntowfv2(std::string_view password, std::string_view user, std::string_view domain) {
    Result<std::string> unicodePassword = utf16le(password);
    if (!unicodePassword) return Error{"the password is not valid UTF-8"};
    if (!isValidUtf8(user)) return Error{"the user name is not valid UTF-8"};
    Result<std::string> unicodeDomain = utf16le(domain);
    if (!unicodeDomain) return Error{"the domain is not valid UTF-8"};
    std::string identity;
    // Only the user name is upper-cased; the domain enters the key as given, so its case matters.
    // u_toupper maps one code point to one, so a letter like ß stays as it is.
    for (char32_t cp : codePoints(user))
        appendUtf16le(identity, static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))));
    identity += *unicodeDomain;
    // The password's MD4 is the key, and the user name with the domain is the data. An empty
    // password is hashed like any other.
    return hmacMd5(md4(*unicodePassword), identity);
}

Result<NtlmV2Response> computeNtlmV2Response(const NtlmV2Input& input) {
    if (input.serverChallenge.size() != 8) return Error{"the server challenge is not 8 bytes long"};
    if (input.clientChallenge.size() != 8) return Error{"the client challenge is not 8 bytes long"};
    Result<std::string> responseKey = ntowfv2(input.password, input.user, input.domain);
    if (!responseKey) return Error{responseKey.error()};
    // temp = Responserversion, HiResponserversion, Z(6), Time, ClientChallenge, Z(4), ServerName, Z(4)
    std::string temp("\x01\x01", 2);
    temp.append(6, '\0');
    // The server cannot know the time and client challenge beforehand; it reads them from temp,
    // which is therefore sent along.
    appendU64(temp, input.timestamp);
    temp += input.clientChallenge;
    temp.append(4, '\0');
    temp += input.targetInfo;
    temp.append(4, '\0');
    NtlmV2Response response;
    const std::string ntProofStr = hmacMd5(*responseKey, input.serverChallenge + temp);
    // The proof must be followed by exactly the bytes it was computed over, or the server's own
    // calculation would differ. With n bytes of target information the response is 16 + 32 + n
    // bytes long.
    response.ntChallengeResponse = ntProofStr + temp;
    // 16 bytes of MAC and the 8-byte client challenge give the fixed 24 bytes of this response.
    response.lmChallengeResponse =
        hmacMd5(*responseKey, input.serverChallenge + input.clientChallenge) + input.clientChallenge;
    // Keyed with the response key over the proof alone, without temp.
    response.sessionBaseKey = hmacMd5(*responseKey, ntProofStr);
    return response;
}

std::uint64_t ntlmTimestamp(std::chrono::system_clock::time_point time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::int64_t kUnixEpochInNtlmTime = 116'444'736'000'000'000;  // 1970-01-01 in 1601 ticks
    // Ticks are 100 ns long: one second after the Unix epoch gives 116444736010000000. Times
    // before 1601 would be negative and are returned as 0.
    const std::int64_t ticks =
        std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + kUnixEpochInNtlmTime;
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

std::uint64_t ntlmTimestampNow() {
    return ntlmTimestamp(std::chrono::system_clock::now());
}

std::string newNtlmClientChallenge() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
    }
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

Result<std::string> ntlmAuthenticateMessage(const NtlmV2Response& response, std::string_view domain,
                                            std::string_view user, std::string_view workstation) {
    Result<std::string> unicodeDomain = utf16le(domain);
    if (!unicodeDomain) return Error{"the domain is not valid UTF-8"};
    Result<std::string> unicodeUser = utf16le(user);
    if (!unicodeUser) return Error{"the user name is not valid UTF-8"};
    Result<std::string> unicodeWorkstation = utf16le(workstation);
    if (!unicodeWorkstation) return Error{"the workstation name is not valid UTF-8"};

    std::string message(kSignature);
    appendU32(message, 3);
    // The full header must exist before the fields are added, as their offsets start at 64 and
    // their descriptors overwrite these zeros.
    message.resize(kAuthenticateHeaderSize, '\0');
    // Descriptors: LM response 12, NT response 20, domain 28, user 36, workstation 44, session key 52.
    const struct {
        std::size_t at;
        std::string_view bytes;
        const char* what;
    } fields[] = {{28, *unicodeDomain, "domain"},
                  {36, *unicodeUser, "user name"},
                  {44, *unicodeWorkstation, "workstation name"},
                  {12, response.lmChallengeResponse, "LM response"},
                  {20, response.ntChallengeResponse, "NTLM response (its target information)"},
                  {52, {}, "session key"}};
    // The table's order is the payload's order, independent of the descriptor positions. With
    // domain AB and user bob, the domain takes 4 bytes at 64, the user name 6 at 68, and the
    // workstation starts at 74.
    for (const auto& field : fields) {
        if (auto added = addField(message, field.at, field.bytes, field.what); !added)
            return Error{added.error()};
    }
    std::string flags;
    appendU32(flags, kNtlmAuthenticateFlags);
    // The flags lie behind the last descriptor, in bytes 60 to 63. Four bytes replace four, so the
    // offsets already written stay right.
    message.replace(60, 4, flags);
    return message;
}

}  // namespace quillmar::host
