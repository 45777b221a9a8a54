#include "SchemaSample.h"

#include <algorithm>

namespace quillmar::rest {
namespace {

const ApiValue* member(const ApiValue& map, const char* key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

std::optional<ApiValue> sampleByType(const ApiValue& schema, const RefResolver& resolver, int depth,
                                     std::vector<const std::string*>& seen, SampleBudget& budget) {
    std::string type;
    if (const ApiValue* value = member(schema, "type")) {
        if (value->is_string()) {
            type = value->get<std::string>();
        } else if (value->is_array()) {
            for (const auto& entry : *value) {
                if (entry.is_null() || (entry.is_string() && entry.get<std::string>() == "null")) continue;
                if (entry.is_string()) type = entry.get<std::string>();
                break;
            }
        }
    }
    const ApiValue* properties = member(schema, "properties");
    if (type == "object" || (type.empty() && properties && properties->is_object())) {
        ApiValue result = ApiValue::object();
        if (properties && properties->is_object()) {
            // Room first: the members' keys are const, so a growing object copies every finished
            // member, samples included, instead of moving it. The names are already unique.
            auto& members = result.get_ref<ApiValue::object_t&>();
            members.reserve(properties->size());
            for (const auto& [name, property] : properties->items()) {
                if (budget.values == 0) {
                    budget.shortened = true;
                    break;
                }
                if (auto sample = schemaSample(property, resolver, depth + 1, seen, budget)) {
                    members.ApiValue::object_t::Container::emplace_back(name, std::move(*sample));
                }
            }
        }
        return result;
    }
    if (type == "array") {
        ApiValue result = ApiValue::array();
        if (const ApiValue* items = member(schema, "items")) {
            if (auto sample = schemaSample(*items, resolver, depth + 1, seen, budget)) {
                result.push_back(std::move(*sample));
            }
        }
        return result;
    }
    if (type == "integer" || type == "number") {
        const ApiValue* minimum = member(schema, "minimum");
        if (minimum && minimum->is_number()) return *minimum;
        return 0;
    }
    if (type == "boolean") return true;
    if (type == "string") {
        const ApiValue* format = member(schema, "format");
        const std::string name = format && format->is_string() ? format->get<std::string>() : std::string();
        if (name == "date") return "2026-01-01";
        if (name == "date-time") return "2026-01-01T12:00:00Z";
        if (name == "uuid") return "00000000-0000-0000-0000-000000000000";
        if (name == "email") return "user@example.com";
        if (name == "uri" || name == "url") return "https://example.com/";
        return "string";
    }
    return std::nullopt;
}

}  // namespace

std::optional<ApiValue> schemaSample(const ApiValue& schema, const RefResolver& resolver, int depth,
                                     std::vector<const std::string*>& seen, SampleBudget& budget) {
    const std::string* reference = RefResolver::referenceOf(schema);
    if (reference && std::any_of(seen.begin(), seen.end(), [&](const std::string* s) { return *s == *reference; })) {
        return std::nullopt;
    }
    if (reference) seen.push_back(reference);
    struct Pop {
        std::vector<const std::string*>& seen;
        bool active;
        ~Pop() {
            if (active) seen.pop_back();
        }
    } pop{seen, reference != nullptr};

    const ApiValue& resolved = resolver.resolve(schema);
    if (!resolved.is_object() || depth > kMaxSampleDepth) return std::nullopt;
    if (budget.values == 0) {
        budget.shortened = true;
        return std::nullopt;
    }
    --budget.values;

    if (const ApiValue* example = member(resolved, "example")) return *example;
    if (const ApiValue* value = member(resolved, "default")) return *value;
    if (const ApiValue* values = member(resolved, "enum"); values && values->is_array() && !values->empty()) {
        return values->front();
    }

    if (const ApiValue* all = member(resolved, "allOf"); all && all->is_array()) {
        std::vector<std::optional<ApiValue>> parts;
        for (const auto& part : *all) parts.push_back(schemaSample(part, resolver, depth + 1, seen, budget));
        const bool maps = std::all_of(parts.begin(), parts.end(), [](const auto& p) { return !p || p->is_object(); });
        if (maps) {
            ApiValue merged = ApiValue::object();
            std::size_t members = 0;
            for (const auto& part : parts) members += part ? part->size() : 0;
            merged.get_ref<ApiValue::object_t&>().reserve(members);  // growing would copy, see above
            for (auto& part : parts) {
                if (!part) continue;
                for (auto& [key, value] : part->items()) merged[key] = std::move(value);
            }
            return merged;
        }
        for (auto& part : parts) {
            if (part) return std::move(*part);
        }
    }
    for (const char* key : {"oneOf", "anyOf"}) {
        const ApiValue* choices = member(resolved, key);
        if (choices && choices->is_array() && !choices->empty()) {
            return schemaSample(choices->front(), resolver, depth + 1, seen, budget);
        }
    }
    return sampleByType(resolved, resolver, depth, seen, budget);
}

std::optional<ApiValue> schemaSample(const ApiValue& schema, const RefResolver& resolver, SampleBudget& budget) {
    std::vector<const std::string*> seen;
    return schemaSample(schema, resolver, 0, seen, budget);
}

}  // namespace quillmar::rest
