#pragma once

#include "model/PropertyExpansion.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

// What a script sees of one step of its test case. Request fields other than request are absent
// until the step has been sent in the run; properties holds a properties step's values, or the
// single entry "result" of a script step that returned one.
struct ScriptStepData {
    std::optional<std::string> request;
    std::optional<std::string> rawRequest;
    std::optional<std::string> response;
    std::optional<int> status;
    std::optional<double> timeMs;
    std::optional<model::ValueMap> properties;

    friend bool operator==(const ScriptStepData&, const ScriptStepData&) = default;
};

// The incoming request a mock dispatch script sees; path is relative to the mock's path.
struct ScriptHttpRequest {
    std::string method;
    std::string path;
    model::ValueMap query;    // decoded query parameters
    model::ValueMap headers;  // lower-case names
    std::string body;

    friend bool operator==(const ScriptHttpRequest&, const ScriptHttpRequest&) = default;
};

// What the runner hands to the sandbox: kind "test" (script steps) or "mock" (dispatch scripts).
struct ScriptRequest {
    std::string kind = "test";
    std::string code;
    model::ExpansionSnapshot snapshot;
    std::map<std::string, ScriptStepData, std::less<>> steps;  // test scripts only
    std::optional<ScriptHttpRequest> request;                  // mock scripts only
};

struct ScriptLog {
    std::string level;  // info, warn or error
    std::string message;

    friend bool operator==(const ScriptLog&, const ScriptLog&) = default;
};

struct ScriptChange {
    std::string scope;  // Project, TestSuite or TestCase
    std::string name;
    std::string value;

    friend bool operator==(const ScriptChange&, const ScriptChange&) = default;
};

// What the sandbox answers. Logs and changes made before a failure are kept.
struct ScriptOutput {
    std::vector<ScriptLog> logs;
    std::vector<ScriptChange> changes;
    model::ValueMap context;  // the context variables the script set
    std::optional<std::string> result;
    std::optional<std::string> error;
};

}  // namespace quillmar::testing
