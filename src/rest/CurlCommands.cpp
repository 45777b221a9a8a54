/*
 * Carries out two commands on curl command lines: one prints the parsed command as JSON, the other
 * adds it as a request to a project and writes the project out. Both parse first, send error
 * messages to err and return 0 on success or 1 on failure.
 */
#include "CurlCommands.h"

#include "CurlImport.h"
#include "model/HeadlessDialogs.h"
#include "model/HostBridge.h"
#include "model/ProjectFile.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace quillmar::rest {

std::string parsedCurlJson(const ParsedCurl& parsed) {
    nlohmann::ordered_json json;
    json["method"] = parsed.method;
    json["url"] = parsed.url;
    // Made an array up front so that no headers give [] rather than null. Each header becomes a
    // two-item array, which keeps order and repeated names.
    json["headers"] = nlohmann::ordered_json::array();
    for (const auto& [name, value] : parsed.headers) json["headers"].push_back({name, value});
    json["body"] = parsed.body;
    if (parsed.basicAuth) {
        json["basicAuth"] = {{"username", parsed.basicAuth->username}, {"password", parsed.basicAuth->password}};
        json["authType"] = std::string(curlAuthTypeName(parsed.authType));
    } else {
        // Without credentials, basicAuth is null and authType is left out.
        json["basicAuth"] = nullptr;
    }
    json["ignored"] = parsed.ignored;
    // Words are valid UTF-8, but a NUL from $'\0' or the like is still text: dump replaces nothing.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int runCurlParse(std::string_view commandText, std::ostream& out, std::ostream& err) {
    Result<ParsedCurl> parsed = parseCurl(commandText);
    if (!parsed) {
        err << parsed.error() << '\n';
        return 1;
    }
    out << parsedCurlJson(*parsed) << '\n';
    return 0;
}

// The strings are taken by value because the coroutine may be suspended after the caller's own are
// gone; bridge, out and err must live until it finishes.
QCoro::Task<int> runCurlAdd(model::HostBridge& bridge, std::string file, std::string commandText,
                            std::optional<std::string> output, std::ostream& out, std::ostream& err) {
    Result<ParsedCurl> parsed = parseCurl(commandText);
    if (!parsed) {
        err << parsed.error() << '\n';
        co_return 1;
    }
    // Nobody to ask on a command line: dialogs are cancelled, notices dropped.
    model::HeadlessDialogs dialogs;
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);
    Result<bool> opened = co_await workspace.openProject(file);
    if (!opened) {
        err << opened.error() << '\n';
        co_return 1;
    }
    const model::ProjectEntry* entry = workspace.entries().empty() ? nullptr : workspace.entries().front();
    if (!entry) co_return 1;
    // The id is copied and the entry looked up again after the request is added, so nothing rests
    // on the earlier pointer.
    const std::string projectId = entry->project.id;
    Result<std::string> added = addCurlRequest(workspace, *parsed, projectId);
    if (!added) {
        err << added.error() << '\n';
        co_return 1;
    }
    std::string text = model::writeProject(workspace.entry(projectId)->project);
    // Without an output the project file itself is overwritten; "-" prints the project to out
    // instead.
    std::string target = output.value_or(file);
    if (target == "-") {
        out << text;
        co_return 0;
    }
    Result<void> written = co_await bridge.write_text_file(std::move(target), std::move(text));
    if (!written) {
        err << written.error() << '\n';
        co_return 1;
    }
    co_return 0;
}

}  // namespace quillmar::rest
