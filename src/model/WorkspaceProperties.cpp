// Editing and extracting properties through the workspace store.
//
// The coroutines below only ask and decide; everything that builds a lambda (the form's hint, the
// edits) happens in plain functions, because GCC 12 miscompiles capturing lambdas built inside a
// coroutine body (docs/architecture.md).
#include "Workspace.h"

#include "TextHelpers.h"

#include "Messages.h"
#include "PropertyScopes.h"

#include <algorithm>
#include <memory>

namespace quillmar::model {
namespace {

constexpr const char* kNameField = "name";
constexpr const char* kValueField = "value";
constexpr const char* kScopeField = "scope";

constexpr const char* kOverwriteValue = "overwrite";
constexpr const char* kOtherNameValue = "otherName";
constexpr const char* kCancelValue = "cancel";

// A hint value is cut to this many characters.
constexpr std::size_t kHintValueLimit = 60;

// One scope the extract form offers, with its values when the form was built.
struct OfferedScope {
    std::string key;     // Project, TestSuite, TestCase: the word of the placeholder
    std::string label;   // ws.scope.*
    std::string nodeId;  // the project, suite or case that holds the properties
    ValueMap values;     // the scope's properties (empty names skipped, a later entry wins)
};

// Project, then the suite when one is in context, then the case; none when the project is gone.
std::vector<OfferedScope> offeredScopes(const Workspace& workspace,
                                        const Workspace::PropertyContext& context) {
    std::vector<OfferedScope> scopes;
    const ProjectEntry* entry = workspace.entry(context.projectId);
    if (entry == nullptr) return scopes;
    scopes.push_back(
        {"Project", text("ws.scope.project"), context.projectId, scopeValues(entry->project.properties)});
    const auto inProject = [&](const std::optional<std::string>& id, NodeKind kind) -> std::optional<Node> {
        if (!id) return std::nullopt;
        std::optional<Node> found = workspace.node(*id);
        if (!found || found->kind != kind || found->entry != entry) return std::nullopt;
        return found;
    };
    if (std::optional<Node> suite = inProject(context.suiteId, NodeKind::TestSuite)) {
        scopes.push_back(
            {"TestSuite", text("ws.scope.suite"), suite->suite->id, scopeValues(suite->suite->properties)});
    }
    if (std::optional<Node> testCase = inProject(context.caseId, NodeKind::TestCase)) {
        scopes.push_back({"TestCase", text("ws.scope.case"), testCase->testCase->id,
                          scopeValues(testCase->testCase->properties)});
    }
    return scopes;
}

// The chosen scope among the offered ones; the first (the project) for an unknown key.
const OfferedScope* chosenScope(const std::vector<OfferedScope>& scopes, const std::string& key) {
    for (const OfferedScope& scope : scopes) {
        if (scope.key == key) return &scope;
    }
    return scopes.empty() ? nullptr : &scopes.front();
}

std::string fieldValue(const FormValues& values, const char* key) {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// ws.extract.exists when the chosen scope already has the typed (trimmed) name.
std::optional<std::string> existsHint(const std::vector<OfferedScope>& scopes, const FormValues& values) {
    const std::string name = trimmed(fieldValue(values, kNameField));
    const OfferedScope* scope = chosenScope(scopes, fieldValue(values, kScopeField));
    if (name.empty() || scope == nullptr) return std::nullopt;
    auto found = scope->values.find(name);
    if (found == scope->values.end()) return std::nullopt;
    return text("ws.extract.exists",
                {{"scope", scope->label}, {"value", cutText(found->second, kHintValueLimit)}});
}

FormRequest extractForm(std::vector<OfferedScope> scopes, const FormValues& entered) {
    FormRequest form;
    form.title = text("ws.extract.title");
    form.message = text("ws.extract.message");
    form.confirm = text("restNew.create");

    DialogField name;
    name.key = kNameField;
    name.label = text("common.name");
    name.placeholder = text("ws.extract.placeholder");
    name.value = fieldValue(entered, kNameField);
    DialogField value;
    value.key = kValueField;
    value.label = text("common.value");
    value.value = fieldValue(entered, kValueField);
    DialogField scope;
    scope.key = kScopeField;
    scope.label = text("ws.extract.scope");
    scope.value = fieldValue(entered, kScopeField);
    for (const OfferedScope& offered : scopes) scope.options.push_back({offered.key, offered.label});
    const bool offerScope = scopes.size() > 1;

    auto shared = std::make_shared<const std::vector<OfferedScope>>(std::move(scopes));
    name.hint = [shared](const FormValues& values) { return existsHint(*shared, values); };
    form.fields.push_back(std::move(name));
    form.fields.push_back(std::move(value));
    if (offerScope) form.fields.push_back(std::move(scope));
    return form;
}

// The values the form comes back with: the answer's name, value and an offered scope.
FormValues enteredValues(const FormValues& before, const FormValues& answer,
                         const std::vector<OfferedScope>& scopes) {
    FormValues entered = before;
    entered[kNameField] = fieldValue(answer, kNameField);
    entered[kValueField] = fieldValue(answer, kValueField);
    const std::string scope = fieldValue(answer, kScopeField);
    if (std::any_of(scopes.begin(), scopes.end(), [&](const OfferedScope& s) { return s.key == scope; })) {
        entered[kScopeField] = scope;
    }
    return entered;
}

DialogRequest existsDialog(const std::string& name, const std::string& currentValue) {
    DialogRequest request;
    request.title = text("ws.exists.title", {{"name", name}});
    request.message =
        text("ws.exists.message", {{"value", currentValue.empty() ? text("ws.empty") : currentValue}});
    request.buttons = {{kOverwriteValue, text("ws.overwrite"), ButtonStyle::Danger},
                       {kOtherNameValue, text("ws.otherName"), ButtonStyle::Secondary},
                       {kCancelValue, text("common.cancel"), ButtonStyle::Secondary}};
    request.escape = kOtherNameValue;
    return request;
}

PromptRequest editPropertyPrompt(const std::string& name, const std::optional<std::string>& current) {
    PromptRequest request;
    request.title = text(current ? "ws.prop.editTitle" : "ws.prop.createTitle", {{"name", name}});
    request.message = text("ws.prop.message");
    request.label = text("common.value");
    request.value = current.value_or("");
    request.confirm = text(current ? "ws.change" : "restNew.create");
    return request;
}

// The property list of a project, suite or case node; null for other kinds.
template <bool Editable>
auto propertiesOf(const BasicNode<Editable>& node) -> decltype(&node.project->properties) {
    switch (node.kind) {
        case NodeKind::Project:
            return &node.project->properties;
        case NodeKind::TestSuite:
            return &node.suite->properties;
        case NodeKind::TestCase:
            return &node.testCase->properties;
        default:
            return nullptr;
    }
}

enum class Stored { Created, Changed, Unchanged, Gone };

// Sets every property of that name in the node's list to the value, or appends {name, value}.
// Nothing is edited (and the project stays clean) when the values already are that value.
Stored storeProperty(Workspace& workspace, const std::string& nodeId, const std::string& name,
                     const std::string& value) {
    std::optional<Node> found = workspace.node(nodeId);
    const std::vector<Property>* current = found ? propertiesOf(*found) : nullptr;
    if (current == nullptr) return Stored::Gone;
    const auto named = [&](const Property& property) { return property.name == name; };
    const bool exists = std::any_of(current->begin(), current->end(), named);
    if (exists && std::all_of(current->begin(), current->end(),
                              [&](const Property& p) { return p.name != name || p.value == value; })) {
        return Stored::Unchanged;
    }
    workspace.edit(nodeId, [&](const EditableNode& node) {
        std::vector<Property>* properties = propertiesOf(node);
        if (!exists) {
            properties->push_back({name, value});
            return;
        }
        for (Property& property : *properties) {
            if (property.name == name) property.value = value;
        }
    });
    return exists ? Stored::Changed : Stored::Created;
}

std::optional<std::string> projectPropertyValue(const Workspace& workspace, const std::string& projectId,
                                                const std::string& name) {
    const ProjectEntry* entry = workspace.entry(projectId);
    if (entry == nullptr) return std::nullopt;
    const ValueMap values = scopeValues(entry->project.properties);
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::string extractedNotice(const std::string& name, const std::string& scopeLabel) {
    // German in both UI languages.
    return "Property \u201E" + name + "\u201C angelegt (" + scopeLabel + ")";
}

}  // namespace

QCoro::Task<bool> Workspace::editProjectProperty(std::string projectId, std::string name) {
    if (name.empty() || entry(projectId) == nullptr) co_return false;
    const std::optional<std::string> current = projectPropertyValue(*this, projectId, name);
    PromptRequest request = editPropertyPrompt(name, current);
    std::optional<std::string> value = co_await m_dialogs.prompt(std::move(request));
    if (!value) co_return false;
    // Looked up again: the project may have changed or closed while the prompt was open.
    const Stored stored = storeProperty(*this, projectId, name, *value);
    if (stored == Stored::Gone) co_return false;
    m_dialogs.notify(
        text(stored == Stored::Created ? "ws.prop.created" : "ws.prop.changed", {{"name", name}}));
    co_return true;
}

QCoro::Task<std::optional<std::string>> Workspace::extractProperty(PropertyContext context, std::string value,
                                                                   std::string suggestedName) {
    FormValues entered{{kNameField, suggestedName}, {kValueField, value}, {kScopeField, "Project"}};
    for (;;) {
        std::vector<OfferedScope> scopes = offeredScopes(*this, context);
        if (scopes.empty()) co_return std::nullopt;
        FormRequest form = extractForm(scopes, entered);
        std::optional<FormValues> answer = co_await m_dialogs.form(std::move(form));
        if (!answer) co_return std::nullopt;
        entered = enteredValues(entered, *answer, scopes);
        const std::string name = trimmed(entered[kNameField]);
        if (!isValidPropertyName(name)) {
            m_dialogs.error(text("ws.extract.badName"));
            continue;
        }

        // The scopes again: the records may have changed while the form was open.
        scopes = offeredScopes(*this, context);
        const OfferedScope* scope = chosenScope(scopes, entered[kScopeField]);
        if (scope == nullptr) co_return std::nullopt;
        const std::string key = scope->key;
        const std::string label = scope->label;
        const std::string nodeId = scope->nodeId;
        if (auto existing = scope->values.find(name); existing != scope->values.end()) {
            DialogRequest ask = existsDialog(name, existing->second);
            const std::string choice = co_await m_dialogs.ask(std::move(ask));
            if (choice == kOtherNameValue) continue;
            if (choice != kOverwriteValue) co_return std::nullopt;
        }
        if (storeProperty(*this, nodeId, name, entered[kValueField]) == Stored::Gone) co_return std::nullopt;
        m_dialogs.notify(extractedNotice(name, label));
        co_return "#" + key + "#" + name;
    }
}

}  // namespace quillmar::model
