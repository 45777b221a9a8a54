/*
 * Runs scripts one at a time in a long-lived QJSEngine and returns their logs, property changes,
 * context variables and result or error. The constructor locks down the global object, then
 * evaluates environmentScript, whose outer function takes the bridge and returns the function kept
 * in State::run. ScriptEngine::run sends the request across as JSON text and parses the JSON text
 * that comes back, so a script works on copies and its changes reach the caller only through the
 * output. During the call, context.expand, jsonPath and xpath reach C++ through ScriptStepBridge,
 * which reads the snapshot lent to it for that call.
 */
#include "ScriptEngine.h"

#include "DynamicValueEngine.h"
#include "JsonPathLite.h"
#include "SandboxProtocol.h"
#include "soap/XmlUtilities.h"

#include <QJSEngine>
#include <QObject>

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <utility>

namespace quillmar::testing {
namespace detail {

// What the script environment needs from C++. Scripts never see this object: only closures of
// the environment hold it. Failures come back as {ok: false, message}, which the environment
// turns into script failures whose message alone is the error.
class ScriptStepBridge : public QObject {
    Q_OBJECT
public:
    // Not owned. The constructor of ScriptEngine sets it, and the engine it points to must outlive
    // this object.
    DynamicValueEngine* inlineEngine = nullptr;
    // Borrowed from the request for the length of one ScriptEngine::run and null outside it, in
    // which case expand hands its text back unchanged.
    const model::ExpansionSnapshot* snapshot = nullptr;  // of the running script

    // Expands text against the snapshot with the script's scope copies and context variables.
    Q_INVOKABLE QString expand(const QString& text, const QString& currentJson) const {
        if (snapshot == nullptr) return text;
        // The request's snapshot is const and must stay as it was, so the script's state is laid
        // over a copy. This happens anew on each call: a property set with setPropertyValue just
        // before context.expand is already in currentJson and takes effect at once.
        model::ExpansionSnapshot current = *snapshot;
        const auto state = nlohmann::json::parse(currentJson.toStdString(), nullptr, false);
        if (state.is_object()) {
            // The scopes are replaced whole, because the script's copies started as the full
            // scopes of the request and hold its changes too. The context variables further down
            // are merged by name instead, since the script's set starts empty: a variable that
            // only the snapshot has is kept, and one that both have takes the script's value.
            const auto scopes = sandbox::snapshotFromJson({{"scopes", state.value("scopes", nlohmann::json::object())}});
            current.scopes.Project = scopes.scopes.Project;
            current.scopes.TestSuite = scopes.scopes.TestSuite;
            current.scopes.TestCase = scopes.scopes.TestCase;
            const auto variables = sandbox::snapshotFromJson({{"context", state.value("context", nlohmann::json::object())}});
            for (const auto& [name, value] : variables.context) current.context[name] = value;
        }
        // Inline scripts inside the text run in inlineEngine, not in the engine whose script is
        // waiting for this call. The lambda holds current by reference and is itself passed by
        // address, so both must live until model::expand returns.
        const model::InlineScriptRunner runner = [this, &current](const std::string& code,
                                                                  const model::ExpandFunction& nested) {
            return inlineEngine->runInlineScript(code, nested, current.system);
        };
        return QString::fromStdString(model::expand(text.toStdString(), current, &runner).text);
    }

    // valueJson is the JSON text of an already parsed value.
    Q_INVOKABLE QJSValue jsonPath(const QString& valueJson, const QString& path) const {
        // The environment parses the script's text and serialises it again before calling, so text
        // that is not JSON has already raised a SyntaxError in the script and does not get this
        // far.
        const auto value = nlohmann::json::parse(valueJson.toStdString(), nullptr, false);
        auto found = jsonPathValue(value, path.toStdString());
        if (!found) return failure(found.error());
        // The match travels as JSON text, which the environment parses again, so its type
        // survives: the number 7 goes over as 7 and the string 7 as "7" with its quotes. The
        // replace handler swaps invalid UTF-8 for a substitute character, where a plain dump would
        // throw.
        return success(QString::fromStdString(found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    }

    // The text of the first thing the expression selects, or null when it selects nothing.
    Q_INVOKABLE QJSValue xpath(const QString& text, const QString& expression) const {
        const auto document = soap::tryParseXml(text.toStdString());
        if (!document) return failure(model::text("xml.notXml", {{"what", "Inhalt"}}));
        auto value = xpathFirstText(*document, expression.toStdString());
        if (!value) return failure(value.error());
        // Starts out as null, so that a script can tell an expression that selects nothing from
        // one that selects a node with empty text.
        QJSValue answer = success(QJSValue(QJSValue::NullValue));
        if (*value) answer.setProperty(QStringLiteral("value"), QString::fromStdString(**value));
        return answer;
    }

private:
    QJSValue success(const QJSValue& value) const {
        // qjsEngine finds an engine only for an object that has been wrapped by one. The
        // constructor of ScriptEngine does that with newQObject before a script can call in here.
        QJSValue answer = qjsEngine(this)->newObject();
        answer.setProperty(QStringLiteral("ok"), true);
        answer.setProperty(QStringLiteral("value"), value);
        return answer;
    }
    QJSValue failure(const std::string& message) const {
        QJSValue answer = qjsEngine(this)->newObject();
        answer.setProperty(QStringLiteral("ok"), false);
        answer.setProperty(QStringLiteral("message"), QString::fromStdString(message));
        return answer;
    }

    // Namespaces: those declared by a "declare namespace p='uri';" prologue, then those the
    // document element declares.
    static Result<std::optional<std::string>> xpathFirstText(const soap::XmlDocument& document,
                                                             std::string expression) {
        xmlDocPtr doc = document.get();
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc),
                                                                                 &xmlXPathFreeContext);
        if (!context) return Error{model::text("common.unknownError")};
        // Only prefixes declared on the document element are taken over, so one declared deeper
        // down needs a prologue. A default namespace has no prefix to register, and XPath 1.0
        // reads a bare name as being in no namespace, so its elements need a prologue prefix too.
        // These go in before the prologue because registering a prefix again replaces its address,
        // which lets the prologue win.
        if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
            for (xmlNsPtr ns = root->nsDef; ns != nullptr; ns = ns->next) {
                if (ns->prefix != nullptr) xmlXPathRegisterNs(context.get(), ns->prefix, ns->href);
            }
        }
        // A plain literal: moc cannot read raw strings.
        static const std::regex declaration("^\\s*declare\\s+namespace\\s+([\\w.-]+)\\s*=\\s*(['\"])(.*?)\\2\\s*;");
        std::smatch match;
        // Each pass takes one declaration off the front: "declare namespace a='urn:x'; //a:b"
        // registers a and leaves " //a:b". The anchor stops the search from matching similar text
        // further inside the expression, and the back-reference demands the same quote at both
        // ends of the address.
        while (std::regex_search(expression, match, declaration)) {
            // The strings made here last until the end of this statement, which is enough because
            // libxml2 keeps its own copies.
            xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(match[1].str().c_str()),
                               reinterpret_cast<const xmlChar*>(match[3].str().c_str()));
            // match points into expression. The suffix is first converted to a string of its own
            // and only then assigned, so the old text is not overwritten while it is being read.
            expression = match.suffix();
        }
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()),
            &xmlXPathFreeObject);
        // A null result means that the expression could not be evaluated, for example because of a
        // syntax error or a prefix that was not registered. The message quotes what is left after
        // the prologue has been taken off.
        if (!result) return Error{"XPath: " + expression};
        switch (result->type) {
        case XPATH_NODESET:
            // An empty selection is no error. The empty optional becomes null in xpath, while a
            // selection of several nodes yields the text of the first entry alone.
            if (result->nodesetval == nullptr || result->nodesetval->nodeNr == 0) return std::optional<std::string>();
            return std::optional<std::string>(soap::textOf(result->nodesetval->nodeTab[0]));
        case XPATH_STRING:
        case XPATH_NUMBER:
        case XPATH_BOOLEAN: {
            // Expressions that compute a value arrive here as text: count(//item) over three items
            // gives "3", and a comparison gives "true" or "false". The buffer belongs to the
            // caller, so it is copied before xmlFree releases it.
            xmlChar* text = xmlXPathCastToString(result.get());
            std::string value(reinterpret_cast<const char*>(text));
            xmlFree(text);
            return std::optional<std::string>(std::move(value));
        }
        default:
            return std::optional<std::string>();
        }
    }
};

}  // namespace detail

namespace {

// Builds the script environment around the bridge and returns run(inputJson) -> outputJson. Every
// built-in the environment itself needs is taken before any script runs, so that a script that
// replaces them changes only its own view.
constexpr const char* environmentScript = R"js(
(function (bridge) {
    'use strict';
    const NativeFunction = Function, NativeString = String, NativeError = Error, NativeObject = Object;
    const NativeSyntaxError = SyntaxError, NativeProxy = Proxy, NativeReflect = Reflect;
    const parse = JSON.parse, stringify = JSON.stringify;
    const freeze = Object.freeze, keys = Object.keys, create = Object.create;
    const hasOwn = (object, name) => NativeObject.prototype.hasOwnProperty.call(object, name);
    const parameters = ['log', 'context', 'project', 'testSuite', 'testCase', 'testRunner', 'steps',
                        'request', 'json', 'jsonPath', 'xpath', 'assert'];

    // The failures of assert, testRunner.fail and the environment's own checks: their message alone
    // is the error.
    const failures = new WeakSet();
    function fail(message) {
        const failure = new NativeError(message);
        failures.add(failure);
        throw failure;
    }
    function unwrap(answer) {
        if (!answer.ok) fail(answer.message);
        return answer.value;
    }
    function plain(value) {
        try { return NativeString(value); } catch (e) { return NativeObject.prototype.toString.call(value); }
    }
    function asJsonText(value) {
        if (typeof value === 'string') return value;
        if (value !== null && typeof value === 'object') {
            try {
                const text = stringify(value);
                if (text !== undefined) return text;
            } catch (e) {}
        }
        return plain(value);
    }
    const asValueText = value => value === null || value === undefined ? '' : plain(value);
    const copyOf = values => { const copy = create(null); for (const name of keys(values)) copy[name] = values[name]; return copy; };

    function parseJson(text) { return parse(NativeString(text)); }
    function jsonPathOf(text, path) {
        return parse(unwrap(bridge.jsonPath(stringify(parseJson(text)), NativeString(path))));
    }
    function xpathOf(text, expression) { return unwrap(bridge.xpath(NativeString(text), NativeString(expression))); }

    function run(input, texts) {
        const logs = [], changes = [];
        const variables = create(null);
        const scopes = { Project: copyOf(input.snapshot.scopes.Project),
                         TestSuite: copyOf(input.snapshot.scopes.TestSuite),
                         TestCase: copyOf(input.snapshot.scopes.TestCase) };

        const logger = level => function (...parts) {
            let message = '';
            for (let i = 0; i < parts.length; ++i) message += (i > 0 ? ' ' : '') + asJsonText(parts[i]);
            logs[logs.length] = { level: level, message: message };
        };
        const log = freeze({ info: logger('info'), warn: logger('warn'), error: logger('error'), debug: logger('info') });

        function scopeObject(name, extra) {
            const values = scopes[name];
            const scope = {
                name: name,
                getPropertyValue(property) {
                    const key = NativeString(property);
                    return hasOwn(values, key) ? values[key] : null;
                },
                setPropertyValue(property, value) {
                    const key = NativeString(property), text = asValueText(value);
                    values[key] = text;
                    changes[changes.length] = { scope: name, name: key, value: text };
                },
                get properties() { return copyOf(values); }
            };
            for (const member of keys(extra)) scope[member] = extra[member];
            return freeze(scope);
        }
        const project = scopeObject('Project', {});
        const testSuite = scopeObject('TestSuite', { project: project });
        const testCase = scopeObject('TestCase', { testSuite: testSuite });

        const fixedMembers = {
            expand(text) {
                return bridge.expand(NativeString(text), stringify({ scopes: scopes, context: variables }));
            },
            testCase: testCase, testSuite: testSuite, project: project
        };
        const context = new NativeProxy(create(null), {
            get(target, name) {
                if (typeof name !== 'string') return undefined;
                if (hasOwn(fixedMembers, name)) return fixedMembers[name];
                return hasOwn(variables, name) ? variables[name] : undefined;
            },
            set(target, name, value) {
                if (typeof name !== 'string' || hasOwn(fixedMembers, name)) return false;
                variables[name] = asValueText(value);
                return true;
            },
            has(target, name) { return hasOwn(fixedMembers, name) || hasOwn(variables, name); },
            deleteProperty(target, name) { return false; },
            defineProperty(target, name) { return false; },
            ownKeys(target) { return []; }
        });

        const testRunner = freeze({
            testCase: testCase,
            fail(message) { fail(message === undefined ? texts.failed : asValueText(message)); }
        });

        function withBodyFunctions(data, body) {
            const object = {};
            for (const name of keys(data)) {
                const value = data[name];
                object[name] = value !== null && typeof value === 'object' ? freeze(copyOf(value)) : value;
            }
            object.json = () => parseJson(body === undefined ? '' : body);
            object.xpath = expression => body === undefined ? null : xpathOf(body, expression);
            object.jsonPath = path => jsonPathOf(body === undefined ? '' : body, path);
            return object;
        }
        const steps = create(null);
        for (const name of keys(input.steps)) {
            const data = input.steps[name];
            const step = withBodyFunctions(data, data.response);
            step.getPropertyValue = property => {
                const key = NativeString(property);
                return data.properties && hasOwn(data.properties, key) ? data.properties[key] : null;
            };
            steps[name] = freeze(step);
        }
        const request = input.kind === 'mock' && input.request
            ? freeze(withBodyFunctions(input.request, input.request.body)) : undefined;

        function assert(condition, message) {
            if (!condition) fail(message === undefined ? texts.assertFailed : asValueText(message));
        }

        const output = () => ({ logs: logs, changes: changes, context: variables });
        try {
            const script = NativeFunction(...parameters, "'use strict';\n" + input.code);
            const value = script(log, context, project, testSuite, testCase, testRunner, freeze(steps), request,
                                 parseJson, jsonPathOf, xpathOf, assert);
            const answer = output();
            if (value !== null && value !== undefined) answer.result = asJsonText(value);
            return answer;
        } catch (e) {
            const answer = output();
            let error;
            try {
                if (failures.has(e)) error = NativeString(e.message);
                else if (e instanceof NativeError) error = NativeString(e.name) + ': ' + NativeString(e.message);
                else error = plain(e);
            } catch (inner) {
                error = 'Error';
            }
            answer.error = error;
            return answer;
        }
    }
    return function (inputJson, textsJson) {
        return stringify(run(parse(inputJson), parse(textsJson)));
    };
})
)js";

// The same lock-down as for inline scripts: these names are absent, read-only and fixed on the
// global object and its prototype chain.
constexpr const char* sandboxScript = R"js(
(function (global) {
    const names = ['fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'importScripts', 'indexedDB',
                   'caches', 'WebTransport', 'BroadcastChannel', 'Worker', 'SharedWorker'];
    for (let object = global; object && object !== Object.prototype; object = Object.getPrototypeOf(object)) {
        for (const name of names) {
            try {
                Object.defineProperty(object, name,
                    { value: undefined, writable: false, configurable: false, enumerable: false });
            } catch (e) {}
        }
    }
})(this)
)js";

}  // namespace

struct ScriptEngine::State {
    detail::ScriptStepBridge bridge;  // declared first: outlives the engine that refers to it
    QJSEngine engine;
    QJSValue run;  // (inputJson, textsJson) -> outputJson

    // Drops the function handle while its engine still exists. The members then go in reverse
    // order: run, engine, bridge.
    ~State() { run = QJSValue(); }
};

ScriptEngine::ScriptEngine(DynamicValueEngine& inlineEngine) : m_state(std::make_unique<State>()) {
    m_state->bridge.inlineEngine = &inlineEngine;
    QJSEngine& engine = m_state->engine;
    // Runs before the environment is built, so the listed names are already fixed as undefined
    // when the first script starts.
    engine.evaluate(QString::fromUtf8(sandboxScript));
    // The bridge has no parent, and the engine would take such an object as its own and let the
    // garbage collector delete it. As it is a member of State, it must be marked as owned by C++
    // before newQObject wraps it.
    QJSEngine::setObjectOwnership(&m_state->bridge, QJSEngine::CppOwnership);
    // Evaluating the text yields just the outer function. Calling it takes the built-ins into
    // local constants and returns the run function. The bridge goes in as an argument, not as a
    // global property, so a script has no name for it.
    const QJSValue build = engine.evaluate(QString::fromUtf8(environmentScript));
    m_state->run = build.call({engine.newQObject(&m_state->bridge)});
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
ScriptEngine::~ScriptEngine() = default;

ScriptOutput ScriptEngine::run(const ScriptRequest& request, model::Language language) {
    model::MessageCatalogue::instance().setCurrentLanguage(language);
    // The constructor reports nothing when the environment cannot be built. The failure shows up
    // here instead, as the same error for each request.
    if (!m_state->run.isCallable()) {
        ScriptOutput failed;
        failed.error = model::text("common.unknownError");
        return failed;
    }
    // The environment is built once, but the language can change with each request, so these
    // messages go along with each call, after the language has been set. They stand in when a
    // script calls testRunner.fail() or a failing assert without a message of its own.
    const nlohmann::json texts{{"failed", model::text("script.failed")},
                               {"assertFailed", model::text("script.assertFailed")}};
    // Must be set before the call, as context.expand reads it while the script runs, and cleared
    // after it, as the request belongs to the caller and may not outlive this method.
    m_state->bridge.snapshot = &request.snapshot;
    // encodeLine replaces invalid UTF-8, and the line feed it adds is white space to JSON.parse.
    // The environment compiles the code with the Function constructor, whose functions see their
    // parameters and the globals but not the local variables around them. It catches what the
    // script throws, so logs and changes made before a failure still come back next to the error.
    const QJSValue answer = m_state->run.call(
        {QString::fromStdString(sandbox::encodeLine(sandbox::toJson(request))),
         QString::fromStdString(texts.dump())});
    m_state->bridge.snapshot = nullptr;
    // A script that fails also ends up here, since its error is a field of the returned JSON. Only
    // an answer that is no string or holds no JSON object falls through to the generic failure.
    if (answer.isString()) {
        const auto output = nlohmann::json::parse(answer.toString().toStdString(), nullptr, false);
        if (output.is_object()) return sandbox::scriptOutputFromJson(output);
    }
    ScriptOutput failed;
    // An exception that escapes the environment's own try block arrives as an Error value, and its
    // text becomes the message.
    failed.error = answer.isError() ? answer.toString().toStdString() : model::text("common.unknownError");
    return failed;
}

}  // namespace quillmar::testing

#include "ScriptEngine.moc"
