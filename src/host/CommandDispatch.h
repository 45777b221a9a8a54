#pragma once

#include "Host.h"
#include "Result.h"

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quillmar::host {

using Json = nlohmann::ordered_json;

struct CommandInfo {
    std::string_view name;
    std::string_view summary;
    std::string_view arguments;  // the argument object, as help text
    std::string_view result;
};

// The nine commands in their documented order.
std::span<const CommandInfo> commandCatalogue();
const CommandInfo* findCommand(std::string_view name);

// Calls one command by name with its JSON argument object, as the command layer of a host does:
// arguments that do not fit the command's record fail before the command runs.
QCoro::Task<Result<Json>> dispatchCommand(Host& host, std::string name, Json args);

// JSON forms of the records, keys in their documented order.
Json toJson(const HttpResponse& response);
Json toJson(HttpResponse&& response);  // moves the body and its Base64 copy
Json toJson(const SystemInfo& info);
// Writes JSON indented by two spaces straight into the stream, without a text copy of the whole;
// invalid UTF-8 is replaced.
void writeJson(std::ostream& out, const Json& json);

Result<HttpRequest> httpRequestFromJson(const Json& value, const std::string& command = "http_request");

}  // namespace quillmar::host
