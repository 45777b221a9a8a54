#include "ApiDocument.h"

#include "host/TextDecoding.h"
#include "model/YamlTree.h"

#include <libfyaml.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::rest {
namespace {

constexpr std::size_t kMaxDepth = 512;

bool hasRepeatedKey(const std::vector<std::pair<std::string, ApiValue>>& members) {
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
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Moves gathered members into an object at once. A repeated key keeps its first place and its
// last value.
void fillObject(ApiValue& object, std::vector<std::pair<std::string, ApiValue>>& members) {
    auto& map = object.get_ref<ApiValue::object_t&>();
    if (hasRepeatedKey(members)) {
        for (auto& [key, value] : members) map[key] = std::move(value);
    } else {
        map.reserve(members.size());
        for (auto& member : members) map.ApiValue::object_t::Container::emplace_back(std::move(member));
    }
    members.clear();
}

// Builds the ordered document from the JSON reader's events. The generic reader inserts each
// member with a search for an equal key and grows objects one member at a time, copying every
// key on each growth (keys are const); on descriptions of many megabytes that was most of the
// import. Here the members of each open object are gathered in a plain vector and moved into the
// object once, at its end. A repeated key keeps its first place and its last value, as before.
class JsonDocumentBuilder {
public:
    using Members = std::vector<std::pair<std::string, ApiValue>>;

    explicit JsonDocumentBuilder(ApiValue& root) : m_root(root) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(ApiValue::number_integer_t value) { return place(value); }
    bool number_unsigned(ApiValue::number_unsigned_t value) { return place(value); }
    bool number_float(ApiValue::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) { return place(std::move(value)); }
    bool binary(ApiValue::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(ApiValue::value_t::object); }
    bool key(std::string& key) {
        m_key = std::move(key);
        return true;
    }
    bool end_object() {
        fillObject(*m_open.back().value, m_members[m_open.size() - 1]);
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(ApiValue::value_t::array); }
    bool end_array() {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        ApiValue* value;
    };

    // Puts a finished value where the open container wants it; returns where it landed.
    ApiValue* put(ApiValue value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        ApiValue& parent = *m_open.back().value;
        if (parent.is_array()) {
            auto& array = parent.get_ref<ApiValue::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        Members& members = m_members[m_open.size() - 1];
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }

    template <typename T>
    bool place(T&& value) {
        put(ApiValue(std::forward<T>(value)));
        return true;
    }

    // A container stays where it was put while it is open: its parent only grows after it closed.
    bool open(ApiValue::value_t kind) {
        if (m_open.size() >= kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        ApiValue* placed = put(ApiValue(kind));
        m_open.push_back(Frame{placed});
        if (m_members.size() < m_open.size()) m_members.resize(m_open.size());
        return true;
    }

    ApiValue& m_root;
    std::vector<Frame> m_open;
    std::vector<Members> m_members;  // by depth, reused
    std::string m_key;
    bool m_tooDeep = false;
};

// The fast path for JSON: simdjson's on-demand reader, which finds the structure of the whole
// text with vector instructions first, walked into the same ordered document. Anything it does
// not take as it is (an error, a number beyond 64 bits, too deep a nesting) goes to the reader
// above, which then gives its own result or message.
class FastJsonReader {
public:
    std::optional<ApiValue> read(std::string_view text) {
        const simdjson::padded_string padded(text);
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document document;
        if (parser.iterate(padded).get(document) != simdjson::SUCCESS) return std::nullopt;
        simdjson::ondemand::value top;
        if (document.get_value().get(top) != simdjson::SUCCESS) return std::nullopt;
        ApiValue root;
        if (!convert(top, root, 0) || !atEnd(document)) return std::nullopt;
        return root;
    }

private:
    using Members = std::vector<std::pair<std::string, ApiValue>>;

    // Nothing but white space after the top value: the reader then has no place left to point at.
    static bool atEnd(simdjson::ondemand::document& document) {
        const char* at = nullptr;
        return document.current_location().get(at) == simdjson::OUT_OF_BOUNDS;
    }

    bool convert(simdjson::ondemand::value value, ApiValue& out, std::size_t depth) {
        simdjson::ondemand::json_type type{};
        if (value.type().get(type) != simdjson::SUCCESS) return false;
        switch (type) {
            case simdjson::ondemand::json_type::object: {
                if (depth >= kMaxDepth) return false;
                simdjson::ondemand::object object;
                if (value.get_object().get(object) != simdjson::SUCCESS) return false;
                if (m_members.size() <= depth) m_members.resize(depth + 1);
                for (auto field : object) {
                    std::string_view key;
                    if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
                    simdjson::ondemand::value child;
                    if (field.value().get(child) != simdjson::SUCCESS) return false;
                    ApiValue member;
                    if (!convert(child, member, depth + 1)) return false;
                    m_members[depth].emplace_back(std::string(key), std::move(member));
                }
                out = ApiValue::object();
                fillObject(out, m_members[depth]);
                return true;
            }
            case simdjson::ondemand::json_type::array: {
                if (depth >= kMaxDepth) return false;
                simdjson::ondemand::array array;
                if (value.get_array().get(array) != simdjson::SUCCESS) return false;
                out = ApiValue::array();
                auto& items = out.get_ref<ApiValue::array_t&>();
                for (auto item : array) {
                    simdjson::ondemand::value element;
                    if (item.get(element) != simdjson::SUCCESS) return false;
                    items.emplace_back();
                    if (!convert(element, items.back(), depth + 1)) return false;
                }
                return true;
            }
            case simdjson::ondemand::json_type::string: {
                std::string_view text;
                if (value.get_string().get(text) != simdjson::SUCCESS) return false;
                out = std::string(text);
                return true;
            }
            case simdjson::ondemand::json_type::boolean: {
                bool flag = false;
                if (value.get_bool().get(flag) != simdjson::SUCCESS) return false;
                out = flag;
                return true;
            }
            case simdjson::ondemand::json_type::null:
                // The reader checks the word only when asked ("nil" also starts as null).
                if (bool isNull = false; value.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return false;
                out = nullptr;
                return true;
            case simdjson::ondemand::json_type::number:
                return number(value, out);
        }
        return false;
    }

    // Kinds as the other reader gives them: a whole number that is not negative is unsigned.
    static bool number(simdjson::ondemand::value value, ApiValue& out) {
        simdjson::ondemand::number_type kind{};
        if (value.get_number_type().get(kind) != simdjson::SUCCESS) return false;
        switch (kind) {
            case simdjson::ondemand::number_type::signed_integer: {
                std::int64_t whole = 0;
                if (value.get_int64().get(whole) != simdjson::SUCCESS) return false;
                if (whole >= 0) {
                    out = static_cast<ApiValue::number_unsigned_t>(whole);
                } else {
                    out = static_cast<ApiValue::number_integer_t>(whole);
                }
                return true;
            }
            case simdjson::ondemand::number_type::unsigned_integer: {
                std::uint64_t whole = 0;
                if (value.get_uint64().get(whole) != simdjson::SUCCESS) return false;
                out = static_cast<ApiValue::number_unsigned_t>(whole);
                return true;
            }
            case simdjson::ondemand::number_type::floating_point_number: {
                double real = 0;
                if (value.get_double().get(real) != simdjson::SUCCESS) return false;
                out = real;
                return true;
            }
            default:
                return false;  // beyond 64 bits: the other reader decides
        }
    }

    std::vector<Members> m_members;  // by depth, reused
};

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
ApiValue plainValue(std::string text) {
    using Kind = model::detail::YamlNode::Kind;
    switch (model::detail::plainScalarKind(text)) {
        case Kind::Null:
            return nullptr;
        case Kind::Bool:
            return text[0] == 't' || text[0] == 'T';
        case Kind::Number: {
            std::string_view digits = text;
            if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
            std::int64_t whole = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
            if (error == std::errc() && end == digits.data() + digits.size()) return whole;
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o')) {
                const unsigned long long radixValue = std::strtoull(digits.data() + 2, nullptr, digits[1] == 'x' ? 16 : 8);
                if (radixValue <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
                    return static_cast<std::int64_t>(radixValue);
                }
                return static_cast<double>(radixValue);
            }
            if (digits.find("inf") != std::string_view::npos || digits.find("Inf") != std::string_view::npos ||
                digits.find("INF") != std::string_view::npos || digits.find("nan") != std::string_view::npos ||
                digits.find("NaN") != std::string_view::npos || digits.find("NAN") != std::string_view::npos) {
                return text;  // not representable in JSON: kept as written
            }
            const double value = std::strtod(std::string(digits).c_str(), nullptr);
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

class YamlReader {
public:
    YamlReader(std::string_view text, std::size_t maxAliases) : m_maxAliases(maxAliases) {
        fy_diag_cfg diagConfig;
        fy_diag_cfg_default(&diagConfig);
        diagConfig.fp = nullptr;
        m_diag = fy_diag_create(&diagConfig);
        if (m_diag) fy_diag_set_collect_errors(m_diag, true);
        fy_parse_cfg config{};
        config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2);
        config.diag = m_diag;
        m_parser = fy_parser_create(&config);
        if (m_parser) fy_parser_set_string(m_parser, text.data(), text.size());
    }
    ~YamlReader() {
        if (m_parser) fy_parser_destroy(m_parser);
        if (m_diag) fy_diag_destroy(m_diag);
    }
    YamlReader(const YamlReader&) = delete;
    YamlReader& operator=(const YamlReader&) = delete;

    Result<ApiValue> read();

private:
    struct Anchor {
        ApiValue value;
        std::size_t cost = 1;
    };
    struct Open {
        ApiValue* value;
        std::string anchor;   // empty: none
        std::size_t aliasCost;  // the alias cost spent before this collection opened
        std::string key;      // for maps: the pending key
        bool haveKey = false;
    };

    std::string parserError() const;
    // Adds a finished value to the open collection (or makes it the root); returns where it lives.
    Result<ApiValue*> place(ApiValue value);

    fy_diag* m_diag = nullptr;
    fy_parser* m_parser = nullptr;
    std::size_t m_maxAliases;
    std::size_t m_aliasCost = 0;
    std::map<std::string, Anchor, std::less<>> m_anchors;
    std::vector<Open> m_open;
    ApiValue m_root;
};

std::string YamlReader::parserError() const {
    if (m_diag) {
        void* iterator = nullptr;
        if (fy_diag_error* error = fy_diag_errors_iterate(m_diag, &iterator)) {
            std::string message = error->msg ? error->msg : "syntax error";
            if (error->line > 0) message += " (" + std::to_string(error->line) + ":" + std::to_string(error->column) + ")";
            return message;
        }
    }
    return "syntax error";
}

Result<ApiValue*> YamlReader::place(ApiValue value) {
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
        parent.key = value.is_string() ? value.get<std::string>() : value.dump();
        parent.haveKey = true;
        return static_cast<ApiValue*>(nullptr);
    }
    parent.haveKey = false;
    ApiValue& slot = (*parent.value)[parent.key];
    slot = std::move(value);
    return &slot;
}

Result<ApiValue> YamlReader::read() {
    if (!m_parser) return Error{"the YAML reader could not be started"};
    int documents = 0;
    while (fy_event* raw = fy_parser_parse(m_parser)) {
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
                if (anchor == m_anchors.end()) return Error{"unknown alias " + name};
                m_aliasCost += anchor->second.cost;
                if (m_aliasCost > m_maxAliases) return Error{"too many alias expansions"};
                if (auto placed = place(anchor->second.value); !placed) return Error{placed.error()};
                break;
            }
            case FYET_SCALAR: {
                std::string text = tokenText(raw->scalar.value);
                const bool plain = fy_token_scalar_style(raw->scalar.value) == FYSS_PLAIN;
                ApiValue value = plain && !raw->scalar.tag ? plainValue(std::move(text)) : ApiValue(std::move(text));
                if (raw->scalar.anchor) m_anchors[tokenText(raw->scalar.anchor)] = Anchor{value, 1};
                if (auto placed = place(std::move(value)); !placed) return Error{placed.error()};
                break;
            }
            case FYET_SEQUENCE_START:
            case FYET_MAPPING_START: {
                if (m_open.size() >= kMaxDepth) return Error{"the document nests too deeply"};
                const bool mapping = raw->type == FYET_MAPPING_START;
                fy_token* anchor = mapping ? raw->mapping_start.anchor : raw->sequence_start.anchor;
                auto placed = place(mapping ? ApiValue::object() : ApiValue::array());
                if (!placed) return Error{placed.error()};
                if (!*placed) return Error{"only scalars can be keys"};
                m_open.push_back(Open{*placed, anchor ? tokenText(anchor) : std::string(), m_aliasCost, {}, false});
                break;
            }
            case FYET_MAPPING_END:
            case FYET_SEQUENCE_END:
                if (!m_open.empty()) {
                    Open& closed = m_open.back();
                    if (!closed.anchor.empty()) {
                        m_anchors[closed.anchor] = Anchor{*closed.value, 1 + m_aliasCost - closed.aliasCost};
                    }
                    m_open.pop_back();
                }
                break;
            default:
                break;
        }
    }
    if (fy_parser_get_stream_error(m_parser)) return Error{parserError()};
    return std::move(m_root);
}

}  // namespace

Result<ApiValue> parseApiDocument(std::string_view text, std::size_t maxAliasExpansions) {
    if (!host::isValidUtf8(text)) return Error{"the text is not valid UTF-8"};
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // JSON is YAML too, but a JSON reader is much faster on large descriptions.
    if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
        if (auto fast = FastJsonReader().read(text)) return std::move(*fast);
        ApiValue value;
        JsonDocumentBuilder builder(value);
        if (ApiValue::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) return value;
        if (builder.tooDeep()) return Error{"the document nests too deeply"};
    }
    YamlReader reader(text, maxAliasExpansions);
    return reader.read();
}

}  // namespace quillmar::rest
