/*
 * Runs JavaScript snippets through a ScriptRunner and checks what comes back: result, error, logs,
 * property changes and context values. Most tests build their input with testRequest and wait for
 * the output, either through run for one script or through post for several queued at once. A
 * script that overruns its limit or its memory ends its worker together with the scripts queued
 * behind it, and the next script gets a new worker. ScriptStepTest goes one level up, to
 * runScriptStep, and records the property changes it writes back. The last test covers shortText
 * alone.
 */
#include "testing/DynamicValueWorker.h"
#include "testing/ScriptRunner.h"
#include "testing/ScriptStep.h"
#include "testing/Transfers.h"

#include "support/Await.h"

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillmar::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The four steps differ in what they hold: Login has only a request, Fetch a whole JSON exchange,
// Soap only a namespaced response, Props only properties. Expected values further down derive from
// these numbers and names, so a change here shifts them, for example 7 + 200 + 12.5 = 219.5.
ScriptRequest testRequest(std::string code) {
    ScriptRequest request;
    request.code = std::move(code);
    request.snapshot.scopes.Project = {{"host", "example.org"}};
    request.snapshot.scopes.TestCase = {{"n", "1"}};
    request.snapshot.system = {{"user.name", "anna"}};
    ScriptStepData login;
    login.request = "<login/>";
    request.steps["Login"] = login;
    ScriptStepData fetched;
    fetched.request = "{}";
    fetched.rawRequest = "{}";
    fetched.response = R"({"id": 7, "items": [{"n": 1}, {"n": 2}]})";
    fetched.status = 200;
    fetched.timeMs = 12.5;
    request.steps["Fetch"] = fetched;
    ScriptStepData soap;
    soap.response = R"(<r xmlns:a="urn:a"><a:id>42</a:id></r>)";
    request.steps["Soap"] = soap;
    ScriptStepData properties;
    properties.properties = model::ValueMap{{"user", "bob"}};
    request.steps["Props"] = properties;
    return request;
}

// Turns the future into a coroutine task that test::await can drive. The future goes in as a
// parameter rather than a capture, so the coroutine frame holds its own copy.
ScriptOutput awaitFuture(QFuture<ScriptOutput> future) {
    return test::await([](QFuture<ScriptOutput> f) -> QCoro::Task<ScriptOutput> { co_return co_await f; }(future));
}

// GoogleTest builds a new fixture for each test, so every test has its own runner and
// workersStarted counts from there. The message language is shared by the whole process: error
// texts are compared in English, and TearDown sets German again.
class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    ScriptOutput run(std::string code, std::chrono::milliseconds limit = ScriptRunner::defaultLimit) {
        return test::await(runner.runScript(testRequest(std::move(code)), limit));
    }

    ScriptRunner runner;
};

// Strings come back as they are, other values as JSON. null and a script without a return give no
// result, and an object that JSON can't hold, here a cyclic one, falls back to its String() form.
TEST_F(ScriptRunnerTest, returnsTheValueAsTextAndKeepsOneWorker) {
    struct Case {
        std::string code;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"return 1 + 1", "2"},
        {"return 'text'", "text"},
        {"return {a: 1, b: [true, null]}", R"({"a":1,"b":[true,null]})"},
        {"return null", std::nullopt},
        {"", std::nullopt},
        {"const o = {}; o.self = o; return o", "[object Object]"},
        {"return testCase.name + project.name + testSuite.name", "TestCaseProjectTestSuite"},
        {"return this === undefined", "true"},
        {"return Promise.resolve(1) instanceof Promise", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto output = run(c.code);
        EXPECT_EQ(output.result, c.result);
        EXPECT_FALSE(output.error) << *output.error;
    }
    // All cases ran one after another on the same runner, so a count above 1 would mean that an
    // ordinary script had cost a worker.
    EXPECT_EQ(runner.workersStarted(), 1);
}

// A thrown Error reads as its name and message, any other thrown value as its plain text. Failed
// assertions and testRunner.fail give just their message, or a default one when the script passes
// none.
TEST_F(ScriptRunnerTest, reportsWhyAScriptFailed) {
    struct Case {
        std::string code;
        std::string error;  // a prefix when it ends with "…"
    };
    const Case cases[] = {
        {"throw new TypeError('bad')", "TypeError: bad"},
        {"throw 'plain'", "plain"},
        {"throw 42", "42"},
        {"if (", "SyntaxError: …"},
        {"assert(false)", "Assertion failed"},
        {"assert(NaN, 'not a number')", "not a number"},
        {"assert('', 'empty')", "empty"},
        {"testRunner.fail()", "Test aborted"},
        {"testRunner.fail('stop here')", "stop here"},
        {"fetch('http://127.0.0.1/')", "TypeError: …"},
        {"json('nope')", "SyntaxError: …"},
        {"jsonPath('{\"a\": 1}', '$.b')", "No match for $.b"},
        {"xpath('not xml', '/a')", "Inhalt isn't XML"},
        {"steps['Login'].json()", "SyntaxError: …"},
        {"context.project = 1", "TypeError: …"},
        {"context.expand = null", "TypeError: …"},
        {"noSuchName", "ReferenceError: noSuchName is not defined"},
        {"function deeper(n) { return deeper(n + 1) + 1 } return deeper(0)", "RangeError: …"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto output = run(c.code);
        // Must be an ASSERT: the lines below dereference the error.
        ASSERT_TRUE(output.error);
        // The ellipsis takes three bytes in UTF-8, so "SyntaxError: …" is compared as the prefix
        // "SyntaxError: ". This leaves the engine free in how it words the rest.
        if (c.error.ends_with("…")) {
            EXPECT_TRUE(output.error->starts_with(c.error.substr(0, c.error.size() - 3))) << *output.error;
        } else {
            EXPECT_EQ(*output.error, c.error);
        }
    }
    EXPECT_EQ(runner.workersStarted(), 1) << "errors, deep recursion included, leave the worker running";
}

// The final throw must not cost what came before it: logs and changes are delivered along with the
// error, each in the order of the calls.
TEST_F(ScriptRunnerTest, keepsChangesAndLogsMadeBeforeAFailure) {
    const auto output = run(
        "log.info('a', {b: 1}, 2); log.warn('careful'); log.debug([1, 'x']); log.error(null, undefined, true);\n"
        "testCase.setPropertyValue('n', 5); project.setPropertyValue('host', null);\n"
        "testSuite.setPropertyValue('seen', testCase.getPropertyValue('n') + context.expand('/${#TestCase#n}'));\n"
        "log.info(testCase.properties, project.getPropertyValue('missing'));\n"
        "throw new Error('late')");
    EXPECT_EQ(output.error, "Error: late");
    // Arguments are joined by a space, with objects and arrays as JSON. log.debug arrives with the
    // level "info". The last entry shows that a script reads its own writes: n is already "5", and
    // a property that doesn't exist reads as null.
    const std::vector<ScriptLog> logs{{"info", R"(a {"b":1} 2)"},
                                      {"warn", "careful"},
                                      {"info", R"([1,"x"])"},
                                      {"error", "null undefined true"},
                                      {"info", R"({"n":"5"} null)"}};
    EXPECT_EQ(output.logs, logs);
    // Values are turned into text, and null into an empty one. "5/5" is "5" from getPropertyValue
    // followed by "/5" from context.expand, so both see the new value and not the "1" of the
    // snapshot.
    const std::vector<ScriptChange> changes{
        {"TestCase", "n", "5"}, {"Project", "host", ""}, {"TestSuite", "seen", "5/5"}};
    EXPECT_EQ(output.changes, changes);
}

TEST_F(ScriptRunnerTest, offersStepsContextAndHelpers) {
    struct Case {
        std::string code;
        std::string result;
    };
    // Most results are joined text. "421" is "42" from the step's xpath followed by a count of 1,
    // and "bobnull" is the user followed by null for a property that doesn't exist. jsonPath gives
    // a single value for one match and an array for several.
    const Case cases[] = {
        {"return String(steps['Login'].xpath('//id'))", "null"},
        {"return steps['Login'].request + typeof steps['Login'].response", "<login/>undefined"},
        {"return steps['Fetch'].json().id + steps['Fetch'].status + steps['Fetch'].timeMs", "219.5"},
        {"return steps['Fetch'].jsonPath('$.items[1].n')", "2"},
        {"return steps['Fetch'].jsonPath('$.items[*].n')", "[1,2]"},
        {"return jsonPath(steps['Fetch'].response, '$..n')", "[1,2]"},
        {"return steps['Soap'].xpath('//a:id') + xpath(steps['Soap'].response, "
         "\"declare namespace b='urn:a'; count(//b:id)\")",
         "421"},
        {"return steps['Props'].getPropertyValue('user') + steps['Props'].getPropertyValue('x')", "bobnull"},
        {"steps['Props'].properties.user = 'eve'; return steps['Props'].properties.user", "TypeError"},
        {"return Object.keys(steps).join()", "Fetch,Login,Props,Soap"},
        {"return typeof request", "undefined"},
        {"context.foo = 1; context.bar = null; return context.expand('${foo}|${bar}|${#Project#host}') + context.foo",
         "1||example.org1"},
        {"return context.expand('${=1+2}-${#System#user.name}')", "3-anna"},
        {"project.setPropertyValue('host', 'changed'); return context.expand('${#Project#host}')", "changed"},
        {"return json('[1, 2]').length", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto output = run(c.code);
        // "TypeError" marks a case that has to fail instead of returning: the properties of a step
        // can't be written.
        if (c.result == "TypeError") {
            ASSERT_TRUE(output.error);
            EXPECT_TRUE(output.error->starts_with("TypeError: ")) << *output.error;
        } else {
            // The error is printed on a mismatch, since a script that failed has no result to
            // show.
            EXPECT_EQ(output.result.value_or("(none)"), c.result) << output.error.value_or("");
        }
    }
    const auto withContext = run("context.foo = 1; context.n = {a: 1}");
    // Context values are kept as text by String(), so an object becomes "[object Object]" here,
    // while as a return value it would become JSON.
    EXPECT_EQ(withContext.context, (model::ValueMap{{"foo", "1"}, {"n", "[object Object]"}}));
}

// Built without testRequest, so there are no steps and Object.keys(steps).length ends the text
// with 0. In the other test scripts request is undefined; here it holds the incoming call, with
// its body read through json().
TEST_F(ScriptRunnerTest, givesMockScriptsTheIncomingRequest) {
    ScriptRequest request;
    request.kind = "mock";
    request.code = "return request.method + ' ' + request.path + ' ' + request.query.q + ' ' +"
                   " request.headers['content-type'] + ' ' + request.json().n + ' ' + Object.keys(steps).length";
    request.request = ScriptHttpRequest{"POST", "/orders", {{"q", "a b"}}, {{"content-type", "application/json"}},
                                        R"({"n": 3})"};
    const auto output = test::await(runner.runScript(request));
    EXPECT_EQ(output.result, "POST /orders a b application/json 3 0");
}

// Pins down what a script can reach. A name that the engine or the sandbox newly puts on the
// global object fails this test until it is added to the list of allowed ones.
TEST_F(ScriptRunnerTest, offersNoWayOut) {
    const char* absent[] = {"fetch",  "XMLHttpRequest", "WebSocket", "EventSource", "importScripts", "indexedDB",
                            "caches", "WebTransport",   "BroadcastChannel", "Worker", "SharedWorker",
                            "require", "process", "Qt", "console", "print", "setTimeout", "setInterval",
                            "queueMicrotask", "localStorage", "gc", "bridge", "module", "exports", "quit"};
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        // typeof doesn't throw for an undeclared name, so this holds both for names that don't
        // exist and for those fixed to undefined.
        EXPECT_EQ(run(std::string("return typeof ") + name).result, "undefined");
    }
    // The global object holds the language's own names and the locked-away ones, nothing of ours.
    const auto names = run("return Object.getOwnPropertyNames(Function('return this')()).sort().join(' ')");
    ASSERT_TRUE(names.result);
    const std::set<std::string> allowed{
        "Array", "ArrayBuffer", "Atomics", "BigInt", "Boolean", "DataView", "Date", "Error", "EvalError",
        "Float32Array", "Float64Array", "Function", "Infinity", "Int16Array", "Int32Array", "Int8Array",
        "JSON", "Map", "Math", "NaN", "Number", "Object", "Promise", "Proxy", "RangeError", "ReferenceError",
        "Reflect", "RegExp", "Set", "SharedArrayBuffer", "String", "Symbol", "SyntaxError", "TypeError",
        "URIError", "Uint16Array", "Uint32Array", "Uint8Array", "Uint8ClampedArray", "WeakMap", "WeakSet",
        "WeakRef", "FinalizationRegistry", "AggregateError", "BigInt64Array", "BigUint64Array",
        "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent", "escape", "unescape", "eval",
        "URL", "URLSearchParams", "globalThis", "isFinite", "isNaN", "parseFloat", "parseInt", "undefined", "Iterator", "Intl",
        // locked away: present as fixed undefined values
        "fetch", "XMLHttpRequest", "WebSocket", "EventSource", "importScripts", "indexedDB", "caches",
        "WebTransport", "BroadcastChannel", "Worker", "SharedWorker"};
    // Collects the surplus names first, so that one failure message lists them all.
    std::string unexpected;
    for (const auto& name : QString::fromStdString(*names.result).split(u' ')) {
        if (!allowed.contains(name.toStdString())) unexpected += name.toStdString() + ' ';
    }
    EXPECT_EQ(unexpected, "") << "names on the global object beyond the language's own";

    // The locked names can't be overwritten either: the assignment itself throws. "TypeError: " is
    // 11 characters long, hence the cut.
    EXPECT_EQ(run("fetch = () => 1; return typeof fetch").error.value_or("").substr(0, 11), "TypeError: ");
    EXPECT_TRUE(run("return import('/etc/hostname')").result.value_or("").empty() ||
                run("return import('/etc/hostname')").error);
}

// The scripts share one worker and its global object, where each appends its letter to
// global.order. "abc" can therefore only come from the third script if the first two ran before it
// in that worker.
TEST_F(ScriptRunnerTest, runsScriptsOneAfterAnotherInTheOrderPosted) {
    std::vector<QFuture<ScriptOutput>> futures;
    for (const char* letter : {"a", "b", "c", "d"}) {
        // Posted without waiting in between, so the later scripts are queued while earlier ones
        // are still pending.
        futures.push_back(runner.post(
            testRequest(std::string("const global = Function('return this')(); global.order = (global.order || '') + '") +
                        letter + "'; return global.order")));
    }
    const Strings expected{"a", "ab", "abc", "abcd"};
    for (std::size_t i = 0; i < futures.size(); ++i) {
        const auto output = awaitFuture(futures[i]);
        EXPECT_EQ(output.result, expected[i]);
    }
}

// Scripts queued behind the endless one fail with it instead of moving to the new worker, and with
// a shorter message that doesn't blame them for the loop.
TEST_F(ScriptRunnerTest, endlessLoopTimesOutFailsTheQueuedOnesAndTheNextRunsInANewWorker) {
    auto looping = runner.post(testRequest("for (;;) {}"), 1000ms);
    auto queued = runner.post(testRequest("return 'queued'"));
    auto queuedToo = runner.post(testRequest("return 'queued too'"));
    const auto timedOut = awaitFuture(looping);
    EXPECT_EQ(timedOut.error, "Script aborted after 1 s (endless loop?)");
    EXPECT_TRUE(timedOut.logs.empty());
    EXPECT_EQ(awaitFuture(queued).error, "Script aborted");
    EXPECT_EQ(awaitFuture(queuedToo).error, "Script aborted");

    const auto next = run("return 'fresh'");
    EXPECT_EQ(next.result, "fresh");
    // One worker for the loop and one for the script after it; failing the two queued scripts
    // started none.
    EXPECT_EQ(runner.workersStarted(), 2);
}

// Each bomb has to end in an error, take the script queued behind it down too, and leave a runner
// that still answers. The loops may hit either the memory cap or the time limit, so their message
// isn't compared.
TEST_F(ScriptRunnerTest, endsAllocationBombsWithAnErrorAndGoesOn) {
    struct Case {
        std::string code;
        std::optional<std::string> error;  // any error when absent: the cap or the limit, whichever comes first
    };
    const std::string outOfMemory = "Script aborted: it used too much memory or ended the sandbox";
    const Case bombs[] = {
        {R"(return ("x".repeat(2 ** 30) + "y").length)", outOfMemory},
        {"const all = []; for (;;) all.push(new Array(1000000).fill(1.5))", std::nullopt},
        {"let s = 'x'; for (;;) s = s + s", std::nullopt},
    };
    // The runner is the same for all bombs, so each one after the first also starts from a runner
    // that has just recovered.
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.code);
        auto exploding = runner.post(testRequest(bomb.code));
        auto queued = runner.post(testRequest("return 'queued'"));
        const auto output = awaitFuture(exploding);
        ASSERT_TRUE(output.error);
        if (bomb.error) {
            EXPECT_EQ(*output.error, *bomb.error);
        }
        EXPECT_EQ(awaitFuture(queued).error, "Script aborted");
        EXPECT_EQ(run("return 6 * 7").result, "42") << "the next script runs";
    }
}

// The batch of inline values is awaited between the start of the loop and the collecting of its
// error, so it has to finish without waiting for the script. Its worker count stays at 1 because
// the killed script belonged to another sandbox.
TEST_F(ScriptRunnerTest, otherWorkGoesOnWhileAScriptIsKilled) {
    DynamicValueWorker inlineValues;
    auto looping = runner.runScript(testRequest("for (;;) {}"), 1500ms);
    const auto values = test::await(inlineValues.runBatch({"${=6*7}"}, {}));
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values->front().text, "42") << "inline values have their own sandbox";
    EXPECT_EQ(test::await(std::move(looping)).error, "Script aborted after 1.5 s (endless loop?)");
    EXPECT_EQ(test::await(inlineValues.runBatch({"${=1+1}"}, {}))->front().text, "2");
    EXPECT_EQ(inlineValues.workersStarted(), 1);
}

// The step run, with the changes a script makes written back afterwards.
class ScriptStepTest : public ScriptRunnerTest {
protected:
    struct Written {
        std::string scope, name, value;
        bool operator==(const Written&) const = default;
    };

    // Runs the code as a script step over the snapshot and steps of testRequest, whose own code
    // stays empty because the step brings the script. Without a runner it passes a
    // default-constructed RunScript, which makes the step skip.
    ScriptStepResult runStep(std::string code, model::ScriptLanguage language = model::ScriptLanguage::Javascript,
                             bool withRunner = true) {
        model::TestStep step;
        step.type = model::StepType::Script;
        step.language = language;
        step.script = std::move(code);
        ScriptRequest request = testRequest({});
        return test::await(runScriptStep(step, request.snapshot, request.steps,
                                         withRunner ? runner.function() : RunScript(),
                                         [this](const std::string& scope, const std::string& name,
                                                const std::string& value) {
                                             // Entries pile up over several runStep calls, so a
                                             // test that looks at a second run clears the list
                                             // first.
                                             written.push_back({scope, name, value});
                                         }));
    }

    std::vector<Written> written;
};

TEST_F(ScriptStepTest, appliesChangesAfterTheRunAlsoWhenTheScriptFails) {
    const auto failed = runStep("testCase.setPropertyValue('n', 5); project.setPropertyValue('p', 'v'); "
                                "throw new Error('boom')");
    EXPECT_EQ(failed.outcome, StepOutcome::Failed);
    EXPECT_EQ(failed.messages, Strings{"Error: boom"});
    // The script names the scope "TestCase" in its change, while the write-back receives
    // "#TestCase#", the form that property expansions and transfer targets use.
    EXPECT_EQ(written, (std::vector<Written>{{"#TestCase#", "n", "5"}, {"#Project#", "p", "v"}}));

    written.clear();
    const auto passed = runStep("log.info('hi'); testSuite.setPropertyValue('a', 1); return {id: 1}");
    EXPECT_EQ(passed.outcome, StepOutcome::Passed);
    EXPECT_EQ(passed.result, R"({"id":1})");
    // A step that passed lists its result and the number of changes as messages; the log lines
    // stay apart in logs.
    EXPECT_EQ(passed.messages, (Strings{R"(Ergebnis: {"id":1})", "1 property change"}));
    EXPECT_EQ(passed.logs, (std::vector<ScriptLog>{{"info", "hi"}}));
    EXPECT_EQ(written, (std::vector<Written>{{"#TestSuite#", "a", "1"}}));

    EXPECT_TRUE(runStep("return null").messages.empty()) << "no result, no Ergebnis";
}

// Neither case counts as a failure: the step is skipped, and its message tells the user why.
TEST_F(ScriptStepTest, skipsGroovyAndRunsWithoutScripts) {
    const auto groovy = runStep("log.info 'x'", model::ScriptLanguage::Groovy);
    EXPECT_EQ(groovy.outcome, StepOutcome::Skipped);
    EXPECT_EQ(groovy.messages, Strings{"Groovy isn't run; switch the script to JavaScript"});
    const auto none = runStep("return 1", model::ScriptLanguage::Javascript, false);
    EXPECT_EQ(none.outcome, StepOutcome::Skipped);
    EXPECT_EQ(none.messages, Strings{"Scripts aren't available here"});
}

TEST(ShortTextTest, collapsesAndCuts) {
    EXPECT_EQ(shortText("  a \n\t b  "), "a b");
    EXPECT_EQ(shortText(std::string(60, 'x')), std::string(60, 'x'));
    // Up to 60 characters stay whole. At 61 the text is cut to 57 and the ellipsis added, which
    // with its three UTF-8 bytes makes 60 bytes again.
    EXPECT_EQ(shortText(std::string(61, 'x')), std::string(57, 'x') + "…");
}

}  // namespace
}  // namespace quillmar::testing
