#pragma once

#include "ScriptRecords.h"
#include "host/Result.h"
#include "model/Messages.h"
#include "model/PropertyExpansion.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// The messages between the program and its sandbox process: one JSON object per line each way.
// The process first writes {"ready": true} once its engines are built. Requests carry a number "id" (the answer repeats it), a "kind" and a "locale" ("de" or "en"):
//   kind "expand": "texts" and "snapshot" -> "results" (one expansion result per text) or "error"
//   kind "script": "input" (a script request) -> "output" (a script answer)
// An answer with "restart": true ran out of memory; the process ends after it and the requests
// queued behind it are not answered.
namespace quillmar::testing::sandbox {

nlohmann::json toJson(const model::ExpansionSnapshot& snapshot);
model::ExpansionSnapshot snapshotFromJson(const nlohmann::json& json);

nlohmann::json toJson(const model::ExpansionResult& result);
model::ExpansionResult expansionResultFromJson(const nlohmann::json& json);

nlohmann::json toJson(const ScriptRequest& request);
ScriptRequest scriptRequestFromJson(const nlohmann::json& json);

nlohmann::json toJson(const ScriptOutput& output);
ScriptOutput scriptOutputFromJson(const nlohmann::json& json);

std::string localeName(model::Language language);
model::Language languageFromLocale(const std::string& locale);

// One line of the protocol: compact JSON, invalid UTF-8 replaced, ended by a line feed.
std::string encodeLine(const nlohmann::json& message);

}  // namespace quillmar::testing::sandbox
