/*
 * Turns HTTP exchanges into text for display: headers, formatted bodies, sizes, status classes and
 * hex dumps. bodyLanguage and isBinaryBody judge a body from its content type and its bytes,
 * prettyBody formats by the language it is given, and splitLongLines breaks up overlong lines.
 * JSON is re-indented by JsonIndenter, which writes output while the parser calls it; a body that
 * does not parse comes back unchanged. The functions keep no state between calls, though labels
 * and number formats follow the current message catalogue.
 */
#include "ResponseText.h"

#include "XmlUtilities.h"
#include "model/Messages.h"
#include "model/TextHelpers.h"

#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillmar::soap {
namespace {

// Changes only ASCII letters, so the result does not depend on the locale and UTF-8 bytes stay
// intact.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view afterWhitespace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    return text;
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

// Decodes one UTF-8 character at i (advancing i); malformed bytes count as U+FFFD.
char32_t nextCharacter(std::string_view text, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The leading bits of the first byte give the length: 0 means one byte, 110 two, 1110 three
    // and 11110 four. A stray continuation byte gets 0.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    // Also catches a character cut off by the end of the text. Moving on by a single byte
    // guarantees progress and lets decoding resume at the next valid start.
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The shifted mask removes the length bits. For "é" (C3 A9) it leaves 3, and the loop then
    // adds six bits: 3 * 64 + 41 = 233, which is U+00E9.
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return value;
}

void appendHex(std::string& out, std::uint64_t value, int digits) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    // Runs from the highest digit down, which keeps leading zeros: 31 with two digits gives shifts
    // 4 and 0 and writes "1f".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Re-indents JSON while nlohmann's SAX parser reads it: members keep the server's order (the DOM
// sorts them, and its insertion-ordered variant is quadratic in an object's size), numbers with a
// fraction keep their text, and no tree is built for megabytes.
class JsonIndenter {
public:
    // Reserves half as much again as the input, since indentation usually makes the text longer.
    explicit JsonIndenter(std::size_t sizeHint) { m_out.reserve(sizeHint + sizeHint / 2); }

    // Moves the text out, so call it once, after parsing has finished.
    std::string take() { return std::move(m_out); }

    bool null() { return scalar("null"); }
    bool boolean(bool value) { return scalar(value ? "true" : "false"); }
    bool number_integer(nlohmann::json::number_integer_t value) { return scalar(std::to_string(value)); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) { return scalar(std::to_string(value)); }
    // Uses the number's source text, because printing the double again could change its digits.
    bool number_float(nlohmann::json::number_float_t, const std::string& text) { return scalar(text); }
    // The value arrives with its escapes already decoded, so appendString has to escape it again.
    bool string(std::string& value) {
        beforeValue();
        appendString(value);
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return false; }  // not part of JSON text
    bool start_object(std::size_t) { return open('{'); }
    bool end_object() { return close('}'); }
    bool start_array(std::size_t) { return open('['); }
    bool end_array() { return close(']'); }
    bool key(std::string& name) {
        // A key occurs only inside an object, so m_open is not empty here. The first member gets
        // no comma before it.
        m_out += m_open.back() ? "\n" : ",\n";
        m_open.back() = false;
        indent();
        appendString(name);
        m_out += ": ";
        // Tells beforeValue to keep the coming value on the same line as its key.
        m_afterKey = true;
        return true;
    }
    // Returning false ends the parse, and prettyBody then discards the partial output.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Runs before every value and tells three places apart: after a key nothing is added, in an
    // array a separator and a new line are written, and at the top level nothing is.
    void beforeValue() {
        if (m_afterKey) {
            m_afterKey = false;
        } else if (!m_open.empty()) {  // an array element
            m_out += m_open.back() ? "\n" : ",\n";
            m_open.back() = false;
            indent();
        }
    }
    bool scalar(std::string_view text) {
        beforeValue();
        m_out += text;
        return true;
    }
    bool open(char bracket) {
        // Must come before the push, because the separator depends on the enclosing container and
        // not on the one being opened.
        beforeValue();
        m_out += bracket;
        m_open.push_back(true);
        return true;
    }
    bool close(char bracket) {
        const bool empty = m_open.back();
        // Popped before indenting, so the closing bracket lines up with the line that opened the
        // container. An empty container closes at once, as "{}" or "[]".
        m_open.pop_back();
        if (!empty) {
            m_out += '\n';
            indent();
        }
        m_out += bracket;
        return true;
    }
    void indent() { m_out.append(2 * m_open.size(), ' '); }
    void appendString(std::string_view text) {
        static constexpr std::string_view kDigits = "0123456789abcdef";
        m_out += '"';
        for (const char c : text) {
            switch (c) {
                case '"': m_out += "\\\""; break;
                case '\\': m_out += "\\\\"; break;
                case '\b': m_out += "\\b"; break;
                case '\f': m_out += "\\f"; break;
                case '\n': m_out += "\\n"; break;
                case '\r': m_out += "\\r"; break;
                case '\t': m_out += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        m_out += "\\u00";
                        m_out += kDigits[static_cast<unsigned char>(c) >> 4];
                        m_out += kDigits[static_cast<unsigned char>(c) & 0xF];
                    } else {
                        m_out += c;
                    }
            }
        }
        m_out += '"';
    }

    std::string m_out;
    std::vector<bool> m_open;  // per open container: nothing written into it yet
    bool m_afterKey = false;
};

}  // namespace

std::optional<std::string> headerValue(const host::HeaderList& headers, std::string_view name) {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        // Names match regardless of case, and the first of several equal headers wins.
        if (lower(key) == wanted) return value;
    }
    return std::nullopt;
}

BodyLanguage bodyLanguage(std::string_view contentType, std::string_view body) {
    const std::string type = lower(contentType);
    const std::string_view start = afterWhitespace(body);
    // The body's first character counts as much as the declared type, so JSON sent as text/plain
    // is still recognised. JSON is tested first and therefore wins when a type containing "xml"
    // comes with a body that starts with a brace.
    if (type.find("json") != std::string::npos || start.starts_with('{') || start.starts_with('[')) return BodyLanguage::Json;
    if (type.find("xml") != std::string::npos || start.starts_with('<')) return BodyLanguage::Xml;
    return BodyLanguage::Plain;
}

std::string prettyBody(BodyLanguage language, std::string_view body) {
    if (language == BodyLanguage::Xml && tryParseXml(body)) return prettyPrintXml(body, "  ");
    if (language == BodyLanguage::Json) {
        JsonIndenter indenter(body.size());
        // When parsing stops part way, the unfinished output is dropped and the body is returned
        // as received.
        if (nlohmann::json::sax_parse(body.begin(), body.end(), &indenter)) return indenter.take();
    }
    return std::string(body);
}

std::string headersText(const host::HttpResponse& response) {
    std::string text = "HTTP " + std::to_string(response.status) + " " + response.statusText;
    for (const auto& [name, value] : response.headers) text += "\n" + name + ": " + value;
    return text;
}

std::string sentText(const model::SentRequest& sent) {
    std::string text = sent.method + " " + sent.url;
    for (const auto& [name, value] : sent.headers) text += "\n" + name + ": " + value;
    // The authentication line appears only when some was recorded. A blank line then separates the
    // head from the body, as in an HTTP message.
    if (sent.auth) text += "\n" + model::text("response.sentAuth", {{"auth", *sent.auth}});
    return text + "\n\n" + sent.body;
}

std::string formatSize(std::uint64_t bytes) {
    const QLocale locale(QString::fromStdString(model::MessageCatalogue::instance().localeTag()));
    // Each unit starts at three of its own size, so small values keep their precision: 3071 bytes
    // are still shown in B, 3072 become 3.0 KB, and 3145728 become 3.00 MB. Separators follow the
    // locale of the message catalogue.
    if (bytes < 3072) return locale.toString(static_cast<qulonglong>(bytes)).toStdString() + " B";
    if (bytes < 3145728) return locale.toString(static_cast<double>(bytes) / 1024.0, 'f', 1).toStdString() + " KB";
    return locale.toString(static_cast<double>(bytes) / 1048576.0, 'f', 2).toStdString() + " MB";
}

StatusClass statusClass(std::uint16_t status, bool fault) {
    // A fault outranks the status code, so a fault sent with status 200 is still Bad.
    if (fault || status >= 500) return StatusClass::Bad;
    if (status >= 400) return StatusClass::Warn;
    return StatusClass::Good;
}

std::string authenticationSchemes(const host::HeaderList& headers) {
    std::vector<std::string> schemes;
    for (const auto& [name, value] : headers) {
        if (lower(name) != "www-authenticate") continue;
        const std::string trimmedValue = model::trimmed(value);
        // The scheme is the first word of the header: "Basic realm=..." gives "Basic". Repeats are
        // dropped and the order of first appearance is kept, so separate Negotiate and NTLM
        // headers give "Negotiate, NTLM".
        const std::string scheme = trimmedValue.substr(0, trimmedValue.find_first_of(" ,"));
        if (!scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) schemes.push_back(scheme);
    }
    std::string joined;
    for (const auto& scheme : schemes) joined += (joined.empty() ? "" : ", ") + scheme;
    return joined;
}

bool isBinaryBody(std::string_view contentType, std::string_view body) {
    // Parameters such as a charset are cut off, so that they cannot match the words looked for
    // below.
    const std::string media = lower(model::trimmed(contentType.substr(0, contentType.find(';'))));
    // Office documents are binary although "openxmlformats" contains "xml": checked first.
    if (startsWithAny(media, {"application/vnd.ms-", "application/vnd.openxmlformats"})) return true;
    // Must come before the media prefixes: "image/svg+xml" is readable text although it starts
    // with "image/".
    if (media.starts_with("text/") ||
        containsAny(media, {"json", "xml", "javascript", "ecmascript", "x-www-form-urlencoded", "yaml", "csv", "html", "svg"})) {
        return false;
    }
    if (startsWithAny(media, {"image/", "audio/", "video/", "font/"})) {
        return true;
    }
    if (media.starts_with("application/")) {
        // 12 is the length of "application/". Only the start of the rest is compared, so suffixes
        // do not prevent a match.
        const std::string_view sub = std::string_view(media).substr(12);
        for (const std::string_view binary : {"octet-stream", "pdf", "zip", "gzip", "x-gzip", "x-tar", "x-7z-compressed",
                                              "x-rar-compressed", "vnd.rar", "java-archive", "x-protobuf", "protobuf",
                                              "wasm", "msword"}) {
            if (sub.starts_with(binary)) return true;
        }
    }
    std::size_t counted = 0;
    std::size_t suspicious = 0;
    // Reached when the type settles nothing, for example when it is missing. At most 4096
    // characters are sampled, so large bodies stay cheap; nextCharacter advances i while the loop
    // counts characters.
    for (std::size_t i = 0; i < body.size() && counted < 4096; ++counted) {
        const char32_t c = nextCharacter(body, i);
        if (c == 0xFFFD || c == 0 || (c < 32 && c != '\t' && c != '\n' && c != '\r')) ++suspicious;
    }
    // More than a tenth must be suspicious: of 100 characters, 10 still count as text and 11 do
    // not. An empty body is not binary.
    return counted > 0 && static_cast<double>(suspicious) > 0.1 * static_cast<double>(counted);
}

// Each row holds the offset, 16 bytes in two groups of eight, and the same bytes as text. The
// second row starts with 00000010, since offsets are hexadecimal.
std::string hexDump(std::string_view bytes) {
    std::string out;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        if (offset > 0) out += '\n';
        appendHex(out, offset, 8);
        out += "  ";
        std::string printable;
        for (std::size_t k = 0; k < 16; ++k) {
            if (k == 8) out += ' ';
            if (offset + k < bytes.size()) {
                const auto byte = static_cast<unsigned char>(bytes[offset + k]);
                appendHex(out, byte, 2);
                out += ' ';
                // Only printable ASCII is shown as itself; a dot for the rest keeps one column per
                // byte.
                printable += byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
            } else {
                // Fills the missing bytes of the last row, so that its text column lines up with
                // the rows above.
                out += "   ";
            }
        }
        out += " |" + printable + "|";
    }
    return out;
}

// Returns nothing when every line already fits, so the caller can go on using its own text.
// Lengths are in bytes and do not include the line feed.
std::optional<std::string> splitLongLines(std::string_view text, std::size_t maxLine) {
    if (maxLine < 4) maxLine = 4;  // room for the longest UTF-8 character
    // A first pass finds out whether any line is too long, without copying.
    bool tooLong = false;
    for (std::size_t start = 0; start < text.size() && !tooLong;) {
        const std::size_t end = text.find('\n', start);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - start;
        tooLong = length > maxLine;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!tooLong) return std::nullopt;
    std::string out;
    // Allows one extra line feed per maxLine bytes, which avoids repeated growth on large texts.
    out.reserve(text.size() + text.size() / maxLine + 1);
    // Bytes written since the last line feed. As breaks wait for the start of a character, a line
    // can exceed maxLine by up to three bytes: with a limit of 4, "abcé" stays whole at five
    // bytes, while "abcde" becomes "abcd" and "e".
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            // A line feed already in the text starts a new count, so no extra break is put next to
            // it.
            column = 0;
        } else if (column >= maxLine && (byte & 0xC0) != 0x80) {
            // Only before the first byte of a character, never inside one.
            out += '\n';
            column = 0;
        }
        out += text[i];
        if (byte != '\n') ++column;
    }
    return out;
}

}  // namespace quillmar::soap
