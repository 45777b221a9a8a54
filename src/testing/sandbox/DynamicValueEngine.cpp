/*
 * Runs the short scripts embedded in property texts inside one long-lived QJSEngine and hands
 * their results back as plain strings. The constructor evaluates two scripts in order: the first
 * blanks out names on the global object, the second builds the helper objects around a C++ bridge
 * and returns the function that later runs each script body. expandBatch wraps runInlineScript as
 * a callback for model::expand, so a text that contains a script comes back into this engine. The
 * bridge holds pointers to the current caller's expand function and system properties, set just
 * before a run and put back after it.
 */
#include "DynamicValueEngine.h"

#include "testing/InlineScript.h"

#include <QJSEngine>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <utility>

namespace quillmar::testing {
namespace detail {

// What the script environment needs from C++. Scripts never see this object: only closures of
// the environment hold it, so its QObject members (deleteLater, ...) stay out of reach.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    // Both pointers are borrowed from the arguments of runInlineScript and hold only while that
    // call runs. Outside a run they are null, which is why the methods below test them before use.
    const model::ExpandFunction* expandFunction = nullptr;
    const model::ValueMap* systemProperties = nullptr;

    // Serves context.expand. With no function set, or an empty std::function, the text comes back
    // unchanged, because calling an empty std::function would throw.
    Q_INVOKABLE QString expand(const QString& text) const {
        if (expandFunction == nullptr || !*expandFunction) return text;
        return QString::fromStdString((*expandFunction)(text.toStdString()));
    }

    // Returns script null, not an empty string, for an unknown name. lineSeparator in the
    // environment script relies on this: it compares with null to fall back to a line feed, while
    // a property that is set but empty is returned as it is.
    Q_INVOKABLE QJSValue systemProperty(const QString& name) const {
        if (systemProperties != nullptr) {
            const auto it = systemProperties->find(name.toStdString());
            if (it != systemProperties->end()) return QJSValue(QString::fromStdString(it->second));
        }
        return QJSValue(QJSValue::NullValue);
    }

    // Serves Date.prototype.format. The time is the getTime() value in milliseconds, and zone is
    // empty when the script passed none, null or undefined.
    Q_INVOKABLE QJSValue formatDate(double time, const QString& pattern, const QString& zone) const {
        auto formatted = testing::formatDate(time, pattern.toStdString(), zone.toStdString());
        if (!formatted) {
            // Raises a script exception instead of returning an error value, so a script can catch
            // it. If it doesn't, the runner's catch turns it into the failure message. The empty
            // value returned next is only a placeholder while the exception is pending.
            if (auto* engine = qjsEngine(this)) engine->throwError(QString::fromStdString(formatted.error()));
            return {};
        }
        return QJSValue(QString::fromStdString(*formatted));
    }

    Q_INVOKABLE QString randomUuid() const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // Uses the steady clock, so differences between two nanoTime() calls are not disturbed when
    // the system time is changed. The fraction matters because the script multiplies by 1000000:
    // 12.5 ms becomes 12500000 ns. The starting point is arbitrary, so a single reading has no
    // meaning as a date.
    Q_INVOKABLE double monotonicMilliseconds() const {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double, std::milli>(now).count();
    }
};

}  // namespace detail

namespace {

// Names that would reach the network, storage or other workers: redefined as absent, read-only and
// non-configurable on the global object and its whole prototype chain before any script runs.
constexpr const char* sandboxScript = R"js(
(function (global) {
    const names = ['fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'importScripts', 'indexedDB',
                   'caches', 'WebTransport', 'BroadcastChannel', 'Worker', 'SharedWorker'];
    for (let object = global; object; object = Object.getPrototypeOf(object)) {
        for (const name of names) {
            try {
                Object.defineProperty(object, name,
                    { value: undefined, writable: false, configurable: false, enumerable: false });
            } catch (e) {}
        }
    }
})(this)
)js";

// Builds the script environment around the bridge and returns the runner of one function body.
constexpr const char* environmentScript = R"js(
(function (bridge) {
    'use strict';
    const NativeDate = Date;
    const NativeFunction = Function;
    const NativeString = String;
    const NativeNumber = Number;
    const NativeError = Error;
    const random = Math.random;
    const floor = Math.floor;
    const round = Math.round;
    const fixed = (object, name, value) => Object.defineProperty(object, name,
        { value: value, writable: false, configurable: false, enumerable: false });
    const day = 86400000;

    fixed(NativeDate.prototype, 'format', function (pattern, zone) {
        const zoneText = zone === undefined || zone === null ? '' : NativeString(zone);
        return bridge.formatDate(this.getTime(), NativeString(pattern), zoneText);
    });
    fixed(NativeDate.prototype, 'plus', function (days) {
        return new NativeDate(this.getTime() + NativeNumber(days) * day);
    });
    fixed(NativeDate.prototype, 'minus', function (days) {
        return new NativeDate(this.getTime() - NativeNumber(days) * day);
    });

    const UUID = Object.freeze({
        randomUUID() {
            const text = bridge.randomUuid();
            return Object.freeze({ toString() { return text; } });
        }
    });

    function Random() {
        if (!new.target) return new Random();
    }
    Random.prototype.nextInt = function (bound) {
        if (bound === undefined) return floor(random() * 4294967296) - 2147483648;
        return floor(random() * bound);
    };
    Random.prototype.nextDouble = function () { return random(); };
    Random.prototype.nextBoolean = function () { return random() < 0.5; };
    Random.prototype.nextLong = function () { return floor(random() * 9007199254740991); };
    Object.freeze(Random.prototype);
    Object.freeze(Random);

    const System = Object.freeze({
        currentTimeMillis() { return NativeDate.now(); },
        nanoTime() { return round(bridge.monotonicMilliseconds() * 1000000); },
        getProperty(name) { return bridge.systemProperty(NativeString(name)); },
        lineSeparator() {
            const separator = bridge.systemProperty('line.separator');
            return separator === null ? '\n' : separator;
        }
    });
    const java = Object.freeze({ util: Object.freeze({ UUID: UUID, Date: NativeDate, Random: Random }) });
    const context = Object.freeze({ expand(text) { return bridge.expand(NativeString(text)); } });
    const ignore = function () {};
    const log = Object.freeze({ info: ignore, warn: ignore, error: ignore, debug: ignore });

    return function (body) {
        try {
            const script = NativeFunction('Date', 'UUID', 'java', 'System', 'Random', 'context', 'log', body);
            const value = script(NativeDate, UUID, java, System, Random, context, log);
            return { ok: true, value: value === null || value === undefined ? '' : NativeString(value) };
        } catch (e) {
            let message;
            try {
                message = e instanceof NativeError ? NativeString(e.message) : NativeString(e);
            } catch (inner) {
                message = 'Error';
            }
            return { ok: false, message: message };
        }
    };
})
)js";

}  // namespace

struct DynamicValueEngine::State {
    detail::ScriptBridge bridge;  // declared first: outlives the engine that refers to it
    QJSEngine engine;
    QJSValue run;  // (body) -> {ok, value} or {ok: false, message}

    // Lets go of the script function while the engine it belongs to still exists. Members are then
    // destroyed in reverse order: run, engine, bridge.
    ~State() { run = QJSValue(); }
};

DynamicValueEngine::DynamicValueEngine() : m_state(std::make_unique<State>()) {
    // No extensions are installed: no Qt helpers, no console, no timers.
    QJSEngine& engine = m_state->engine;
    // Has to come before the environment script, so that everything built afterwards already sees
    // the blocked names.
    engine.evaluate(QString::fromUtf8(sandboxScript));
    // An object without a parent that is handed to newQObject would otherwise belong to the script
    // engine, whose garbage collector could then delete it. The bridge is a plain member of State
    // and must not be deleted that way.
    QJSEngine::setObjectOwnership(&m_state->bridge, QJSEngine::CppOwnership);
    const QJSValue build = engine.evaluate(QString::fromUtf8(environmentScript));
    // The environment script evaluates to a function; calling it with the wrapped bridge gives the
    // runner. If either step fails, run is not callable, and runInlineScript reports that instead
    // of the constructor.
    m_state->run = build.call({engine.newQObject(&m_state->bridge)});
}

// Defined here because unique_ptr needs the complete State type to destroy it, and the header only
// declares it.
DynamicValueEngine::~DynamicValueEngine() = default;

Result<std::string> DynamicValueEngine::runInlineScript(const std::string& code,
                                                        const model::ExpandFunction& expand,
                                                        const model::ValueMap& systemProperties) {
    if (!m_state->run.isCallable()) return Error{"Script engine unavailable"};
    // context.expand may run further inline scripts in this engine: keep the outer script's state.
    const auto previousExpand = std::exchange(m_state->bridge.expandFunction, &expand);
    // Saving and restoring makes nested runs work like a stack. Outer run A stores null and sets
    // A; an inner run B stores A and sets B; when B returns, A is active again, and after A both
    // pointers are null.
    const auto previousSystem = std::exchange(m_state->bridge.systemProperties, &systemProperties);
    // The code travels as a string argument and is never pasted into script source, so quotes or
    // line breaks in it need no escaping here.
    const QJSValue outcome = m_state->run.call({QJSValue(QString::fromStdString(rewriteInlineScript(code)))});
    m_state->bridge.expandFunction = previousExpand;
    m_state->bridge.systemProperties = previousSystem;

    // The normal case: the runner catches what the body throws and answers with an object that has
    // a boolean ok. Checking its type keeps other outcomes from being read as a result.
    if (outcome.isObject() && !outcome.isError() && outcome.property(QStringLiteral("ok")).isBool()) {
        if (outcome.property(QStringLiteral("ok")).toBool()) {
            // The runner has already converted the value to a string inside its try block, so a
            // toString() that throws arrives as a failure and not here.
            return outcome.property(QStringLiteral("value")).toString().toStdString();
        }
        return Error{outcome.property(QStringLiteral("message")).toString().toStdString()};
    }
    // An interrupted engine answers with its own error value.
    if (outcome.isError()) return Error{outcome.property(QStringLiteral("message")).toString().toStdString()};
    return Error{outcome.toString().toStdString()};
}

// Gives one result per text, in the same order. The runner captures the snapshot by reference and
// is passed on by pointer, so it is meant for use during this call only.
std::vector<model::ExpansionResult> DynamicValueEngine::expandBatch(const std::vector<std::string>& texts,
                                                                    const model::ExpansionSnapshot& snapshot,
                                                                    model::Language language) {
    const model::InlineScriptRunner runner = [this, &snapshot](const std::string& code,
                                                               const model::ExpandFunction& expand) {
        return runInlineScript(code, expand, snapshot.system);
    };
    std::vector<model::ExpansionResult> results;
    results.reserve(texts.size());
    for (const auto& text : texts) results.push_back(model::expand(text, snapshot, &runner, language));
    return results;
}

void DynamicValueEngine::interrupt() {
    // The flag stays set, since nothing in this class clears it. After an interrupt, a fresh
    // DynamicValueEngine is needed to run scripts again.
    m_state->engine.setInterrupted(true);
}

}  // namespace quillmar::testing

#include "DynamicValueEngine.moc"
