/*
 * Turns JSON or YAML text into a simdjson document and writes its values back as JSON text. Text
 * that opens with a brace or bracket goes to simdjson first; if simdjson refuses it or a map
 * repeats a key, the nlohmann event reader builds a tree, and text that this reader refuses too
 * goes to the libfyaml reader, as does all other text. A finished tree is dumped to JSON and
 * parsed by simdjson, so callers get the same representation whichever reader succeeded. The
 * readers share one nesting limit.
 */
#include "ApiDocument.h"

#include "host/FileCommands.h"
#include "host/HugePages.h"
#include "host/TextDecoding.h"
#include "model/JsonText.h"
#include "model/YamlTree.h"

#include <libfyaml.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::rest {
namespace {

// The tree the YAML reader and the plain JSON reader build; it then becomes a document like any
// JSON text.
using TreeValue = nlohmann::ordered_json;

// Counted in open containers: with 512 open, the next one is refused, while a scalar inside the
// 512th still passes.
constexpr std::size_t kMaxDepth = 512;

// Up to 16 members are compared pairwise, at most 120 comparisons and no allocation; larger maps
// sort views of their keys.
bool hasRepeatedKey(const std::vector<std::pair<std::string, TreeValue>>& members) {
    if (members.size() < 2) return false;
    if (members.size() <= 16) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[i].first == members[j].first) return true;
            }
        }
        return false;
    }
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const auto& member : members) keys.emplace_back(member.first);
    // Sorting the views puts equal keys side by side and leaves the members themselves in document
    // order.
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Moves gathered members into an object at once. A repeated key keeps its first place and its
// last value.
void fillObject(TreeValue& object, std::vector<std::pair<std::string, TreeValue>>& members) {
    auto& map = object.get_ref<TreeValue::object_t&>();
    if (hasRepeatedKey(members)) {
        // The lookup finds an earlier equal key or appends a new one, so a:1, b:2, a:3 ends as
        // a:3, b:2.
        for (auto& [key, value] : members) map[key] = std::move(value);
    } else {
        map.reserve(members.size());
        // Calls the underlying vector's emplace_back, which skips the map's search for an equal
        // key. That is correct only because the keys were just found to be distinct.
        for (auto& member : members) map.TreeValue::object_t::Container::emplace_back(std::move(member));
    }
    // Clearing keeps the capacity, which the next object at the same depth then uses.
    members.clear();
}

// Builds the ordered document from the JSON reader's events. The generic reader inserts each
// member with a search for an equal key and grows objects one member at a time, copying every
// key on each growth (keys are const); on descriptions of many megabytes that was most of the
// import. Here the members of each open object are gathered in a plain vector and moved into the
// object once, at its end. A repeated key keeps its first place and its last value, as before.
class JsonDocumentBuilder {
public:
    using Members = std::vector<std::pair<std::string, TreeValue>>;

    explicit JsonDocumentBuilder(TreeValue& root) : m_root(root) {}

    // sax_parse returns false for bad syntax and for excess depth alike; this flag tells the two
    // apart.
    bool tooDeep() const { return m_tooDeep; }

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(TreeValue::number_integer_t value) { return place(value); }
    bool number_unsigned(TreeValue::number_unsigned_t value) { return place(value); }
    bool number_float(TreeValue::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) { return place(std::move(value)); }
    bool binary(TreeValue::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(TreeValue::value_t::object); }
    // The key waits here until put() takes it together with its value. A nested object's key is
    // taken when that object opens, before any inner key arrives, so one field serves all depths.
    bool key(std::string& key) {
        m_key = std::move(key);
        return true;
    }
    bool end_object() {
        // The gathered members belong to the innermost open object, so they must be moved before
        // the frame is popped: closing the second open container uses m_members[1].
        fillObject(*m_open.back().value, m_members[m_open.size() - 1]);
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(TreeValue::value_t::array); }
    // Items went straight into the array as they arrived, so there is nothing left to move.
    bool end_array() {
        m_open.pop_back();
        return true;
    }
    // The message is dropped, since parseApiDocument then tries the YAML reader, which reports its
    // own error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        TreeValue* value;
    };

    // Puts a finished value where the open container wants it; returns where it landed.
    TreeValue* put(TreeValue value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        TreeValue& parent = *m_open.back().value;
        if (parent.is_array()) {
            auto& array = parent.get_ref<TreeValue::array_t&>();
            array.push_back(std::move(value));
            // This address holds only until the next item is appended, which cannot happen while a
            // container placed here is still open.
            return &array.back();
        }
        Members& members = m_members[m_open.size() - 1];
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }

    template <typename T>
    bool place(T&& value) {
        put(TreeValue(std::forward<T>(value)));
        return true;
    }

    // A container stays where it was put while it is open: its parent only grows after it closed.
    bool open(TreeValue::value_t kind) {
        // Checked before anything is placed. Returning false stops the parse, and the flag makes
        // the caller report the depth instead of going on to YAML.
        if (m_open.size() >= kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        TreeValue* placed = put(TreeValue(kind));
        m_open.push_back(Frame{placed});
        // Growing the outer vector moves the inner ones, but their heap buffers stay where they
        // are, so the frames' pointers to values inside them remain valid.
        if (m_members.size() < m_open.size()) m_members.resize(m_open.size());
        return true;
    }

    TreeValue& m_root;
    std::vector<Frame> m_open;
    std::vector<Members> m_members;  // by depth, reused
    std::string m_key;
    bool m_tooDeep = false;
};

// Joins the chunks in which the library hands out a token's text; passing the previous chunk asks
// for the next. The result is a copy, so it outlives the event that owns the token.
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

// A plain scalar by the core schema: null, boolean, number or string.
TreeValue plainValue(std::string text) {
    using Kind = model::detail::YamlNode::Kind;
    switch (model::detail::plainScalarKind(text)) {
        case Kind::Null:
            return nullptr;
        case Kind::Bool:
            // The text is already known to be a boolean, so its first letter decides.
            return text[0] == 't' || text[0] == 'T';
        case Kind::Number: {
            std::string_view digits = text;
            // from_chars accepts a minus sign but not a plus sign, so +12 is read as 12.
            if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
            std::int64_t whole = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
            // The whole text must be consumed: 1.5 stops at the point, 1e3 at the e and 0x1F at
            // the x, and each goes on to the steps below, as does an integer beyond 64 bits.
            if (error == std::errc() && end == digits.data() + digits.size()) return whole;
            // Reads 0x1F as 31 and 0o17 as 15, starting after the two prefix characters. The view
            // ends where text ends, so strtoull finds the terminating NUL it needs.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o')) {
                const unsigned long long radixValue =
                    std::strtoull(digits.data() + 2, nullptr, digits[1] == 'x' ? 16 : 8);
                if (radixValue <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
                    return static_cast<std::int64_t>(radixValue);
                }
                return static_cast<double>(radixValue);
            }
            // Must come before strtod, which does not know the leading dot of .inf or .nan and
            // would return 0 for them.
            if (digits.find("inf") != std::string_view::npos ||
                digits.find("Inf") != std::string_view::npos ||
                digits.find("INF") != std::string_view::npos ||
                digits.find("nan") != std::string_view::npos ||
                digits.find("NaN") != std::string_view::npos ||
                digits.find("NAN") != std::string_view::npos) {
                return text;  // not representable in JSON: kept as written
            }
            const double value = std::strtod(std::string(digits).c_str(), nullptr);
            // A whole value in this range becomes an integer: 1e3 gives 1000 and 2.0 gives 2. The
            // cast is exact here, while larger or fractional values stay doubles.
            if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15) {
                return static_cast<std::int64_t>(value);
            }
            return value;
        }
        case Kind::String:
        case Kind::Sequence:
        case Kind::Mapping:
            break;
    }
    return text;
}

// Builds a tree from libfyaml's events, keeping a stack of open collections and a table of
// finished anchors. The parser reads the given text in place, so the text must outlive the reader.
// Call read() once, as it moves the root out.
class YamlReader {
public:
    YamlReader(std::string_view text, std::size_t maxAliases) : m_maxAliases(maxAliases) {
        fy_diag_cfg diagConfig;
        fy_diag_cfg_default(&diagConfig);
        diagConfig.fp = nullptr;
        m_diag = fy_diag_create(&diagConfig);
        // With no output stream set, errors are collected in the diag object, where parserError()
        // finds them.
        if (m_diag) fy_diag_set_collect_errors(m_diag, true);
        fy_parse_cfg config{};
        config.flags =
            static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2);
        config.diag = m_diag;
        m_parser = fy_parser_create(&config);
        // A parser that could not be created stays null, and read() turns that into an error.
        if (m_parser) fy_parser_set_string(m_parser, text.data(), text.size());
    }
    ~YamlReader() {
        // The parser goes first because its configuration refers to the diag object.
        if (m_parser) fy_parser_destroy(m_parser);
        if (m_diag) fy_diag_destroy(m_diag);
    }
    // A copy would destroy the same two handles a second time.
    YamlReader(const YamlReader&) = delete;
    YamlReader& operator=(const YamlReader&) = delete;

    Result<TreeValue> read();

private:
    // A full copy of an anchored node and what one alias to it costs. Defining the same name again
    // replaces the entry for later aliases.
    struct Anchor {
        TreeValue value;
        std::size_t cost = 1;
    };
    // An unfinished collection. The pointer leads into its parent (or to the root) and stays valid
    // because the parent receives nothing new until this collection closes.
    struct Open {
        TreeValue* value;
        std::string anchor;     // empty: none
        std::size_t aliasCost;  // the alias cost spent before this collection opened
        std::string key;        // for maps: the pending key
        bool haveKey = false;
    };

    std::string parserError() const;
    // Adds a finished value to the open collection (or makes it the root); returns where it lives.
    Result<TreeValue*> place(TreeValue value);

    fy_diag* m_diag = nullptr;
    fy_parser* m_parser = nullptr;
    std::size_t m_maxAliases;
    std::size_t m_aliasCost = 0;
    std::map<std::string, Anchor, std::less<>> m_anchors;
    std::vector<Open> m_open;
    TreeValue m_root;
};

// Takes the first collected error and appends its position when it has one, as in "message (3:7)".
std::string YamlReader::parserError() const {
    if (m_diag) {
        void* iterator = nullptr;
        if (fy_diag_error* error = fy_diag_errors_iterate(m_diag, &iterator)) {
            std::string message = error->msg ? error->msg : "syntax error";
            if (error->line > 0)
                message += " (" + std::to_string(error->line) + ":" + std::to_string(error->column) + ")";
            return message;
        }
    }
    return "syntax error";
}

// A null pointer in a successful result means the value was taken as a key and has no place of its
// own. For a: 1, the first call stores "a" and returns null, and the second writes 1 under it.
Result<TreeValue*> YamlReader::place(TreeValue value) {
    if (m_open.empty()) {
        m_root = std::move(value);
        return &m_root;
    }
    Open& parent = m_open.back();
    if (parent.value->is_array()) {
        parent.value->push_back(std::move(value));
        return &parent.value->back();
    }
    if (!parent.haveKey) {
        if (!value.is_primitive()) return Error{"only scalars can be keys"};
        // Keys that are not strings become their JSON text: a plain 200 gives "200" and true gives
        // "true".
        parent.key = value.is_string() ? value.get<std::string>() : value.dump();
        parent.haveKey = true;
        return static_cast<TreeValue*>(nullptr);
    }
    parent.haveKey = false;
    // An existing key yields its old slot, so a repeated key is overwritten where it first stood.
    TreeValue& slot = (*parent.value)[parent.key];
    slot = std::move(value);
    return &slot;
}

Result<TreeValue> YamlReader::read() {
    if (!m_parser) return Error{"the YAML reader could not be started"};
    int documents = 0;
    while (fy_event* raw = fy_parser_parse(m_parser)) {
        // Releases the event at the end of each pass, early returns included, so token texts have
        // to be copied before then.
        struct Free {
            fy_parser* parser;
            fy_event* event;
            ~Free() { fy_parser_event_free(parser, event); }
        } freeLater{m_parser, raw};
        switch (raw->type) {
            case FYET_DOCUMENT_START:
                if (++documents > 1) return Error{"more than one document"};
                break;
            case FYET_ALIAS: {
                const std::string name = tokenText(raw->alias.anchor);
                const auto anchor = m_anchors.find(name);
                // A collection is registered only when it ends, so an alias inside its own
                // anchored node does not find that node and cannot recurse.
                if (anchor == m_anchors.end()) return Error{"unknown alias " + name};
                m_aliasCost += anchor->second.cost;
                // The cost is added and checked before the copy is made, so an expansion over the
                // limit never takes memory. A total equal to the limit still passes.
                if (m_aliasCost > m_maxAliases) return Error{"too many alias expansions"};
                if (auto placed = place(anchor->second.value); !placed) return Error{placed.error()};
                break;
            }
            case FYET_SCALAR: {
                std::string text = tokenText(raw->scalar.value);
                const bool plain = fy_token_scalar_style(raw->scalar.value) == FYSS_PLAIN;
                // Only a plain scalar without a tag gets a type; a quoted "200" stays a string.
                TreeValue value =
                    plain && !raw->scalar.tag ? plainValue(std::move(text)) : TreeValue(std::move(text));
                // Stored before the value is moved into the tree.
                if (raw->scalar.anchor) m_anchors[tokenText(raw->scalar.anchor)] = Anchor{value, 1};
                if (auto placed = place(std::move(value)); !placed) return Error{placed.error()};
                break;
            }
            case FYET_SEQUENCE_START:
            case FYET_MAPPING_START: {
                if (m_open.size() >= kMaxDepth) return Error{"the document nests too deeply"};
                const bool mapping = raw->type == FYET_MAPPING_START;
                fy_token* anchor = mapping ? raw->mapping_start.anchor : raw->sequence_start.anchor;
                // Placed before the collection is pushed, so that it lands in its parent rather
                // than in itself.
                auto placed = place(mapping ? TreeValue::object() : TreeValue::array());
                if (!placed) return Error{placed.error()};
                if (!*placed) return Error{"only scalars can be keys"};
                m_open.push_back(
                    Open{*placed, anchor ? tokenText(anchor) : std::string(), m_aliasCost, {}, false});
                break;
            }
            case FYET_MAPPING_END:
            case FYET_SEQUENCE_END:
                if (!m_open.empty()) {
                    Open& closed = m_open.back();
                    if (!closed.anchor.empty()) {
                        // The cost is 1 plus what was spent since the collection opened. With a
                        // scalar anchored as a, the list b: [*a, *a] costs 1 + 2 = 3, so each
                        // later *b adds 3.
                        m_anchors[closed.anchor] = Anchor{*closed.value, 1 + m_aliasCost - closed.aliasCost};
                    }
                    // closed refers to this stack entry, so the pop has to come last.
                    m_open.pop_back();
                }
                break;
            // The remaining events, such as stream start and end, add nothing to the tree.
            default:
                break;
        }
    }
    // The parser returns null both at the end of the stream and on an error, so the two are told
    // apart only here.
    if (fy_parser_get_stream_error(m_parser)) return Error{parserError()};
    return std::move(m_root);
}

// Writes numbers as the tree's writer does, so that both readers give the same texts.
void appendNumber(std::string& out, simdjson::dom::element value) {
    // A 64-bit integer needs at most 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buffer[32];
    std::to_chars_result written{};
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            written = std::to_chars(buffer, buffer + sizeof buffer, value.get_int64().value_unsafe());
            break;
        case simdjson::dom::element_type::UINT64:
            written = std::to_chars(buffer, buffer + sizeof buffer, value.get_uint64().value_unsafe());
            break;
        // Only doubles may arrive here, since the value is read without a type check. The tree's
        // own writer formats them, so 1.0 stays "1.0".
        default:
            out += TreeValue(value.get_double().value_unsafe()).dump();
            return;
    }
    out.append(buffer, written.ptr);
}


// Whether a map of the document repeats a key; keys holds the keys of one map at a time.
bool repeatsKeys(simdjson::dom::element value, std::vector<std::string_view>& keys) {
    if (value.type() == simdjson::dom::element_type::ARRAY) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        for (simdjson::dom::element item : array) {
            if (repeatsKeys(item, keys)) return true;
        }
        return false;
    }
    if (value.type() != simdjson::dom::element_type::OBJECT) return false;
    const simdjson::dom::object object = value.get_object().value_unsafe();
    // One vector serves the whole walk, so it holds only the current map's keys.
    keys.clear();
    for (const auto field : object) keys.push_back(field.key);
    if (keys.size() <= 16) {
        for (std::size_t i = 1; i < keys.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (keys[i] == keys[j]) return true;
            }
        }
    } else {
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return true;
    }
    // The values are visited after this map's own keys were compared, because the recursion
    // overwrites keys.
    for (const auto field : object) {
        if (repeatsKeys(field.value, keys)) return true;
    }
    return false;
}

static_assert(host::kFileReadPadding >= simdjson::SIMDJSON_PADDING, "file texts must be readable in place");

// simdjson counts the top value as one level; the tree readers count only the levels inside it.
constexpr std::size_t kReaderDepth = kMaxDepth + 1;

// The document pointer is set even when the read failed, so check error before using it.
struct JsonRead {
    std::unique_ptr<simdjson::dom::document> document;
    simdjson::error_code error = simdjson::SUCCESS;
};

// Reads JSON text into a document; the text gets the reader's padding first if it lacks room.
JsonRead readJson(std::string& text) {
    // simdjson may read past the end of the text by its padding, so the buffer needs that much
    // spare capacity; the size and content do not change.
    if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING)
        text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    JsonRead read;
    read.document = std::make_unique<simdjson::dom::document>();
    // The parser and its index are freed on return, while the values and strings live in the
    // separate document and survive.
    simdjson::dom::parser parser;
    // Parser and document are allocated explicitly so that the huge page advice below can come
    // before the parse first writes to the buffers.
    read.error = parser.allocate(text.size(), kReaderDepth);
    if (read.error == simdjson::SUCCESS) read.error = read.document->allocate(text.size());
    if (read.error == simdjson::SUCCESS) {
        // The reader's buffers are allocated, not yet touched: the index of the text's structure
        // (4 bytes per byte of text at most), the values (8 bytes per byte) and the strings (5/3).
        const std::size_t size = text.size();
        host::adviseHugePages(parser.implementation->structural_indexes.get(), size * sizeof(std::uint32_t));
        host::adviseHugePages(read.document->tape.get(), size * sizeof(std::uint64_t));
        host::adviseHugePages(read.document->string_buf.get(), size / 3 * 5);
        // The final false tells simdjson not to copy the text for padding, which was ensured
        // above.
        read.error = parser.parse_into_document(*read.document, text.data(), text.size(), false).error();
    }
    return read;
}

// A tree from the other readers becomes a document by way of its JSON text.
Result<ApiDocument> documentOf(const TreeValue& tree) {
    // With replace, the writer puts U+FFFD in place of invalid UTF-8 instead of throwing.
    std::string json = tree.dump(-1, ' ', false, TreeValue::error_handler_t::replace);
    JsonRead read = readJson(json);
    if (read.error == simdjson::DEPTH_ERROR) return Error{"the document nests too deeply"};
    if (read.error != simdjson::SUCCESS) return Error{simdjson::error_message(read.error)};
    return ApiDocument(std::move(read.document));
}

}  // namespace

Result<ApiDocument> parseApiDocument(std::string text, std::size_t maxAliasExpansions) {
    // Blank text has no first character and goes to the YAML reader.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // JSON is YAML too, but a JSON reader is much faster on large descriptions.
    const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');
    if (json) {
        JsonRead read = readJson(text);
        if (read.error == simdjson::DEPTH_ERROR) return Error{"the document nests too deeply"};
        // Encoding and depth errors are final; other failures fall through to the slower readers.
        if (read.error == simdjson::UTF8_ERROR) return Error{"the text is not valid UTF-8"};
        std::vector<std::string_view> keys;
        if (read.error == simdjson::SUCCESS && !repeatsKeys(read.document->root(), keys)) {
            return ApiDocument(std::move(read.document));
        }
        // Repeated keys, numbers beyond 64 bits, or no JSON after all: the plain reader decides.
    }
    // Covers YAML, which simdjson has not seen, and JSON-like text on which simdjson stopped with
    // some other error.
    if (!host::isValidUtf8(text)) return Error{"the text is not valid UTF-8"};
    if (json) {
        TreeValue tree;
        JsonDocumentBuilder builder(tree);
        // The true asks for nothing but whitespace after the value, and the false refuses
        // comments. A flow map such as {a: 1} fails here for its unquoted key and goes on to the
        // YAML reader, which starts a tree of its own.
        if (TreeValue::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
            return documentOf(tree);
        }
        if (builder.tooDeep()) return Error{"the document nests too deeply"};
    }
    YamlReader reader(text, maxAliasExpansions);
    Result<TreeValue> tree = reader.read();
    if (!tree) return Error{tree.error()};
    return documentOf(*tree);
}

// With indent 2, level 3 gives a line break and six spaces.
void appendJsonBreak(std::string& out, int indent, int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

// A value that is not there writes nothing, not even null. This can only concern the outermost
// call, since the members and items walked below are always present.
void appendJson(std::string& out, const ApiValue& value, int indent, int level) {
    if (!value) return;
    const simdjson::dom::element element = value.element();
    switch (element.type()) {
        case simdjson::dom::element_type::OBJECT: {
            const auto members = value.members();
            // The iterators offer only !=, hence the negated test. An empty map is written as {}
            // without a line break inside.
            if (!(members.begin() != members.end())) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) out += ',';
                first = false;
                appendJsonBreak(out, indent, level + 1);
                model::appendJsonString(out, key);
                out += indent < 0 ? ":" : ": ";
                appendJson(out, member, indent, level + 1);
            }
            // The closing brace returns to the map's own level: with indent 2 at level 0, members
            // stand two spaces in and the brace at the margin.
            appendJsonBreak(out, indent, level);
            out += '}';
            return;
        }
        case simdjson::dom::element_type::ARRAY: {
            const auto items = value.items();
            if (!(items.begin() != items.end())) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const ApiValue item : items) {
                if (!first) out += ',';
                first = false;
                appendJsonBreak(out, indent, level + 1);
                appendJson(out, item, indent, level + 1);
            }
            appendJsonBreak(out, indent, level);
            out += ']';
            return;
        }
        case simdjson::dom::element_type::STRING:
            model::appendJsonString(out, value.string());
            return;
        case simdjson::dom::element_type::BOOL:
            out += value.boolean() ? "true" : "false";
            return;
        case simdjson::dom::element_type::NULL_VALUE:
            out += "null";
            return;
        // Only the three number types are left here, as appendNumber requires.
        default:
            appendNumber(out, element);
            return;
    }
}

// An absent value gives an empty string, which is not valid JSON.
std::string toJson(const ApiValue& value, int indent) {
    std::string out;
    appendJson(out, value, indent, 0);
    return out;
}

}  // namespace quillmar::rest
