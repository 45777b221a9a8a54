/*
 * Reads the documents stored in an interface's cache element into a list of URL and content pairs.
 * Plain parts are taken as they stand; any other part goes through Base64 decoding, then inflation
 * when its first bytes look compressed, then a check that the outcome starts like XML. Each step
 * reports failure by an empty optional, and the first failing part clears the list, so a caller
 * never gets half a cache.
 */
#include "SoapUiDefinitions.h"

#include "model/TextHelpers.h"

#include <zlib.h>

#include <array>
#include <optional>

namespace quillmar::rest::soapui {
namespace {

// Whitespace is skipped, so wrapped text decodes; another foreign character, or a symbol after
// padding, fails the whole text. Example: in "TQ==" T is 19 and Q is 16, so the buffer holds 1232
// in 12 bits; shifted right by 4 it gives 77, the letter M, and the four spare bits are dropped.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::array<int, 256> table{};
    table.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0 || padding > 0) return std::nullopt;
        ++symbols;
        // At most 12 bits are pending here, so the old bits pushed out at the top of the buffer
        // have already been written.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Padding counts as symbols, so the total must be a multiple of four. An empty text passes and
    // gives an empty string.
    if (symbols % 4 != 0 || padding > 2) return std::nullopt;
    return out;
}

// gzip or zlib data (told by their headers); nothing when it does not inflate or grows too large.
std::optional<std::string> inflateData(const std::string& data) {
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream stream{};
    // 15 window bits, +32: detect gzip or zlib headers.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 65536> chunk{};
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        // Checked after each chunk, so the output passes the limit by at most one chunk before it
        // is refused.
        if (out.size() > kMaxCachedPartBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        // Input is used up and the chunk was not filled, so the data is cut off; status stays Z_OK
        // and the test below refuses it.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

bool looksLikeXmlText(std::string_view text) {
    std::size_t at = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
    return at < text.size() && text[at] == '<' && text.find('\0') == std::string_view::npos;
}

}  // namespace

CachedParts readDefinitionCache(xmlNodePtr cache) {
    CachedParts cached;
    if (!cache) return cached;
    const std::string type = model::trimmed(attributeOr(cache, "type"));
    const bool plain = type.empty() || type == "TEXT";
    for (xmlNodePtr part : children(cache, "part")) {
        model::DefinitionDocument document{childText(part, "url"), childText(part, "content")};
        if (!plain) {
            std::optional<std::string> decoded = decodeBase64(document.content);
            if (!decoded) {
                cached.undecodable = "Base64: " + document.url;
                cached.parts.clear();
                return cached;
            }
            // The two bytes 1F 8B start gzip data and 78 is the usual first byte of zlib data. 78
            // is also the letter x, but XML text cannot start with it, so no readable document is
            // mistaken for compressed data.
            const bool compressed =
                decoded->size() >= 2 && ((static_cast<unsigned char>((*decoded)[0]) == 0x1F &&
                                          static_cast<unsigned char>((*decoded)[1]) == 0x8B) ||
                                         static_cast<unsigned char>((*decoded)[0]) == 0x78);
            if (compressed) decoded = inflateData(*decoded);
            if (!decoded || !looksLikeXmlText(*decoded)) {
                cached.undecodable = (compressed ? "gzip/zlib: " : "Base64: ") + document.url;
                cached.parts.clear();
                return cached;
            }
            document.content = std::move(*decoded);
        }
        cached.parts.push_back(std::move(document));
    }
    return cached;
}

}  // namespace quillmar::rest::soapui
