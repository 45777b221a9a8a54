/*
 * Turns YAML text into a tree of YamlNode values and formats numbers as text. parseYaml checks the
 * encoding and hands the text to a TreeBuilder, whose build pulls events from libfyaml one at a
 * time, places a node for each scalar or collection start and keeps a stack of the open
 * collections. Untagged plain scalars go through resolvePlain, which settles their kind and
 * rewrites nulls, booleans and numbers in one canonical text, so key lookups and duplicate checks
 * compare values, not spellings. literalBlockText rebuilds common literal blocks from the raw
 * input, with tokenText as the fallback. On failure the caller gets an Error and no partial tree.
 */
#include "YamlTree.h"

#include "host/TextDecoding.h"

#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace quillmar::model::detail {
namespace {

// Deeper documents are refused: nothing in a project nests this far, and the tree is freed
// recursively.
constexpr std::size_t kMaxDepth = 1000;

// The shorthand !! stands for this prefix, so checkTag sees !!int as the prefix followed by "int".
constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

std::string position(const fy_mark* mark) {
    if (!mark) return {};
    return " (" + std::to_string(mark->line + 1) + ":" + std::to_string(mark->column + 1) + ")";
}

// Empty text is refused explicitly because all_of is true for an empty range.
bool isDigits(std::string_view text, bool (*digit)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), digit);
}
bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}
bool isOctal(char c) {
    return c >= '0' && c <= '7';
}
bool isHex(char c) {
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accumulates in a double, so long digit strings lose precision instead of overflowing an integer.
// The caller must have checked the digits already. "1F" in radix 16 gives 1 * 16 + 15 = 31.
double parseRadix(std::string_view digits, int radix) {
    double value = 0;
    for (char c : digits) {
        // Setting bit 0x20 lowers an ASCII letter, so 'F' and 'f' both give 15.
        int d = isDecimal(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * radix + d;
    }
    return value;
}

// The core schema's float form: [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isCoreFloat(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t intDigits = 0;
    while (i < text.size() && isDecimal(text[i])) ++i, ++intDigits;
    std::size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDecimal(text[i])) ++i, ++fracDigits;
        // A dot needs a digit on at least one side: "5." and ".5" pass, "." does not.
        if (intDigits == 0 && fracDigits == 0) return false;
    } else if (intDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && isDecimal(text[i])) ++i, ++expDigits;
        // An exponent mark without digits, as in "1e", makes the whole text a string.
        if (expDigits == 0) return false;
    }
    // Anything left over disqualifies the text, so "1.2.3" and "2024-01-01" stay strings.
    return i == text.size();
}

// Resolves a plain scalar by the core schema: null, boolean, integer, float or string.
void resolvePlain(YamlNode& node) {
    // A reference into the node: once node.text is assigned below, t holds the new text. The
    // caller must set kind to String beforehand, since text that matches nothing leaves the node
    // untouched.
    const std::string& t = node.text;
    if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") {
        node.kind = YamlNode::Kind::Null;
        node.text = "null";
        return;
    }
    if (t == "true" || t == "True" || t == "TRUE" || t == "false" || t == "False" || t == "FALSE") {
        node.kind = YamlNode::Kind::Bool;
        // Read the first letter before the next line overwrites the text behind t.
        node.boolean = t[0] == 't' || t[0] == 'T';
        node.text = node.boolean ? "true" : "false";
        return;
    }
    const char first = t[0];
    // No numeric form starts with another character, so ordinary words skip the number checks.
    if (!isDecimal(first) && first != '-' && first != '+' && first != '.') return;  // a string

    std::string_view view = t;
    double value = 0;
    bool number = false;
    // Octal and hexadecimal take no sign here: "-0x10" reaches the float check below, fails at the
    // 'x' and stays a string.
    if (view.size() > 2 && view[0] == '0' && view[1] == 'o' && isDigits(view.substr(2), isOctal)) {
        value = parseRadix(view.substr(2), 8);
        number = true;
    } else if (view.size() > 2 && view[0] == '0' && view[1] == 'x' && isDigits(view.substr(2), isHex)) {
        value = parseRadix(view.substr(2), 16);
        number = true;
    } else {
        // from_chars accepts no leading '+', so the sign is taken off and remembered for all the
        // decimal forms.
        std::string_view unsigned_ = view;
        bool negative = false;
        if (!unsigned_.empty() && (unsigned_[0] == '-' || unsigned_[0] == '+')) {
            negative = unsigned_[0] == '-';
            unsigned_.remove_prefix(1);
        }
        if (unsigned_ == ".inf" || unsigned_ == ".Inf" || unsigned_ == ".INF") {
            value =
                negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            number = true;
        } else if (view == ".nan" || view == ".NaN" || view == ".NAN") {
            value = std::numeric_limits<double>::quiet_NaN();
            number = true;
        } else if (isCoreFloat(view)) {
            // from_chars does not take "5." or ".5" in every form; give it a normalised copy.
            std::string digits(unsigned_);
            // ".5" becomes "0.5".
            if (!digits.empty() && digits[0] == '.') digits.insert(digits.begin(), '0');
            auto dot = digits.find('.');
            // A dot with no digit after it gets a zero: "5." becomes "5.0" and "5.e3" becomes
            // "5.0e3".
            if (dot != std::string::npos && (dot + 1 == digits.size() || !isDecimal(digits[dot + 1]))) {
                digits.insert(dot + 1, "0");
            }
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc::result_out_of_range) {
                // Too large: infinity; too small: zero. from_chars leaves value untouched then.
                const bool large = digits.find_first_of("eE") == std::string::npos ||
                                   digits[digits.find_first_of("eE") + 1] != '-';
                value = large ? std::numeric_limits<double>::infinity() : 0.0;
            } else if (error != std::errc() || end != digits.data() + digits.size()) {
                return;
            }
            // The sign was removed before conversion, so it is applied here, to an overflowed
            // value too: "-1e999" ends as negative infinity.
            if (negative) value = -value;
            number = true;
        }
    }
    if (!number) return;
    node.kind = YamlNode::Kind::Number;
    node.number = value;
    // Different spellings of a number end with the same text: "0x10", "16" and "16.0" all become
    // "16".
    node.text = numberText(value);
}

// Read through a token iterator into our own string: libfyaml 0.7's fy_token_get_text caches the
// text of some quoted scalars in a buffer it never frees (found by the fuzzer).
std::string tokenText(fy_token* token) {
    std::string text;
    fy_token_iter* iterator = fy_token_iter_create(token);
    if (!iterator) return text;
    const fy_iter_chunk* chunk = nullptr;
    int error = 0;
    while ((chunk = fy_token_iter_chunk_next(iterator, chunk, &error))) text.append(chunk->str, chunk->len);
    fy_token_iter_destroy(iterator);
    return text;
}

}  // namespace

// Works on byte offsets. Each check that fails returns nothing, which makes build fall back to
// tokenText, so a doubtful form should be declined here rather than guessed at. The first check
// requires the content to begin right after a line break, since the header is looked up on the
// line before.
std::optional<std::string> literalBlockText(std::string_view input, std::size_t start, std::size_t end) {
    if (start == 0 || end <= start || end > input.size() || input[start - 1] != '\n') return std::nullopt;
    // The header: what follows the last '|' on the line before the content.
    const std::size_t headerStart = input.rfind('\n', start - 2);
    const std::string_view headerLine =
        input.substr(headerStart == std::string_view::npos ? 0 : headerStart + 1,
                     start - 1 - (headerStart == std::string_view::npos ? 0 : headerStart + 1));
    // For "a: |-\n  x\n" with start 6, the header line is "a: |-", the bar is at 3 and the
    // indicator left is "-".
    const std::size_t bar = headerLine.rfind('|');
    if (bar == std::string_view::npos) return std::nullopt;
    std::string_view indicators = headerLine.substr(bar + 1);
    while (!indicators.empty() && indicators.back() == ' ') indicators.remove_suffix(1);
    // A space stands for the default, which keeps a single final line break.
    char chomping = ' ';
    if (indicators == "-" || indicators == "+") {
        chomping = indicators.front();
    } else if (!indicators.empty()) {
        return std::nullopt;  // an indentation indicator or a comment: leave it to libfyaml
    }

    std::string_view raw = input.substr(start, end - start);
    if (raw.find('\r') != std::string_view::npos) return std::nullopt;
    // The scalar's range ends at the next token, after the indentation of its line.
    const std::size_t lastBreak = raw.rfind('\n');
    // Without a line break in the range, or with text after the last one, the block is not made of
    // whole lines and is declined.
    if (lastBreak == std::string_view::npos) return std::nullopt;
    if (raw.find_first_not_of(' ', lastBreak + 1) != std::string_view::npos) return std::nullopt;
    raw = raw.substr(0, lastBreak + 1);

    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < raw.size();) {
        const std::size_t to = raw.find('\n', from);
        lines.push_back(raw.substr(from, to - from));
        from = to + 1;
    }
    // The first line holding anything but spaces sets the indentation for the whole block. Blocks
    // that are entirely blank, or whose content starts in the first column, are declined.
    std::size_t indent = std::string_view::npos;
    for (const auto line : lines) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            indent = first;
            break;
        }
    }
    if (indent == std::string_view::npos || indent == 0) return std::nullopt;
    for (const auto line : lines) {
        if (line.find_first_not_of(' ') != std::string_view::npos) break;
        if (line.size() > indent) return std::nullopt;  // a leading blank line wider than the content
    }

    std::string text;
    text.reserve(raw.size());
    std::size_t contentEnd = 0;  // the length of text up to the end of the last non-empty line
    for (const auto line : lines) {
        // For a line of spaces only, find_first_not_of gives npos, which is at least indent. With
        // an indent of 2, a line of four spaces therefore keeps two and counts as content, while a
        // shorter blank line adds just its line break.
        if (line.size() >= indent && line.find_first_not_of(' ') >= indent) {
            const std::string_view content = line.substr(indent);
            text.append(content);
            if (!content.empty()) contentEnd = text.size();
        } else if (line.find_first_not_of(' ') != std::string_view::npos) {
            return std::nullopt;  // less indented content cannot be part of this scalar
        }
        text += '\n';
    }
    // With the lines "  a" and "", text is "a\n\n" and contentEnd is 1: "-" leaves "a", the
    // default leaves "a\n" and "+" keeps both breaks. contentEnd + 1 stays within text because
    // every line appended a break.
    if (chomping == '-') {
        text.resize(contentEnd);
    } else if (chomping == ' ') {
        text.resize(contentEnd + 1);
    }
    return text;
}

namespace {

// Builds one tree from one text. The text must outlive the builder, because both the parser and
// m_input refer to it without owning it.
class TreeBuilder {
public:
    explicit TreeBuilder(std::string_view text) : m_input(text) {
        // Errors are collected in the diagnostic object, where parserError looks them up, instead
        // of being written to a stream.
        fy_diag_cfg diagConfig;
        fy_diag_cfg_default(&diagConfig);
        diagConfig.fp = nullptr;
        m_diag = fy_diag_create(&diagConfig);
        if (m_diag) fy_diag_set_collect_errors(m_diag, true);
        fy_parse_cfg config{};
        // Combining the flags yields an integer, which C++ does not convert back to the enum
        // without a cast.
        config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG |
                                                       FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
        config.diag = m_diag;
        // A failure here leaves m_parser null, which build reports, as a constructor has no result
        // to return.
        m_parser = fy_parser_create(&config);
        if (m_parser) fy_parser_set_string(m_parser, text.data(), text.size());
    }
    ~TreeBuilder() {
        // The parser uses the diagnostic object, so it goes first.
        if (m_parser) fy_parser_destroy(m_parser);
        if (m_diag) fy_diag_destroy(m_diag);
    }
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    // Call once: success moves the root out of the builder.
    Result<YamlNode> build();

private:
    // Frees a parser event on every way out of a loop pass, early error returns included. Marks
    // and tokens taken from the event are valid only while it lives, so their text is copied into
    // nodes and messages.
    struct Event {
        fy_parser* parser;
        fy_event* event;
        ~Event() { fy_parser_event_free(parser, event); }
    };

    std::string parserError() const;
    // Adds a node to the open collection (or makes it the root); returns it.
    YamlNode& place(YamlNode node);
    std::string checkTag(fy_token* tag, YamlNode& node, bool plain, const fy_mark* mark);
    static std::string checkKeys(const YamlNode& mapping);

    fy_diag* m_diag = nullptr;
    std::string_view m_input;
    fy_parser* m_parser = nullptr;
    YamlNode m_root;
    bool m_haveRoot = false;
    // The open collections, outermost first. The pointers lead into m_root and its nested items
    // vectors. They stay valid because only the innermost collection grows, so no vector
    // reallocates while one of its elements is open.
    std::vector<YamlNode*> m_open;
};

std::string TreeBuilder::parserError() const {
    if (m_diag) {
        void* iterator = nullptr;
        // Only the first collected error is reported.
        if (fy_diag_error* error = fy_diag_errors_iterate(m_diag, &iterator)) {
            std::string message = error->msg ? error->msg : "syntax error";
            // These numbers are printed as they come, unlike marks, to which position adds one.
            if (error->line > 0) {
                message += " (" + std::to_string(error->line) + ":" + std::to_string(error->column) + ")";
            }
            return message;
        }
    }
    return "syntax error";
}

// The reference returned holds only until the same collection receives another item.
YamlNode& TreeBuilder::place(YamlNode node) {
    if (m_open.empty()) {
        m_root = std::move(node);
        m_haveRoot = true;
        return m_root;
    }
    auto& items = m_open.back()->items;
    items.push_back(std::move(node));
    return items.back();
}

// Returns an empty string when the tag is acceptable, otherwise the error message. It may also
// change the node, since an untagged plain scalar and the scalar tags for null, bool, int and
// float are resolved here.
std::string TreeBuilder::checkTag(fy_token* tag, YamlNode& node, bool plain, const fy_mark* mark) {
    if (!tag) {
        // Quoted and block scalars are not plain, so "42" in quotes remains a string.
        if (plain) resolvePlain(node);
        return {};
    }
    std::string name = tokenText(tag);
    if (name == "!") return {};  // the non-specific tag: a string or a collection as written
    const bool collection = !node.isScalar();
    if (name.rfind(kTagPrefix, 0) == 0) {
        std::string_view suffix = std::string_view(name).substr(kTagPrefix.size());
        if (collection) {
            if ((suffix == "map" && node.kind == YamlNode::Kind::Mapping) ||
                (suffix == "seq" && node.kind == YamlNode::Kind::Sequence)) {
                return {};
            }
        } else if (suffix == "str") {
            // The node already has kind String, so !!str 42 keeps its text without being resolved.
            return {};
        } else if (suffix == "null" || suffix == "bool" || suffix == "int" || suffix == "float") {
            // An explicit tag resolves quoted text as well: !!int "42" becomes the number 42.
            resolvePlain(node);
            const auto expected = suffix == "null"   ? YamlNode::Kind::Null
                                  : suffix == "bool" ? YamlNode::Kind::Bool
                                                     : YamlNode::Kind::Number;
            if (node.kind == expected) return {};
            return "value does not fit the tag !!" + std::string(suffix) + position(mark);
        }
    }
    return "unsupported tag " + name + position(mark);
}

// Compares canonical texts, so the keys 1, 1.0 and "1" count as duplicates of each other. Items
// alternate between key and value, hence the keys at even indexes.
std::string TreeBuilder::checkKeys(const YamlNode& mapping) {
    const auto& items = mapping.items;
    const std::size_t count = items.size() / 2;
    if (count < 2) return {};
    // Small mappings are compared pair by pair, which needs no allocation.
    if (count <= 16) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (items[2 * i].text == items[2 * j].text)
                    return "duplicate key \"" + items[2 * i].text + "\"";
            }
        }
        return {};
    }
    // Sorting views brings equal keys together for adjacent_find and leaves the items in document
    // order. The views point into the items, which must not change meanwhile.
    std::vector<std::string_view> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) keys.push_back(items[2 * i].text);
    std::sort(keys.begin(), keys.end());
    auto duplicate = std::adjacent_find(keys.begin(), keys.end());
    if (duplicate != keys.end()) return "duplicate key \"" + std::string(*duplicate) + "\"";
    return {};
}

Result<YamlNode> TreeBuilder::build() {
    if (!m_parser) return Error{"the YAML reader could not be started"};
    int documents = 0;
    while (true) {
        fy_event* raw = fy_parser_parse(m_parser);
        // The parser returns null both at the end of the stream and on an error; the check after
        // the loop tells them apart.
        if (!raw) break;
        Event event{m_parser, raw};
        const fy_mark* mark = fy_event_start_mark(raw);
        switch (raw->type) {
            case FYET_DOCUMENT_START:
                // Fails at the start of a second document, before its content could replace the
                // root.
                if (++documents > 1) return Error{"more than one document in the file" + position(mark)};
                break;
            case FYET_ALIAS:
                return Error{"aliases are not allowed" + position(mark)};
            case FYET_SCALAR: {
                if (raw->scalar.anchor) return Error{"anchors are not allowed" + position(mark)};
                YamlNode node;
                node.kind = YamlNode::Kind::String;
                const fy_scalar_style style = fy_token_scalar_style(raw->scalar.value);
                std::optional<std::string> literal;
                if (style == FYSS_LITERAL) {
                    const fy_mark* start = fy_token_start_mark(raw->scalar.value);
                    const fy_mark* end = fy_token_end_mark(raw->scalar.value);
                    // The marks give offsets into the input, which is why the builder keeps its
                    // own view of it.
                    if (start && end) literal = literalBlockText(m_input, start->input_pos, end->input_pos);
                }
                node.text = literal ? std::move(*literal) : tokenText(raw->scalar.value);
                const bool plain = style == FYSS_PLAIN;
                if (auto problem = checkTag(raw->scalar.tag, node, plain, mark); !problem.empty()) {
                    return Error{problem};
                }
                place(std::move(node));
                break;
            }
            case FYET_SEQUENCE_START:
            case FYET_MAPPING_START: {
                const bool mapping = raw->type == FYET_MAPPING_START;
                fy_token* anchor = mapping ? raw->mapping_start.anchor : raw->sequence_start.anchor;
                fy_token* tag = mapping ? raw->mapping_start.tag : raw->sequence_start.tag;
                if (anchor) return Error{"anchors are not allowed" + position(mark)};
                // An even number of items in a mapping means the next node is a key, and a key
                // cannot be a collection.
                if (!m_open.empty() && m_open.back()->kind == YamlNode::Kind::Mapping &&
                    m_open.back()->items.size() % 2 == 0) {
                    return Error{"only text, numbers and booleans can be keys" + position(mark)};
                }
                // Checked before the push, so 1000 open collections are allowed and the next one
                // is refused.
                if (m_open.size() >= kMaxDepth)
                    return Error{"the document nests too deeply" + position(mark)};
                YamlNode node;
                node.kind = mapping ? YamlNode::Kind::Mapping : YamlNode::Kind::Sequence;
                if (auto problem = checkTag(tag, node, false, mark); !problem.empty()) return Error{problem};
                // Place first, then push: the pointer must lead to the node stored in the tree,
                // not to the local one that was moved from.
                m_open.push_back(&place(std::move(node)));
                break;
            }
            case FYET_MAPPING_END:
                if (!m_open.empty()) {
                    // Keys are checked once the mapping is complete and before it is popped, so a
                    // duplicate is reported at the position where the mapping ends.
                    if (auto problem = checkKeys(*m_open.back()); !problem.empty()) {
                        return Error{problem + position(mark)};
                    }
                }
                [[fallthrough]];
            case FYET_SEQUENCE_END:
                if (!m_open.empty()) m_open.pop_back();
                break;
            default:
                break;
        }
    }
    // This comes before the root is returned, because a syntax error can occur after a root has
    // been placed.
    if (fy_parser_get_stream_error(m_parser)) return Error{parserError()};
    if (!m_haveRoot) return YamlNode{};
    return std::move(m_root);
}

}  // namespace

// Searches linearly and compares with the canonical text, so a key written 0x10 is found as "16".
// The pointer leads into items and is lost when they change.
const YamlNode* YamlNode::find(std::string_view key) const {
    if (kind != Kind::Mapping) return nullptr;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].text == key) return &items[i + 1];
    }
    return nullptr;
}

YamlNode::Kind plainScalarKind(std::string_view text) {
    YamlNode node;
    // resolvePlain changes the kind only on a match, so String has to be the starting point: "yes"
    // stays String, while empty text gives Null.
    node.kind = YamlNode::Kind::String;
    node.text = text;
    resolvePlain(node);
    return node.kind;
}

Result<YamlNode> parseYaml(std::string_view text) {
    // Checked before a parser is created, so libfyaml only receives valid UTF-8.
    if (!host::isValidUtf8(text)) return Error{"the text is not valid UTF-8"};
    TreeBuilder builder(text);
    return builder.build();
}

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Covers negative zero too, which prints without its sign.
    if (value == 0) return "0";
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double;
    // the code below only rearranges them.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string sign;
    if (scientific[0] == '-') {
        sign = "-";
        scientific.remove_prefix(1);
    }
    const auto e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = scientific.substr(e + 1);
    // from_chars would reject the '+' and leave the exponent at 0.
    if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the position of the decimal point after the first digit
    // 1200 arrives as "1.2e+03": digits "12", k = 2, n = 4, so two zeros are appended. The limit
    // of 21 prints 1e20 in full and 1e21 as "1e+21".
    if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
    if (0 < n && n <= 21)
        return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." +
               digits.substr(static_cast<std::size_t>(n));
    // 0.00012 has the digits "12" and n = -3, giving "0." and three zeros before them. 1.5e-7 has
    // n = -6 and falls through to the exponent form.
    if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    std::string mantissa = digits.substr(0, 1);
    if (k > 1) mantissa += "." + digits.substr(1);
    // The exponent is written without padding, so "1.5e-07" becomes "1.5e-7".
    const int shown = n - 1;
    return sign + mantissa + "e" + (shown < 0 ? "-" : "+") + std::to_string(shown < 0 ? -shown : shown);
}

}  // namespace quillmar::model::detail
