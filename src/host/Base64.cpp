/*
 * Converts between bytes and padded Base64 text: encoding is left to OpenSSL, decoding is done by
 * hand so that a fault can be reported with its offset.
 */
#include "Base64.h"

#include <openssl/evp.h>

#include <cstdio>

namespace quillmar::host {

std::string toBase64(std::string_view bytes) {
    // Each started group of three bytes gives four symbols: 5 bytes give 4 * ((5 + 2) / 3) = 8.
    // The encoder's closing zero byte lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

namespace {

int symbolValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string invalidSymbol(char c, std::size_t offset) {
    char code[8];
    // Without the unsigned cast a byte such as 0xC3 could be negative and print as FFFFFFC3.
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
    return std::string("invalid symbol ") + code + " at offset " + std::to_string(offset);
}

}  // namespace

Result<std::string> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return Error{"invalid length " + std::to_string(text.size()) + " (not a multiple of 4)"};
    // Counts two at most, so in "A===" the second symbol is still '=' and is refused below as
    // invalid padding.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t symbols = text.size() - padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        const int value = symbolValue(text[i]);
        if (value < 0) {
            if (text[i] == '=') return Error{"invalid padding at offset " + std::to_string(i)};
            return Error{invalidSymbol(text[i], i)};
        }
        // For "TQ==" the values 19 and 16 give 1232 in 12 bits; shifting by 4 yields 77, the
        // letter M, and the four bits left are zero.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // One or two padding symbols leave 4 or 2 bits over; they must be zero.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
        return Error{"invalid last symbol at offset " + std::to_string(symbols - 1) +
                     " (its unused bits are not zero)"};
    }
    return out;
}

}  // namespace quillmar::host
