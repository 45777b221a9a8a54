/*
 * Gives the steps of a running test case access to the properties of the project, suite, case and
 * other steps. readStepProperty and writeStepProperty resolve a step name or one of the names
 * #Project#, #TestSuite# and #TestCase# against the records in context.project. stepPropertyAccess
 * wraps the two as callbacks, through which buildRunSnapshot reads the step values that
 * placeholders refer to. Results of sent requests and scripts come from the context, not from the
 * project, so they are there only once they have been stored in it. projectCopy supplies a project
 * that can be changed without touching the source, and cancellableWait pauses until a time or a
 * signal.
 */
#include "RunContext.h"

#include "Transfers.h"
#include "model/Messages.h"
#include "model/PropertyScopes.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace quillmar::testing {
namespace {

// Holds its own project, so edits apply at once and always succeed. The active environment is
// fixed when the object is made.
class CopiedProject final : public RunProject {
public:
    CopiedProject(model::Project project, std::optional<std::string> environmentId)
        : m_project(std::move(project)), m_environmentId(std::move(environmentId)) {}
    // The pointer is valid only as long as this object lives.
    const model::Project* project() const override { return &m_project; }
    std::optional<std::string> activeEnvironmentId() const override { return m_environmentId; }
    bool edit(const std::function<void(model::Project&)>& change) override {
        change(m_project);
        return true;
    }

private:
    model::Project m_project;
    std::optional<std::string> m_environmentId;
};

// A template so that const and changeable projects share the code; the decltype only names the
// matching pointer type and never calls front(), so an empty list is fine. Null without an id or a
// match; if an id occurs twice, the last one counts.
template <typename Project>
auto* activeEnvironment(Project& project, const std::optional<std::string>& id) {
    decltype(&project.environments.front()) found = nullptr;
    if (!id) return found;
    for (auto& environment : project.environments) {
        if (environment.id == *id) found = &environment;
    }
    return found;
}

template <typename Project>
auto* findSuite(Project& project, std::string_view id) {
    decltype(&project.testSuites.front()) found = nullptr;
    for (auto& suite : project.testSuites) {
        if (suite.id == id) return &suite;
    }
    return found;
}

// Accepts a null suite, so the result of findSuite can be passed on without a check.
template <typename Suite>
auto* findCase(Suite* suite, std::string_view id) {
    decltype(&suite->testCases.front()) found = nullptr;
    if (!suite) return found;
    for (auto& testCase : suite->testCases) {
        if (testCase.id == id) return &testCase;
    }
    return found;
}

// Steps are addressed by name here, not by id; with equal names only the first can be reached.
template <typename Case>
auto* findStepByName(Case* testCase, std::string_view name) {
    decltype(&testCase->steps.front()) found = nullptr;
    if (!testCase) return found;
    for (auto& step : testCase->steps) {
        if (step.name == name) return &step;
    }
    return found;
}

// Nothing means that the property does not exist, which differs from an existing empty value.
std::optional<std::string> firstValue(const std::vector<model::Property>& properties, std::string_view name) {
    for (const auto& property : properties) {
        if (property.name == name) return property.value;
    }
    return std::nullopt;
}

// Changes the first property of that name, the same one firstValue reads, and appends it if there
// is none.
void setValue(std::vector<model::Property>& properties, const std::string& name, const std::string& value) {
    for (auto& property : properties) {
        if (property.name == name) {
            property.value = value;
            return;
        }
    }
    properties.push_back({name, value});
}

bool isRequestStep(const model::TestStep& step) {
    return step.type == model::StepType::Request || step.type == model::StepType::RestRequest;
}

// Goes by the kind of request the step holds, not by its type; null if it holds neither a SOAP nor
// a REST request.
const std::string* storedText(const model::TestStep& step, bool endpoint) {
    if (const auto* soap = std::get_if<model::SoapRequest>(&step.request)) return endpoint ? &soap->endpoint : &soap->body;
    if (const auto* rest = std::get_if<model::RestRequest>(&step.request)) return endpoint ? &rest->endpoint : &rest->body;
    return nullptr;
}

// Casting const away is allowed here because the step passed in is itself not const.
std::string* storedText(model::TestStep& step, bool endpoint) {
    return const_cast<std::string*>(storedText(std::as_const(step), endpoint));
}

// "Step#Property" or "Step#Property#path": a step reference.
bool isStepReference(std::string_view expression) {
    // Login#Response is a step reference. An expression that starts with '#' or '=' or contains a
    // nested "${" is not.
    return expression.find('#') != std::string_view::npos && !expression.starts_with('#') &&
           !expression.starts_with('=') && expression.find("${") == std::string_view::npos;
}

// The first test spares texts without placeholders the parsing. Each reference is added once, in
// order of appearance.
void collectStepReferences(std::string_view text, std::vector<std::string>& into) {
    if (text.find("${") == std::string_view::npos) return;
    for (const auto& placeholder : model::findPlaceholders(text)) {
        if (isStepReference(placeholder.expression) &&
            std::find(into.begin(), into.end(), placeholder.expression) == into.end())
            into.push_back(placeholder.expression);
    }
}

}  // namespace

// Both values are taken over by move, so a caller that still needs its project passes a copy.
std::shared_ptr<RunProject> projectCopy(model::Project project, std::optional<std::string> activeEnvironmentId) {
    return std::make_shared<CopiedProject>(std::move(project), std::move(activeEnvironmentId));
}

// Points into the live project, so look it up again after an edit instead of keeping it.
const model::TestSuite* RunContext::suite() const {
    const model::Project* current = project ? project->project() : nullptr;
    return current ? findSuite(*current, suiteId) : nullptr;
}

const model::TestCase* RunContext::testCase() const { return findCase(suite(), caseId); }

// Looks up the reserved names first, then a step of the current case. Anything that is missing,
// from the project down to the response, gives nothing instead of an error.
std::optional<std::string> readStepProperty(const RunContext& context, const std::string& step,
                                            const std::string& property) {
    const model::Project* project = context.project ? context.project->project() : nullptr;
    if (!project) return std::nullopt;
    if (step == "#Project#") {
        const auto* environment = activeEnvironment(*project, context.project->activeEnvironmentId());
        // propertyOwner picks the list, the project's or the environment's. writeStepProperty asks
        // it too, so a value is read back from where it was written.
        return firstValue(model::propertyOwner(project->properties, environment ? &environment->properties : nullptr,
                                               property),
                          property);
    }
    const model::TestSuite* suite = findSuite(*project, context.suiteId);
    if (step == "#TestSuite#") return suite ? firstValue(suite->properties, property) : std::nullopt;
    const model::TestCase* testCase = findCase(suite, context.caseId);
    if (step == "#TestCase#") return testCase ? firstValue(testCase->properties, property) : std::nullopt;
    const model::TestStep* found = findStepByName(testCase, step);
    if (!found) return std::nullopt;
    if (found->type == model::StepType::Properties) return firstValue(found->properties, property);
    // A script step offers only "result", and only after a value has been stored under its id.
    if (found->type == model::StepType::Script) {
        if (property != "result") return std::nullopt;
        auto result = context.scriptResults.find(found->id);
        return result == context.scriptResults.end() ? std::nullopt : std::optional(result->second);
    }
    if (!isRequestStep(*found)) return std::nullopt;
    // Taken from the project's record, so these two can be read before the step has been sent and
    // show earlier writes.
    if (property == "Request" || property == "Endpoint") {
        const std::string* text = storedText(*found, property == "Endpoint");
        return text ? std::optional(*text) : std::nullopt;
    }
    // The remaining names need an exchange stored for the step; until then they give nothing.
    auto sent = context.exchanges->find(found->id);
    const model::Exchange* exchange = sent == context.exchanges->end() ? nullptr : sent->second.get();
    if (!exchange) return std::nullopt;
    if (property == "Response" || property == "ResponseAsXml") {
        return exchange->response ? std::optional(exchange->response->body) : std::nullopt;
    }
    // The body as it was sent, whereas "Request" gives the text stored in the step.
    if (property == "RawRequest") return exchange->sent ? std::optional(exchange->sent->body) : std::nullopt;
    if (property == "Duration") {
        return exchange->response ? std::optional(std::to_string(exchange->response->timeMs)) : std::nullopt;
    }
    return std::nullopt;
}

// Works in two passes: a check on the current records decides whether the target exists, and only
// then does edit run the change. Both passes must accept the same targets, so a new kind of
// writable property has to be added to each.
Result<void> writeStepProperty(RunContext& context, const std::string& step, const std::string& property,
                               const std::string& value) {
    const Error notWritable{model::text("run.notWritable", {{"step", step}, {"property", property}})};
    // Set by the change below, which captures it by reference.
    bool written = false;
    // Read before the edit, so the change needs only the project it is given.
    const std::optional<std::string> environmentId =
        context.project ? context.project->activeEnvironmentId() : std::nullopt;
    const auto change = [&](model::Project& project) {
        if (step == "#Project#") {
            auto* environment = activeEnvironment(project, environmentId);
            setValue(model::propertyOwner(project.properties, environment ? &environment->properties : nullptr,
                                          property),
                     property, value);
            written = true;
            return;
        }
        // Suite, case and step are searched again in the project passed in, since the check below
        // has only const pointers.
        model::TestSuite* suite = findSuite(project, context.suiteId);
        if (step == "#TestSuite#") {
            if (suite) setValue(suite->properties, property, value);
            written = suite != nullptr;
            return;
        }
        model::TestCase* testCase = findCase(suite, context.caseId);
        if (step == "#TestCase#") {
            if (testCase) setValue(testCase->properties, property, value);
            written = testCase != nullptr;
            return;
        }
        model::TestStep* found = findStepByName(testCase, step);
        if (!found) return;
        if (found->type == model::StepType::Properties) {
            setValue(found->properties, property, value);
            written = true;
        } else if (isRequestStep(*found) && (property == "Request" || property == "Endpoint")) {
            if (std::string* text = storedText(*found, property == "Endpoint")) {
                *text = value;
                written = true;
            }
        } else if (auto* rest = std::get_if<model::RestRequest>(&found->request);
                   rest && found->type == model::StepType::RestRequest) {
            // Only an existing parameter can be set, and the first of that name is taken; unlike
            // properties, parameters are never added. The names Request and Endpoint never get
            // here, as the branch above handles them.
            for (auto& param : rest->params) {
                if (param.name == property) {
                    param.value = value;
                    written = true;
                    break;
                }
            }
        }
    };
    // Find out first whether the write applies, so that a refused write does not mark the project.
    const model::Project* current = context.project ? context.project->project() : nullptr;
    if (!current) return notWritable;
    {
        // Cheap check on the live records instead of a copy: only the target must exist.
        const model::TestSuite* suite = findSuite(*current, context.suiteId);
        const model::TestCase* testCase = findCase(suite, context.caseId);
        // The project is always a valid target, as setValue adds a missing property. Suite and
        // case must exist.
        bool applies = step == "#Project#" || (step == "#TestSuite#" && suite) || (step == "#TestCase#" && testCase);
        if (!applies) {
            const model::TestStep* found = findStepByName(testCase, step);
            if (found && found->type == model::StepType::Properties) applies = true;
            if (found && isRequestStep(*found) && (property == "Request" || property == "Endpoint"))
                applies = storedText(*found, property == "Endpoint") != nullptr;
            if (found && found->type == model::StepType::RestRequest) {
                if (const auto* rest = std::get_if<model::RestRequest>(&found->request)) {
                    // Keeps a yes from the Request and Endpoint test above, which this search
                    // would otherwise overwrite.
                    applies = applies || std::any_of(rest->params.begin(), rest->params.end(),
                                                     [&](const model::Param& p) { return p.name == property; });
                }
            }
        }
        if (!applies) return notWritable;
    }
    context.project->edit(change);
    // Still false if edit did not run the change or the change found no target.
    if (!written) return notWritable;
    return {};
}

// Both callbacks hold a reference to context, which must outlive the returned object.
StepPropertyAccess stepPropertyAccess(RunContext& context) {
    StepPropertyAccess access;
    access.read = [&context](const std::string& step, const std::string& property) {
        return readStepProperty(context, step, property);
    };
    access.write = [&context](const std::string& step, const std::string& property, const std::string& value) {
        return writeStepProperty(context, step, property, value);
    };
    return access;
}

// Collects the values that placeholders in texts can refer to. context is held by reference across
// the await and must outlive the task; texts is taken by value so that it lives in the coroutine.
QCoro::Task<model::ExpansionSnapshot> buildRunSnapshot(RunContext& context, std::vector<std::string> texts) {
    model::ExpansionSnapshot snapshot;
    // Without this function the system and env values stay empty and nothing is awaited.
    if (context.deps.systemInfo) {
        const host::SystemInfo info = co_await context.deps.systemInfo();
        snapshot.system = model::ValueMap(info.properties.begin(), info.properties.end());
        snapshot.env = model::ValueMap(info.env.begin(), info.env.end());
    }
    // Read after the await: earlier steps may have changed the properties.
    const model::Project* project = context.project ? context.project->project() : nullptr;
    if (!project) co_return snapshot;
    const auto* environment = activeEnvironment(*project, context.project->activeEnvironmentId());
    snapshot.scopes.Project =
        model::projectScopeValues(project->properties, environment ? &environment->properties : nullptr);
    const model::TestSuite* suite = findSuite(*project, context.suiteId);
    if (suite) snapshot.scopes.TestSuite = model::scopeValues(suite->properties);
    if (const model::TestCase* testCase = findCase(suite, context.caseId))
        snapshot.scopes.TestCase = model::scopeValues(testCase->properties);

    std::vector<std::string> references;
    for (const auto& text : texts) collectStepReferences(text, references);
    // Property values can contain step references of their own, so they are searched as well as
    // the texts. Values read from steps are not searched again.
    for (const auto* scope : {&snapshot.scopes.Project, &snapshot.scopes.TestSuite, &snapshot.scopes.TestCase}) {
        for (const auto& [name, value] : *scope) collectStepReferences(value, references);
    }
    // Most of the work below is needed only if a placeholder names a step.
    if (references.empty()) co_return snapshot;
    const StepPropertyAccess access = stepPropertyAccess(context);
    for (const auto& reference : references) {
        // Splits at the first two '#': Login#Response#$.token gives step Login, property Response
        // and path $.token. A further '#' stays in the path. Without a second one the rest is the
        // property and the path is left unset.
        const std::size_t first = reference.find('#');
        const std::string rest = reference.substr(first + 1);
        const std::size_t second = rest.find('#');
        model::TransferEnd end;
        end.step = reference.substr(0, first);
        end.property = rest.substr(0, second);
        if (second != std::string::npos) end.path = rest.substr(second + 1);
        auto value = readStepValue(access, end);
        // The key is the whole expression as written in the placeholder. A reference that fails or
        // has no value is left out, and the snapshot is still returned.
        if (value && *value) snapshot.steps.insert_or_assign(reference, std::move(**value));
    }
    co_return snapshot;
}

// Sleeps in slices of at most 100 ms and checks the signal before each, so a cancel takes effect
// after about one slice. A wait of 250 ms takes slices of about 100, 100 and 50 ms. Zero or
// negative times return without sleeping.
QCoro::Task<> cancellableWait(std::chrono::milliseconds time, Signal signal) {
    using namespace std::chrono;
    // The steady clock keeps the wait right when the system time is changed.
    const auto end = steady_clock::now() + time;
    while (!signal->cancelled.load()) {
        // The cast cuts off fractions, so a rest below one millisecond counts as zero and ends the
        // wait.
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left <= milliseconds(0)) break;
        co_await QCoro::sleepFor(std::min(left, milliseconds(100)));
    }
}

}  // namespace quillmar::testing
