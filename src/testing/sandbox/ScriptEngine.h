#pragma once

#include "testing/sandbox/ScriptRecords.h"

#include "model/Messages.h"

#include <memory>

namespace quillmar::testing {

class DynamicValueEngine;

// Runs scripts of test steps and mock dispatch: the code is the body of a strict-mode function
// called once with log, context, project, testSuite, testCase, testRunner, steps, request, json,
// jsonPath, xpath and assert. Nothing else beyond the language's own built-ins is reachable: no
// network, files, timers, console or host objects. Inline scripts met by context.expand run in
// inlineEngine. Create, use and destroy it on one thread.
class ScriptEngine {
public:
    explicit ScriptEngine(DynamicValueEngine& inlineEngine);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Never fails: errors of the script or of the environment come back in the output's error.
    ScriptOutput run(const ScriptRequest& request, model::Language language);

private:
    struct State;
    std::unique_ptr<State> m_state;  // Qt Qml stays out of this header
};

}  // namespace quillmar::testing
