/*
 * Escapes in a single pass over the bytes, copying each stretch between escapes in one append.
 */
#include "JsonText.h"

namespace quillmar::model {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run not yet appended: runs without escapes go in at once
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes of UTF-8 sequences would be negative
        // and pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the run before the escape: for a, newline, b this appends a at i = 1 and sets
        // plain to 2.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    // The run after the last escape, or the whole text if nothing was escaped.
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

}  // namespace quillmar::model
