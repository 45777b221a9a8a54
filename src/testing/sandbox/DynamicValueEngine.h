#pragma once

#include "host/Result.h"
#include "model/Messages.h"
#include "model/PropertyExpansion.h"

#include <memory>
#include <string>
#include <vector>

namespace quillmar::testing {

// The sandboxed JavaScript engine of the dynamic-value worker. Inline scripts see the standard
// built-ins plus Date (with format, plus, minus), UUID, java.util, System, Random, context and log;
// nothing reaches the network, storage or other workers. Create, use and destroy it on one thread;
// only interrupt() may be called from another.
class DynamicValueEngine {
public:
    DynamicValueEngine();
    ~DynamicValueEngine();
    DynamicValueEngine(const DynamicValueEngine&) = delete;
    DynamicValueEngine& operator=(const DynamicValueEngine&) = delete;

    // Runs one inline script (the code after "=") and returns its text: empty for null or
    // undefined, else the value's text form. A thrown error fails with its message.
    Result<std::string> runInlineScript(const std::string& code, const model::ExpandFunction& expand,
                                        const model::ValueMap& systemProperties);

    // Expands each text with this engine as the inline-script runner.
    std::vector<model::ExpansionResult> expandBatch(const std::vector<std::string>& texts,
                                                    const model::ExpansionSnapshot& snapshot,
                                                    model::Language language);

    // Stops the running script and every later one. Thread-safe.
    void interrupt();

private:
    struct State;
    std::unique_ptr<State> m_state;  // the engine and its environment; Qt Qml stays out of this header
};

}  // namespace quillmar::testing
