/*
 * Translates between the sandbox's message structs and JSON, one pair of functions per struct, and
 * frames a message as one line of text. The readers are lenient: missing fields become defaults,
 * and many values of the wrong type are turned into text or skipped. Optional fields are written
 * only when they are set, so "not set" and "set but empty" stay distinct across the process
 * boundary. When a field is added, its writer and reader have to change together, because they
 * share nothing but the key names.
 */
#include "SandboxProtocol.h"

#include <nlohmann/json.hpp>

namespace quillmar::testing::sandbox {
namespace {

using nlohmann::json;

// Values that are not strings are kept as their JSON text: 5 becomes "5" and null becomes "null".
// Anything but an object gives an empty map.
model::ValueMap valueMap(const json& object) {
    model::ValueMap values;
    if (!object.is_object()) return values;
    for (const auto& [name, value] : object.items()) {
        values.emplace(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return values;
}

json mapJson(const model::ValueMap& values) {
    json object = json::object();
    for (const auto& [name, value] : values) object[name] = value;
    return object;
}

// Items that are not strings are converted rather than dropped, so the list keeps the length and
// order of the array.
std::vector<std::string> strings(const json& array) {
    std::vector<std::string> texts;
    if (!array.is_array()) return texts;
    for (const auto& item : array) texts.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    return texts;
}

// A number, a null or any other type that is not a string counts as absent.
std::optional<std::string> optionalText(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// For required fields, where a missing value and an empty one mean the same.
std::string text(const json& object, const char* name) {
    return optionalText(object, name).value_or(std::string());
}

}  // namespace

// The nested braces become JSON objects because each inner list is a pair that starts with a
// string. The key names must match those read in snapshotFromJson.
json toJson(const model::ExpansionSnapshot& snapshot) {
    return json{{"scopes",
                 {{"Project", mapJson(snapshot.scopes.Project)},
                  {"TestSuite", mapJson(snapshot.scopes.TestSuite)},
                  {"TestCase", mapJson(snapshot.scopes.TestCase)},
                  {"Global", mapJson(snapshot.scopes.Global)}}},
                {"system", mapJson(snapshot.system)},
                {"env", mapJson(snapshot.env)},
                {"steps", mapJson(snapshot.steps)},
                {"context", mapJson(snapshot.context)}};
}

model::ExpansionSnapshot snapshotFromJson(const json& object) {
    model::ExpansionSnapshot snapshot;
    // Checked first because value() throws when called on anything but an object. After that, a
    // section that is missing simply leaves its map empty.
    if (!object.is_object()) return snapshot;
    const json scopes = object.value("scopes", json::object());
    snapshot.scopes.Project = valueMap(scopes.value("Project", json::object()));
    snapshot.scopes.TestSuite = valueMap(scopes.value("TestSuite", json::object()));
    snapshot.scopes.TestCase = valueMap(scopes.value("TestCase", json::object()));
    snapshot.scopes.Global = valueMap(scopes.value("Global", json::object()));
    snapshot.system = valueMap(object.value("system", json::object()));
    snapshot.env = valueMap(object.value("env", json::object()));
    snapshot.steps = valueMap(object.value("steps", json::object()));
    snapshot.context = valueMap(object.value("context", json::object()));
    return snapshot;
}

json toJson(const model::ExpansionResult& result) {
    return json{{"text", result.text}, {"unresolved", result.unresolved}, {"errors", result.errors}};
}

// A message that is not an object gives an empty result: no text, nothing unresolved and no
// errors.
model::ExpansionResult expansionResultFromJson(const json& object) {
    model::ExpansionResult result;
    if (!object.is_object()) return result;
    result.text = text(object, "text");
    result.unresolved = strings(object.value("unresolved", json::array()));
    result.errors = strings(object.value("errors", json::array()));
    return result;
}

json toJson(const ScriptRequest& request) {
    json steps = json::object();
    for (const auto& [name, data] : request.steps) {
        json step = json::object();
        // An empty response is still written as "", while one that was never set leaves no key.
        // The reader turns the missing key back into an unset optional.
        if (data.request) step["request"] = *data.request;
        if (data.rawRequest) step["rawRequest"] = *data.rawRequest;
        if (data.response) step["response"] = *data.response;
        if (data.status) step["status"] = *data.status;
        if (data.timeMs) step["timeMs"] = *data.timeMs;
        if (data.properties) step["properties"] = mapJson(*data.properties);
        steps[name] = std::move(step);
    }
    json object{{"kind", request.kind}, {"code", request.code}, {"snapshot", toJson(request.snapshot)},
                {"steps", std::move(steps)}};
    // Written only for a script that has an HTTP request. Its five fields are then always present,
    // even when empty.
    if (request.request) {
        object["request"] = json{{"method", request.request->method},
                                 {"path", request.request->path},
                                 {"query", mapJson(request.request->query)},
                                 {"headers", mapJson(request.request->headers)},
                                 {"body", request.request->body}};
    }
    return object;
}

ScriptRequest scriptRequestFromJson(const json& object) {
    ScriptRequest request;
    if (!object.is_object()) return request;
    // A request without a kind is treated as "test".
    request.kind = optionalText(object, "kind").value_or("test");
    request.code = text(object, "code");
    request.snapshot = snapshotFromJson(object.value("snapshot", json::object()));
    const json steps = object.value("steps", json::object());
    if (steps.is_object()) {
        for (const auto& [name, step] : steps.items()) {
            // An entry that is not an object is skipped, so its step name does not appear in the
            // request at all.
            if (!step.is_object()) continue;
            ScriptStepData data;
            data.request = optionalText(step, "request");
            data.rawRequest = optionalText(step, "rawRequest");
            data.response = optionalText(step, "response");
            // A status that is not a number stays unset. One with a fraction is cut to an integer,
            // so 200.7 becomes 200, while timeMs below keeps its fraction.
            if (const auto it = step.find("status"); it != step.end() && it->is_number()) data.status = it->get<int>();
            if (const auto it = step.find("timeMs"); it != step.end() && it->is_number()) data.timeMs = it->get<double>();
            // The presence of the key alone sets the optional: {} gives a set but empty map, which
            // differs from a step without properties.
            if (const auto it = step.find("properties"); it != step.end()) data.properties = valueMap(*it);
            request.steps[name] = std::move(data);
        }
    }
    // Once the object exists the request counts as set, and parts missing inside it become empty
    // strings or maps.
    if (const auto it = object.find("request"); it != object.end() && it->is_object()) {
        request.request = ScriptHttpRequest{text(*it, "method"), text(*it, "path"),
                                            valueMap(it->value("query", json::object())),
                                            valueMap(it->value("headers", json::object())), text(*it, "body")};
    }
    return request;
}

json toJson(const ScriptOutput& output) {
    json logs = json::array();
    // As logs is already an array, the two braced pairs are appended as one object with two keys.
    for (const auto& log : output.logs) logs.push_back({{"level", log.level}, {"message", log.message}});
    json changes = json::array();
    for (const auto& change : output.changes) {
        changes.push_back({{"scope", change.scope}, {"name", change.name}, {"value", change.value}});
    }
    // logs, changes and context are always written, even when empty; result and error appear only
    // when set.
    json object{{"logs", std::move(logs)}, {"changes", std::move(changes)}, {"context", mapJson(output.context)}};
    if (output.result) object["result"] = *output.result;
    if (output.error) object["error"] = *output.error;
    return object;
}

ScriptOutput scriptOutputFromJson(const json& object) {
    ScriptOutput output;
    if (!object.is_object()) return output;
    // value() returns a copy, which the range-based loop keeps alive until it ends. Entries that
    // are not objects are dropped, and the order of the others is kept.
    for (const auto& log : object.value("logs", json::array())) {
        if (log.is_object()) output.logs.push_back({text(log, "level"), text(log, "message")});
    }
    for (const auto& change : object.value("changes", json::array())) {
        // A change that lacks a field is still taken over, with an empty string in its place.
        if (change.is_object()) output.changes.push_back({text(change, "scope"), text(change, "name"), text(change, "value")});
    }
    output.context = valueMap(object.value("context", json::object()));
    output.result = optionalText(object, "result");
    output.error = optionalText(object, "error");
    return output;
}

std::string localeName(model::Language language) {
    return language == model::Language::En ? "en" : "de";
}

// The comparison is exact and everything else means German: "en" gives En, while "de", "fr", "EN"
// and an empty string give De.
model::Language languageFromLocale(const std::string& locale) {
    return locale == "en" ? model::Language::En : model::Language::De;
}

std::string encodeLine(const json& message) {
    // The compact form has no line breaks, and those inside strings are escaped, so the final
    // newline is the only one and marks the end of the message. Invalid UTF-8 is replaced because
    // the default handler would throw, and one stray byte in a script's text would then lose the
    // whole message.
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

}  // namespace quillmar::testing::sandbox
