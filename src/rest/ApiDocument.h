#pragma once

#include "host/Result.h"

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// The parsed form of an API description. It is read into simdjson's compact document (a tape of
// the values and one buffer of their strings) instead of a tree of nodes: a description of tens
// of megabytes then costs about its own size in memory and no allocation per value.
namespace quillmar::rest {

// One value of a parsed description, or none (a member that is not there). Cheap to copy; it
// points into its ApiDocument, which must outlive it.
class ApiValue {
public:
    ApiValue() = default;
    explicit ApiValue(simdjson::dom::element element) : m_element(element), m_present(true) {}

    explicit operator bool() const { return m_present; }
    bool isObject() const { return is(simdjson::dom::element_type::OBJECT); }
    bool isArray() const { return is(simdjson::dom::element_type::ARRAY); }
    bool isString() const { return is(simdjson::dom::element_type::STRING); }
    bool isBool() const { return is(simdjson::dom::element_type::BOOL); }
    bool isNull() const { return is(simdjson::dom::element_type::NULL_VALUE); }
    bool isNumber() const {
        return is(simdjson::dom::element_type::INT64) || is(simdjson::dom::element_type::UINT64) ||
               is(simdjson::dom::element_type::DOUBLE);
    }

    // The text of a string; empty for anything else.
    std::string_view string() const {
        std::string_view text;
        if (!isString() || m_element.get_string().get(text) != simdjson::SUCCESS) return {};
        return text;
    }
    bool boolean() const { return isBool() && m_element.get_bool().value_unsafe(); }
    double number() const {
        double value = 0;
        if (!isNumber() || m_element.get_double().get(value) != simdjson::SUCCESS) return 0;
        return value;
    }

    // The member of a map; none when this is not a map or has no such member.
    ApiValue operator[](std::string_view key) const {
        if (!isObject()) return {};
        simdjson::dom::element found;
        if (m_element.get_object().value_unsafe().at_key(key).get(found) != simdjson::SUCCESS) return {};
        return ApiValue(found);
    }

    // Members of a map, items of a list; zero for anything else.
    std::size_t size() const {
        if (isObject()) return m_element.get_object().value_unsafe().size();
        if (isArray()) return m_element.get_array().value_unsafe().size();
        return 0;
    }

    class MemberIterator {
    public:
        MemberIterator() = default;
        explicit MemberIterator(simdjson::dom::object::iterator at) : m_at(at) {}
        std::pair<std::string_view, ApiValue> operator*() const {
            return {m_at.key(), ApiValue(m_at.value())};
        }
        MemberIterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator!=(const MemberIterator& other) const { return m_at != other.m_at; }

    private:
        simdjson::dom::object::iterator m_at;
    };
    class ItemIterator {
    public:
        ItemIterator() = default;
        explicit ItemIterator(simdjson::dom::array::iterator at) : m_at(at) {}
        ApiValue operator*() const { return ApiValue(*m_at); }
        ItemIterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator!=(const ItemIterator& other) const { return m_at != other.m_at; }

    private:
        simdjson::dom::array::iterator m_at;
    };
    template <typename Iterator>
    struct Range {
        Iterator first, last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };

    // A map's members in document order (keys are unique); nothing for anything else.
    Range<MemberIterator> members() const {
        if (!isObject()) return {};
        const auto object = m_element.get_object().value_unsafe();
        return {MemberIterator(object.begin()), MemberIterator(object.end())};
    }
    // A list's items; nothing for anything else.
    Range<ItemIterator> items() const {
        if (!isArray()) return {};
        const auto array = m_element.get_array().value_unsafe();
        return {ItemIterator(array.begin()), ItemIterator(array.end())};
    }
    // The first item of a list or the first member's value of a map; none when empty.
    ApiValue front() const {
        if (const auto list = items(); list.begin() != list.end()) return *list.begin();
        if (const auto map = members(); map.begin() != map.end()) return (*map.begin()).second;
        return {};
    }

    simdjson::dom::element element() const { return m_element; }

private:
    bool is(simdjson::dom::element_type type) const { return m_present && m_element.type() == type; }

    simdjson::dom::element m_element;
    bool m_present = false;
};

// The members of a map under the given keys, found in one walk over the map (a lookup per key
// walks it once per key); a key that is missing, or a value that is not a map, gives none.
template <std::size_t N>
std::array<ApiValue, N> pick(const ApiValue& map, const std::array<std::string_view, N>& keys) {
    std::array<ApiValue, N> found{};
    for (const auto& [key, value] : map.members()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (key == keys[i]) {
                found[i] = value;
                break;
            }
        }
    }
    return found;
}

// A parsed description; its values stay valid while it lives (moving it keeps them valid).
class ApiDocument {
public:
    explicit ApiDocument(std::unique_ptr<simdjson::dom::document> document)
        : m_document(std::move(document)) {}
    ApiValue root() const { return m_document ? ApiValue(m_document->root()) : ApiValue(); }

private:
    std::unique_ptr<simdjson::dom::document> m_document;
};

// Parses JSON or YAML 1.2 text (one document, core schema). Anchors and aliases are allowed, but
// the aliases may cost at most maxAliasExpansions in all, where one expansion costs 1 plus the
// cost of the aliases inside the anchored node: nested aliases are weighed, so an alias bomb stops
// early instead of filling the memory. Nesting deeper than 512 levels is refused. A repeated key
// of a map keeps its first place and its last value. The text is taken over (its buffer is read in
// place when it has room for the reader's padding) and freed before the function returns.
Result<ApiDocument> parseApiDocument(std::string text, std::size_t maxAliasExpansions = 100);

// JSON text of a value: compact with indent < 0, else one member or item per line, indented by
// indent spaces per level. Numbers and escapes are written as nlohmann-json writes them.
std::string toJson(const ApiValue& value, int indent = -1);

// The same, appended; level is the depth the value starts at (for its closing bracket).
void appendJson(std::string& out, const ApiValue& value, int indent, int level);
// The line break before a member or item at level (nothing when compact).
void appendJsonBreak(std::string& out, int indent, int level);

// How many bytes past the text's end the JSON reader reads: a caller that reserves them spares a copy.
inline constexpr std::size_t kJsonReadPadding = simdjson::SIMDJSON_PADDING;

}  // namespace quillmar::rest
