/*
 * Builds an example value from an API schema and writes it as JSON. The builder walks the schema
 * recursively and puts nodes into one flat vector, where children are linked by index; the writer
 * then follows those links from the root. Three things bound the walk: the references open on the
 * current path, a depth limit and a budget of values that the caller owns and can share between
 * samples. A schema that yields nothing is reported as -1, and its parent leaves it out.
 */
#include "SchemaSample.h"

#include "model/JsonText.h"

#include <algorithm>
#include <array>

namespace quillmar::rest {
namespace {

// The members of a schema that samples use, found in one walk.
struct SchemaParts {
    // The order must match the names passed to pick below, since each key is used as the index of
    // its value. Count stays last because it sizes the array.
    enum Key {
        Ref,
        Example,
        Default,
        Enum,
        AllOf,
        OneOf,
        AnyOf,
        Type,
        Properties,
        Items,
        Minimum,
        Format,
        Count
    };
    std::array<ApiValue, Count> at;

    explicit SchemaParts(ApiValue schema)
        : at(pick<Count>(schema, {"$ref", "example", "default", "enum", "allOf", "oneOf", "anyOf", "type",
                                  "properties", "items", "minimum", "format"})) {}
    ApiValue operator[](Key key) const { return at[key]; }
};

// A type may be a single name or a list of names. From a list the first entry other than null is
// taken, so null, integer gives integer; a list with nothing else gives an empty name, as does a
// missing type.
std::string_view typeOf(const SchemaParts& schema) {
    const ApiValue type = schema[SchemaParts::Type];
    if (type.isString()) return type.string();
    for (const ApiValue entry : type.items()) {
        if (entry.isNull() || entry.string() == "null") continue;
        return entry.string();
    }
    return {};
}

using Kind = Sample::Kind;
constexpr int kNothing = -1;

// Builds samples into one vector of nodes; a node is named by its place in it.
class SampleBuilder {
public:
    SampleBuilder(const RefResolver& resolver, SampleBudget& budget, std::vector<Sample::Node>& nodes)
        : m_resolver(resolver), m_budget(budget), m_nodes(nodes) {}

    int build(ApiValue schema, int depth);

private:
    // Growing the vector can move every node, so a reference into m_nodes must not be held across
    // this call. The returned index stays valid.
    int add(Kind kind, ApiValue value = {}, std::string_view text = {}) {
        Sample::Node node;
        node.kind = kind;
        node.value = value;
        node.text = text;
        m_nodes.push_back(node);
        return static_cast<int>(m_nodes.size()) - 1;
    }

    // The child's next link is reset because merged passes in nodes that still hang in another
    // map's chain. Keeping the last child in the parent makes each append constant in time.
    void append(int parent, int child, std::string_view key = {}) {
        m_nodes[static_cast<std::size_t>(child)].key = key;
        m_nodes[static_cast<std::size_t>(child)].next = kNothing;
        Sample::Node& node = m_nodes[static_cast<std::size_t>(parent)];
        if (node.last == kNothing) {
            node.first = child;
        } else {
            m_nodes[static_cast<std::size_t>(node.last)].next = child;
        }
        node.last = child;
    }

    // A map can be a built node or an object taken as it is from the description, for instance
    // from an example.
    bool isMap(int index) const {
        const Sample::Node& node = m_nodes[static_cast<std::size_t>(index)];
        return node.kind == Kind::Map || (node.kind == Kind::Value && node.value.isObject());
    }

    int merged(const std::vector<int>& parts);
    int byType(const SchemaParts& schema, int depth);

    const RefResolver& m_resolver;
    SampleBudget& m_budget;
    std::vector<Sample::Node>& m_nodes;
    std::vector<std::string_view> m_seen;  // the references followed on the current path
};

// The maps of allOf in one: a later part's member replaces an earlier one's value in its place.
int SampleBuilder::merged(const std::vector<int>& parts) {
    // Parts {a:1, b:2} and {b:3, c:4} give {a:1, b:3, c:4}. When every part is missing, the result
    // is an empty map.
    const int map = add(Kind::Map);
    const auto put = [&](std::string_view key, int member) {
        for (int at = m_nodes[static_cast<std::size_t>(map)].first; at != kNothing;
             at = m_nodes[static_cast<std::size_t>(at)].next) {
            Sample::Node& same = m_nodes[static_cast<std::size_t>(at)];
            if (same.key != key) continue;
            const Sample::Node& replacement = m_nodes[static_cast<std::size_t>(member)];
            // Everything but the key and the next link is taken over, so the member keeps its
            // place among its siblings. The child links come along, which moves a nested map or
            // list without copying its nodes.
            same.kind = replacement.kind;
            same.value = replacement.value;
            same.text = replacement.text;
            same.first = replacement.first;
            same.last = replacement.last;
            return;
        }
        append(map, member, key);
    };
    for (const int part : parts) {
        if (part == kNothing) continue;
        // A copy, because the add in the loop below can move the nodes while the part is still
        // being read.
        const Sample::Node node = m_nodes[static_cast<std::size_t>(part)];
        if (node.kind == Kind::Map) {
            for (int at = node.first; at != kNothing;) {
                // Read before put, since append clears the node's next link and the rest of the
                // chain would be lost.
                const int next = m_nodes[static_cast<std::size_t>(at)].next;
                put(m_nodes[static_cast<std::size_t>(at)].key, at);
                at = next;
            }
        } else {
            // An object from the description has no nodes for its members, so each one gets its
            // own before it can be linked.
            for (const auto& [key, value] : node.value.members()) put(key, add(Kind::Value, value));
        }
    }
    return map;
}

int SampleBuilder::build(ApiValue schema, int depth) {
    if (!schema.isObject()) return kNothing;
    SchemaParts parts(schema);
    const ApiValue referenceValue = parts[SchemaParts::Ref];
    const bool followed = referenceValue.isString();
    if (followed) {
        const std::string_view reference = referenceValue.string();
        // A reference already open on this path means the schema contains itself. If Pet has an
        // owner and the owner has a Pet, the inner Pet is left out of the sample.
        if (std::find(m_seen.begin(), m_seen.end(), reference) != m_seen.end()) return kNothing;
        m_seen.push_back(reference);
    }
    struct Pop {
        std::vector<std::string_view>& seen;
        bool active;
        // Runs on every return below, so the list holds just the references still open. Two
        // sibling properties can therefore both use the same schema and both get a sample.
        ~Pop() {
            if (active) seen.pop_back();
        }
    } pop{m_seen, followed};

    if (followed) {
        const ApiValue resolved = m_resolver.resolve(schema);
        if (!resolved.isObject()) return kNothing;
        // The target's members replace all of the original ones, so anything written beside the
        // $ref has no effect on the sample.
        parts = SchemaParts(resolved);
    }
    // Checked before the budget, so a schema that is too deep costs nothing and does not mark the
    // sample as shortened.
    if (depth > kMaxSampleDepth) return kNothing;
    if (m_budget.values == 0) {
        m_budget.shortened = true;
        return kNothing;
    }
    // One unit per schema visited, also for one that yields nothing in the end. With a budget of
    // 3, an object with five properties of simple types gets two of them.
    --m_budget.values;

    // Values stated in the schema win over invented ones, in the order example, default, first
    // enum entry.
    if (const ApiValue example = parts[SchemaParts::Example]) return add(Kind::Value, example);
    if (const ApiValue value = parts[SchemaParts::Default]) return add(Kind::Value, value);
    if (const ApiValue values = parts[SchemaParts::Enum]; values.isArray() && values.size() > 0) {
        return add(Kind::Value, values.front());
    }

    if (const ApiValue all = parts[SchemaParts::AllOf]; all.isArray()) {
        std::vector<int> samples;
        for (const ApiValue part : all.items()) samples.push_back(build(part, depth + 1));
        // Missing parts do not prevent a merge. If a part is anything but a map, such as a string,
        // merging makes no sense and the first part that gave a sample stands for the whole.
        const bool maps =
            std::all_of(samples.begin(), samples.end(), [&](int p) { return p == kNothing || isMap(p); });
        if (maps) return merged(samples);
        for (const int part : samples) {
            if (part != kNothing) return part;
        }
    }
    // The first choice alone is built, and oneOf is preferred to anyOf.
    for (const SchemaParts::Key key : {SchemaParts::OneOf, SchemaParts::AnyOf}) {
        const ApiValue choices = parts[key];
        if (choices.isArray() && choices.size() > 0) return build(choices.front(), depth + 1);
    }
    return byType(parts, depth);
}

int SampleBuilder::byType(const SchemaParts& schema, int depth) {
    const std::string_view type = typeOf(schema);
    const ApiValue properties = schema[SchemaParts::Properties];
    // Properties without a type are enough to treat the schema as an object.
    if (type == "object" || (type.empty() && properties.isObject())) {
        const int map = add(Kind::Map);
        for (const auto& [name, property] : properties.members()) {
            // Stops at once, so the remaining properties are not each visited just to find the
            // budget empty.
            if (m_budget.values == 0) {
                m_budget.shortened = true;
                break;
            }
            if (const int member = build(property, depth + 1); member != kNothing) append(map, member, name);
        }
        return map;
    }
    if (type == "array") {
        const int list = add(Kind::List);
        // One item is enough to show the shape; without an item sample the list stays empty.
        if (const ApiValue items = schema[SchemaParts::Items]) {
            if (const int item = build(items, depth + 1); item != kNothing) append(list, item);
        }
        return list;
    }
    if (type == "integer" || type == "number") {
        // The minimum itself is used, so a schema with minimum 5 gets 5 and not a 0 below its
        // range.
        const ApiValue minimum = schema[SchemaParts::Minimum];
        if (minimum.isNumber()) return add(Kind::Value, minimum);
        // A literal is written as it stands, while a text node is quoted and escaped by the
        // writer.
        return add(Kind::Literal, {}, "0");
    }
    if (type == "boolean") return add(Kind::Literal, {}, "true");
    if (type == "string") {
        const std::string_view format = schema[SchemaParts::Format].string();
        if (format == "date") return add(Kind::Text, {}, "2026-01-01");
        if (format == "date-time") return add(Kind::Text, {}, "2026-01-01T12:00:00Z");
        if (format == "uuid") return add(Kind::Text, {}, "00000000-0000-0000-0000-000000000000");
        if (format == "email") return add(Kind::Text, {}, "user@example.com");
        if (format == "uri" || format == "url") return add(Kind::Text, {}, "https://example.com/");
        // Also the answer for a format not listed above.
        return add(Kind::Text, {}, "string");
    }
    return kNothing;
}

// Level is the nesting depth of the node being written, and a negative indent selects the compact
// form without a space after the colon.
void appendNode(std::string& out, const std::vector<Sample::Node>& nodes, int index, int indent, int level) {
    const Sample::Node& node = nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
        case Kind::Value:
            appendJson(out, node.value, indent, level);
            return;
        case Kind::Text:
            model::appendJsonString(out, node.text);
            return;
        case Kind::Literal:
            out += node.text;
            return;
        case Kind::Map:
        case Kind::List: {
            const bool map = node.kind == Kind::Map;
            // An empty map or list closes on the same line, with no break between its brackets.
            if (node.first == kNothing) {
                out += map ? "{}" : "[]";
                return;
            }
            out += map ? '{' : '[';
            for (int at = node.first; at != kNothing; at = nodes[static_cast<std::size_t>(at)].next) {
                if (at != node.first) out += ',';
                appendJsonBreak(out, indent, level + 1);
                if (map) {
                    model::appendJsonString(out, nodes[static_cast<std::size_t>(at)].key);
                    out += indent < 0 ? ":" : ": ";
                }
                appendNode(out, nodes, at, indent, level + 1);
            }
            appendJsonBreak(out, indent, level);
            out += map ? '}' : ']';
            return;
        }
    }
}

}  // namespace

Sample Sample::of(ApiValue value) {
    Sample sample;
    sample.assign(value);
    return sample;
}

void Sample::assign(ApiValue value) {
    // Clearing first makes the new node the first one, so the root can be 0.
    clear();
    Node node;
    node.value = value;
    nodes.push_back(node);
    root = 0;
}

bool Sample::isString() const {
    if (root == kNothing) return false;
    const Node& node = nodes[static_cast<std::size_t>(root)];
    return node.kind == Kind::Text || (node.kind == Kind::Value && node.value.isString());
}

std::string_view Sample::string() const {
    if (!isString()) return {};
    const Node& node = nodes[static_cast<std::size_t>(root)];
    return node.kind == Kind::Text ? node.text : node.value.string();
}

bool buildSchemaSample(ApiValue schema, const RefResolver& resolver, SampleBudget& budget, Sample& into) {
    into.clear();
    // The builder writes straight into the sample's own nodes, and the root is set once it has
    // finished.
    into.root = SampleBuilder(resolver, budget, into.nodes).build(schema, 0);
    return into.root != kNothing;
}

std::optional<Sample> schemaSample(ApiValue schema, const RefResolver& resolver, SampleBudget& budget) {
    Sample sample;
    if (!buildSchemaSample(schema, resolver, budget, sample)) return std::nullopt;
    return sample;
}

std::string toJson(const Sample& sample, int indent) {
    std::string out;
    // A sample without a root gives an empty string, which is not itself valid JSON.
    if (sample.root != kNothing) appendNode(out, sample.nodes, sample.root, indent, 0);
    return out;
}

}  // namespace quillmar::rest
