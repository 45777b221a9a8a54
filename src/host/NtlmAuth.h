#pragma once

#include "Result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// NTLMv2 message computation after [MS-NLMP]: pure functions over byte strings (std::string holds
// bytes here, as in Base64.h). The handshake that sends these messages is in NtlmHandshake.h.
namespace quillmar::host {

// NTLMSSP_NEGOTIATE_UNICODE | REQUEST_TARGET | NTLM | OEM_WORKSTATION_SUPPLIED | ALWAYS_SIGN |
// EXTENDED_SESSIONSECURITY ([MS-NLMP] 2.2.2.5).
inline constexpr std::uint32_t kNtlmNegotiateFlags = 0x0008A205;
// NTLMSSP_NEGOTIATE_UNICODE | NTLM | EXTENDED_SESSIONSECURITY.
inline constexpr std::uint32_t kNtlmAuthenticateFlags = 0x00080201;
inline constexpr std::string_view kNtlmDefaultWorkstation = "QUILLMAR";
// The fixed failure text for a message that is no readable challenge message.
inline constexpr std::string_view kNtlmChallengeUnreadable = "NTLM-Challenge nicht lesbar";

struct NtlmIdentity {
    std::string domain;
    std::string user;
};

// The domain field wins; else the text before the first backslash of the user name is the domain
// and the text after it the user; else the domain is empty and the user name is the user.
NtlmIdentity splitNtlmUser(const std::string& domain, const std::string& username);

// The workstation name to send: the given one, or "QUILLMAR" when it is empty.
std::string ntlmWorkstation(const std::string& workstation);

// NEGOTIATE_MESSAGE (type 1): negotiate flags, no domain, the workstation supplied in the OEM
// character set (ASCII; a character outside ASCII is sent as '?'). No Version field, as
// NTLMSSP_NEGOTIATE_VERSION is not negotiated. Fails (English description) when a name does not
// fit the message.
Result<std::string> ntlmNegotiateMessage(std::string_view workstation);

// What the client needs from a CHALLENGE_MESSAGE (type 2).
struct NtlmChallenge {
    std::uint32_t flags = 0;
    std::string serverChallenge;  // 8 bytes
    std::string targetName;       // raw bytes as sent
    std::string targetInfo;       // the AV_PAIR list, raw bytes as sent (may be empty)
};

// Reads a CHALLENGE_MESSAGE. Fails with exactly "NTLM-Challenge nicht lesbar" when the bytes are no
// well-formed challenge message (short, wrong signature, wrong type, a field outside the message,
// a broken AV_PAIR list).
Result<NtlmChallenge> parseNtlmChallenge(std::string_view message);

// Reads the challenge from one WWW-Authenticate part "NTLM <base64>": the first five characters
// are dropped, the rest trimmed and Base64-decoded (padding required), then parsed. Fails with
// "NTLM-Challenge nicht lesbar: <decoder's description>" or "NTLM-Challenge nicht lesbar".
Result<NtlmChallenge> readNtlmChallenge(std::string_view headerPart);

// The text as UTF-16LE bytes; fails for text that is not valid UTF-8.
Result<std::string> utf16le(std::string_view utf8);

// MD4 (RFC 1320) of the bytes, 16 bytes.
std::string md4(std::string_view bytes);

// HMAC-MD5 of the data under the key, 16 bytes.
std::string hmacMd5(std::string_view key, std::string_view data);

// NTOWFv2 ([MS-NLMP] 3.3.2): HMAC_MD5(MD4(UNICODE(password)), UNICODE(Uppercase(user) + domain)).
// The user name is upper-cased code point by code point (simple case mapping, as Windows does).
Result<std::string> ntowfv2(std::string_view password, std::string_view user, std::string_view domain);

struct NtlmV2Input {
    std::string user;
    std::string domain;
    std::string password;
    std::string serverChallenge;  // 8 bytes, from the challenge message
    std::string targetInfo;       // from the challenge message, copied into the response unchanged
    std::uint64_t timestamp = 0;  // 100 ns ticks since 1601-01-01 UTC, see ntlmTimestamp
    std::string clientChallenge;  // 8 bytes, see newNtlmClientChallenge
};

struct NtlmV2Response {
    std::string ntChallengeResponse;  // NTProofStr (16 bytes) followed by the client's blob
    std::string lmChallengeResponse;  // LMv2: 16 bytes of HMAC, then the client challenge
    std::string sessionBaseKey;       // HMAC_MD5(ResponseKeyNT, NTProofStr); not sent, kept for tests
};

// ComputeResponse of [MS-NLMP] 3.3.2 for NTLMv2. Fails (English description) only for text that
// is not valid UTF-8 or challenges of the wrong size.
Result<NtlmV2Response> computeNtlmV2Response(const NtlmV2Input& input);

// The NTLM time of a point in time: 100 ns ticks since 1601-01-01 UTC.
std::uint64_t ntlmTimestamp(std::chrono::system_clock::time_point time);
// The current time of the system clock in NTLM time.
std::uint64_t ntlmTimestampNow();
// A fresh random client challenge, 8 bytes.
std::string newNtlmClientChallenge();

// AUTHENTICATE_MESSAGE (type 3): authenticate flags, the two responses, the domain, user and
// workstation in UTF-16LE, an empty session key; no Version and no MIC field. Payload order:
// domain, user, workstation, LM response, NT response. Fails (English description) when a field
// is too long for the message's 16-bit lengths or not valid UTF-8.
Result<std::string> ntlmAuthenticateMessage(const NtlmV2Response& response, std::string_view domain,
                                            std::string_view user, std::string_view workstation);

}  // namespace quillmar::host
