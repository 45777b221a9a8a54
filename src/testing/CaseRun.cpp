/*
 * Runs test suites, cases and steps as coroutines on the event loop. runTestSuite makes a context
 * for each case and awaits runTestCase, which walks the steps through runTestStep; that one times
 * and logs the step and leaves its work to runStepKind. Steps pass data on through the RunContext,
 * whose exchanges and script results later gotos and scripts read. Progress is written into a
 * shared TestCaseResult and announced through the changed callback. The project may change
 * whenever a coroutine is suspended, so records are looked up again or copied, and a step fails by
 * throwing.
 */
#include "CaseRun.h"

#include "JsonPath.h"
#include "ScriptStep.h"
#include "Transfers.h"
#include "XPath.h"
#include "model/Messages.h"
#include "rest/RestSend.h"
#include "soap/SchemaValidator.h"
#include "soap/SoapSend.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cmath>
#include <exception>

namespace quillmar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The longest stretch of steps run without giving the event loop a turn.
constexpr auto kTurnSlice = std::chrono::milliseconds(8);

// Uses the steady clock, so changes to the system time do not distort durations; fractions are
// rounded to the nearest millisecond.
std::int64_t elapsedMs(Clock::time_point start) {
    return std::llround(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// Hands the callback the live result, not a snapshot, and runs it before returning. The callback
// is optional.
void notify(const RunContext& context, const TestCaseResult& result) {
    if (context.deps.changed) context.deps.changed(result);
}

// The two kinds that leave an entry in context.exchanges; evaluateGoto and scriptStepData rely on
// this when they look up answers.
bool isRequestStep(const model::TestStep& step) {
    return step.type == model::StepType::Request || step.type == model::StepType::RestRequest;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Told what goes out: the step result shows it while the answer is awaited. Built outside the
// coroutine (GCC 12 mishandles capturing lambdas made inside one).
model::OnSentFunction sentRecorder(const RunContext& context, TestCaseResult& result, std::size_t index) {
    // The function refers to context and result, so both must outlive the send. The step is kept
    // as an index and looked up on each call, because a reference into result.steps would dangle
    // if the vector were resized.
    return [&context, &result, index](const model::SentRequest& sent) {
        if (index >= result.steps.size()) return;
        // A new exchange is made instead of changing the one in place, so whoever still holds the
        // earlier pointer keeps a consistent object. runRequestStep replaces it with the finished
        // exchange.
        auto partial = std::make_shared<model::Exchange>();
        partial->running = true;
        partial->sent = sent;
        result.steps[index].exchange = std::move(partial);
        notify(context, result);
    };
}

WriteStepProperty scriptWriter(RunContext& context) {
    // Binds the context by reference, so the returned function must not be used after the context
    // is gone.
    return [&context](const std::string& scope, const std::string& name, const std::string& value) {
        (void)writeStepProperty(context, scope, name, value);
    };
}

// The texts of a request step that placeholders may stand in.
std::vector<std::string> requestTexts(const model::TestStep& step) {
    // Copies of the texts, which buildRunSnapshot takes over. A field left out here is not offered
    // to it, so a new request field that may hold placeholders has to be added to this list as
    // well.
    std::vector<std::string> texts;
    if (const auto* soap = std::get_if<model::SoapRequest>(&step.request)) {
        texts = {soap->endpoint, soap->body};
        for (const auto& header : soap->headers) {
            texts.push_back(header.name);
            texts.push_back(header.value);
        }
    } else if (const auto* rest = std::get_if<model::RestRequest>(&step.request)) {
        // The path of a REST request belongs to the step, not to the request, and is sent from
        // there too.
        texts = {rest->endpoint, step.path, rest->body};
        for (const auto& param : rest->params) texts.push_back(param.value);
        for (const auto& header : rest->headers) {
            texts.push_back(header.name);
            texts.push_back(header.value);
        }
    }
    return texts;
}

// The assertion texts that are expanded before evaluation, as pointers into the assertions.
std::vector<std::string*> expandableTexts(std::vector<model::Assertion>& assertions) {
    // The pointers stay valid only while the assertions vector is neither resized nor moved from.
    // Their order is the order in which the expanded texts are written back.
    std::vector<std::string*> texts;
    for (auto& assertion : assertions) {
        // Disabled assertions are skipped without reading their texts, so expanding them would be
        // wasted work.
        if (assertion.disabled) continue;
        switch (assertion.type) {
            case model::AssertionType::Contains:
            case model::AssertionType::NotContains:
                texts.push_back(&assertion.token);
                break;
            case model::AssertionType::Xpath:
            case model::AssertionType::JsonPath:
            case model::AssertionType::JsonPathExists:
            case model::AssertionType::JsonPathCount:
                texts.push_back(&assertion.path);
                texts.push_back(&assertion.expected);
                break;
            // Other kinds, such as those with status codes or a time limit, are used as written.
            default:
                break;
        }
    }
    return texts;
}

// Puts the names back into placeholder form: "a" and "b" are listed as "${a}, ${b}".
std::string unresolvedMessage(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ", ";
        list += "${" + name + "}";
    }
    return model::text("run.unresolved", {{"names", list}});
}

QCoro::Task<std::optional<std::vector<std::string>>> schemaErrors(RunContext& context, const model::TestStep& step,
                                                                  const model::Exchange& exchange) {
    // No value means that nothing was validated, which evaluateAssertion reports as skipped; an
    // empty list means a valid response. Only SOAP request steps with an answer get any further.
    if (step.type != model::StepType::Request || !exchange.response || !context.deps.schemaFor) co_return std::nullopt;
    const bool wanted = std::any_of(step.assertions.begin(), step.assertions.end(), [](const model::Assertion& a) {
        return !a.disabled && a.type == model::AssertionType::SchemaCompliance;
    });
    // The schema lookup may have to wait, so it is made only when an enabled assertion asks for
    // it.
    if (!wanted) co_return std::nullopt;
    std::optional<RunSchema> schema;
    try {
        schema = co_await context.deps.schemaFor(step.interfaceId, step.operationId);
    } catch (const std::exception&) {
        schema.reset();  // a failing lookup counts as no schema
    }
    // Validation needs both the WSDL and the operation; if either is absent, the result is the
    // same as having no schema.
    if (!schema || !schema->wsdl || !schema->operation) co_return std::nullopt;
    co_return soap::validateSoapResponse(exchange.response->body, *schema->wsdl, *schema->operation,
                                         schema->soapVersion);
}

// Sends the step's request and checks its assertions into result.steps[index].
QCoro::Task<> runRequestStep(RunContext& context, model::TestStep step, TestCaseResult& result, std::size_t index) {
    // The project and the pointers found in it are used only before the first co_await below. What
    // is needed later, the SOAP version, the action and the credentials, is copied, since the
    // project may change during the send.
    const model::Project* project = context.project->project();
    if (!project) throw std::runtime_error(model::text("step.targetMissing"));
    soap::SoapSendContext soapContext;
    if (step.type == model::StepType::Request) {
        const model::Interface* found = nullptr;
        const model::Operation* operation = nullptr;
        for (const auto& iface : project->interfaces) {
            if (iface.id != step.interfaceId) continue;
            found = &iface;
            for (const auto& candidate : iface.operations) {
                if (candidate.id == step.operationId) operation = &candidate;
            }
            break;
        }
        // Checks the variant before the std::get calls below, which would otherwise throw with a
        // message that says nothing to the user.
        if (!found || !operation || !std::holds_alternative<model::SoapRequest>(step.request)) {
            throw std::runtime_error(model::text("step.targetMissing"));
        }
        soapContext.soapVersion = found->soapVersion;
        soapContext.soapAction = operation->soapAction;
    } else if (!std::holds_alternative<model::RestRequest>(step.request)) {
        throw std::runtime_error(model::text("step.targetMissing"));
    }
    // A copy of the settings in effect for this request, derived from its own settings and the
    // project; it stays empty when there are none. SOAP receives it inside the context, REST as an
    // argument.
    std::optional<model::AuthSettings> auth;
    {
        const std::optional<model::AuthSettings>& own = step.type == model::StepType::Request
                                                            ? std::get<model::SoapRequest>(step.request).auth
                                                            : std::get<model::RestRequest>(step.request).auth;
        if (const model::AuthSettings* effective = model::effectiveAuth(own, *project)) auth = *effective;
    }
    soapContext.auth = auth;

    std::vector<std::string> texts = requestTexts(step);
    // Awaited before the send starts, so the request is expanded from values gathered at this
    // point, including what earlier steps of the case left in the context.
    model::ExpansionSnapshot snapshot = co_await buildRunSnapshot(context, std::move(texts));
    model::SendDependencies dependencies{context.deps.http, context.deps.expandAll, {}};
    model::OnSentFunction onSent = sentRecorder(context, result, index);
    model::Exchange exchange;
    if (step.type == model::StepType::Request) {
        model::SoapRequest request = std::get<model::SoapRequest>(step.request);
        QCoro::Task<model::Exchange> sending = soap::sendSoap(std::move(request), std::move(soapContext),
                                                              std::move(snapshot), std::move(dependencies),
                                                              std::move(onSent));
        exchange = co_await std::move(sending);
    } else {
        model::RestRequest request = std::get<model::RestRequest>(step.request);
        QCoro::Task<model::Exchange> sending =
            rest::sendRest(step.method, step.path, std::move(request), std::move(snapshot), std::move(dependencies),
                           std::move(onSent), auth);
        exchange = co_await std::move(sending);
    }
    // From here on the exchange is final. It is shared as const between the step result and
    // context.exchanges, where the id of the step is the key; a repeat after a goto replaces the
    // earlier entry.
    exchange.running = false;
    auto shared = std::make_shared<const model::Exchange>(std::move(exchange));
    (*context.exchanges)[step.id] = shared;

    TestStepResult& stepResult = result.steps[index];
    stepResult.exchange = shared;
    // Unresolved placeholders and expansion errors are reported as messages but do not fail the
    // step by themselves.
    if (!shared->unresolved.empty()) stepResult.messages.push_back(unresolvedMessage(shared->unresolved));
    for (const auto& error : shared->expansionErrors) stepResult.messages.push_back(error);
    if (shared->error) {
        stepResult.status = RunStatus::Failed;
        // The send error goes to the front, ahead of the placeholder messages, because it explains
        // the failure.
        stepResult.messages.insert(stepResult.messages.begin(), *shared->error);
    }
    // Shows the answer now, since expanding the assertions and fetching the schema below may take
    // time.
    notify(context, result);

    // Expansion overwrites the texts, so it works on a copy and the step keeps its placeholders.
    // The copy must not be resized while the pointers into it are in use.
    std::vector<model::Assertion> assertions = step.assertions;
    std::vector<std::string*> expandable = expandableTexts(assertions);
    // Without a "${" in any text, building a second snapshot would be of no use.
    const bool needsExpansion =
        std::any_of(expandable.begin(), expandable.end(), [](const std::string* t) { return t->find("${") != std::string::npos; });
    if (needsExpansion && context.deps.expandAll) {
        // Two copies are needed because buildRunSnapshot and expandAll each take over a list of
        // their own. The snapshot is built anew, after the answer was stored in context.exchanges.
        std::vector<std::string> originals;
        for (const std::string* text : expandable) originals.push_back(*text);
        std::vector<std::string> scanned = originals;
        model::ExpansionSnapshot assertionSnapshot = co_await buildRunSnapshot(context, std::move(scanned));
        std::vector<model::ExpansionResult> expanded =
            co_await context.deps.expandAll(std::move(originals), std::move(assertionSnapshot));
        // The results correspond to the texts by position; the second bound guards against a list
        // that comes back shorter.
        for (std::size_t i = 0; i < expandable.size() && i < expanded.size(); ++i) *expandable[i] = expanded[i].text;
    }
    const std::optional<std::vector<std::string>> errors = co_await schemaErrors(context, step, *shared);

    // Fetched again rather than reusing stepResult, because the steps may have been moved in
    // memory during the waits in between.
    TestStepResult& checked = result.steps[index];
    // Assertions are evaluated even after a failed send, so that each one still shows a result of
    // its own.
    for (const auto& assertion : assertions) checked.assertions.push_back(evaluateAssertion(assertion, *shared, errors));
    // After a send error the status stays failed, whatever the assertions say. Otherwise only a
    // failed assertion fails the step: with none at all, or only skipped ones, it passes.
    if (!shared->error) {
        const bool anyFailed = std::any_of(checked.assertions.begin(), checked.assertions.end(),
                                           [](const AssertionResult& a) { return a.status == CheckStatus::Failed; });
        checked.status = anyFailed ? RunStatus::Failed : RunStatus::Passed;
    }
}

// Whether a goto condition holds for the response body; an evaluation error fails the step.
bool conditionHolds(const std::string& expression, const std::string& body) {
    // An expression that starts with $ after leading white space is taken as JSONPath, anything
    // else as XPath.
    std::string_view trimmed = expression;
    while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
    const std::string label = model::text("assert.theResponse");
    if (trimmed.starts_with('$')) {
        auto document = parseJson(body, label);
        if (!document) throw std::runtime_error(document.error());
        auto matches = jsonPathQuery(*document, trimmed);
        if (!matches) throw std::runtime_error(matches.error());
        // One match that is neither null nor false is enough. Matches of null, false and 0
        // therefore hold because of the 0, and an empty string holds too; no match at all does
        // not.
        return std::any_of(matches->begin(), matches->end(), [](const JsonMatch& match) {
            return !match.value->is_null() && !(match.value->is_boolean() && !match.value->get<bool>());
        });
    }
    auto result = evaluateXPath(body, expression, label);
    if (!result) throw std::runtime_error(result.error());
    // Follows the rules of XPath's boolean(): a node set holds when it is not empty, a number when
    // it is neither zero nor NaN, a string when it has any characters. The string "0" therefore
    // holds, while the number 0 does not.
    const XPathValue& value = result->value;
    if (const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&value)) return !nodes->empty();
    if (const auto* number = std::get_if<double>(&value)) return *number != 0 && !std::isnan(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return !text->empty();
    return std::get<bool>(value);
}

// The goto evaluation: the message and the index to continue at, if a condition holds.
std::optional<std::size_t> evaluateGoto(const RunContext& context, const model::TestCase& testCase, std::size_t index,
                                        TestStepResult& stepResult) {
    // Looks for the nearest earlier request step in list order, not in the order of execution.
    // From index 3 it tries 2, 1 and 0; the decrement inside the test ends the loop at zero
    // without wrapping round.
    const model::Exchange* previous = nullptr;
    for (std::size_t i = index; i-- > 0;) {
        const model::TestStep& candidate = testCase.steps[i];
        if (!isRequestStep(candidate)) continue;
        auto found = context.exchanges->find(candidate.id);
        // Request steps that have not run in this case, for example disabled ones, have no
        // exchange and are passed over.
        if (found == context.exchanges->end()) continue;
        previous = found->second.get();
        break;
    }
    // Only the nearest exchange counts. If its send brought no response the goto fails, rather
    // than judging an older answer.
    if (!previous || !previous->response) throw std::runtime_error(model::text("run.noPrevResponse"));
    const model::TestStep& step = testCase.steps[index];
    for (const auto& condition : step.conditions) {
        // Conditions are tried in order and the first that holds decides; later ones are not
        // evaluated. An evaluation error ends the step before any later condition is tried.
        if (!conditionHolds(condition.expression, previous->response->body)) continue;
        // The target is found by name, and the first step of that name wins. It may lie before the
        // goto, which makes a loop; runTestCase limits how long that can go on.
        for (std::size_t target = 0; target < testCase.steps.size(); ++target) {
            if (testCase.steps[target].name != condition.targetStep) continue;
            stepResult.messages.push_back(
                model::text("run.gotoMatch", {{"name", condition.name}, {"target", condition.targetStep}}));
            return target;
        }
        // A condition that holds but names no existing step fails the goto instead of letting the
        // case run on.
        throw std::runtime_error(model::text("run.gotoMissing", {{"name", condition.targetStep}}));
    }
    stepResult.messages.push_back(model::text("run.gotoNone"));
    return std::nullopt;
}

// What a script sees of the case's steps in this context.
std::map<std::string, ScriptStepData, std::less<>> scriptStepData(const RunContext& context,
                                                                  const model::TestCase& testCase) {
    // The map is keyed by step name, so among steps of the same name the last one in the list that
    // has data is the one a script sees.
    std::map<std::string, ScriptStepData, std::less<>> steps;
    for (const auto& step : testCase.steps) {
        ScriptStepData data;
        if (isRequestStep(step)) {
            // This is the body as written in the step, with its placeholders; rawRequest below
            // holds the body that was sent.
            if (const auto* soap = std::get_if<model::SoapRequest>(&step.request)) data.request = soap->body;
            if (const auto* rest = std::get_if<model::RestRequest>(&step.request)) data.request = rest->body;
            auto found = context.exchanges->find(step.id);
            if (found != context.exchanges->end()) {
                const model::Exchange& exchange = *found->second;
                if (exchange.sent) data.rawRequest = exchange.sent->body;
                if (exchange.response) {
                    data.response = exchange.response->body;
                    data.status = exchange.response->status;
                    data.timeMs = static_cast<double>(exchange.response->timeMs);
                }
            }
        } else if (step.type == model::StepType::Properties) {
            data.properties = model::ValueMap{};
            // Unlike steps, properties with the same name keep the first value, since try_emplace
            // does not overwrite.
            for (const auto& property : step.properties) data.properties->try_emplace(property.name, property.value);
        } else if (step.type == model::StepType::Script) {
            auto found = context.scriptResults.find(step.id);
            // A script step without a stored result gets no entry at all, just like the kinds that
            // have nothing to offer, such as delays and gotos.
            if (found == context.scriptResults.end()) continue;
            data.properties = model::ValueMap{{"result", found->second}};
        } else {
            continue;
        }
        steps.insert_or_assign(step.name, std::move(data));
    }
    return steps;
}

QCoro::Task<> runScriptStepInContext(RunContext& context, model::TestStep step, TestCaseResult& result,
                                     std::size_t index) {
    std::vector<std::string> texts{step.script};
    model::ExpansionSnapshot snapshot = co_await buildRunSnapshot(context, std::move(texts));
    // Looked up after the wait for the snapshot, because the case may have been changed or removed
    // meanwhile. Without a case the script runs with an empty set of steps.
    const model::TestCase* testCase = context.testCase();
    std::map<std::string, ScriptStepData, std::less<>> steps =
        testCase ? scriptStepData(context, *testCase) : std::map<std::string, ScriptStepData, std::less<>>{};
    // Kept apart because the step itself is moved into the run, while its id is needed afterwards
    // to store the result.
    const std::string stepId = step.id;
    WriteStepProperty writer = scriptWriter(context);
    QCoro::Task<ScriptStepResult> running =
        runScriptStep(std::move(step), std::move(snapshot), std::move(steps), context.deps.runScript, std::move(writer));
    ScriptStepResult output = co_await std::move(running);
    // Stored only when the script produced a value. Later scripts see it as the property "result"
    // of this step, and a repeat that produces a value overwrites it.
    if (output.result) context.scriptResults.insert_or_assign(stepId, *output.result);
    TestStepResult& stepResult = result.steps[index];
    stepResult.logs = std::move(output.logs);
    for (auto& message : output.messages) stepResult.messages.push_back(std::move(message));
    stepResult.status = output.outcome == StepOutcome::Passed   ? RunStatus::Passed
                        : output.outcome == StepOutcome::Failed ? RunStatus::Failed
                                                                : RunStatus::Skipped;
}

// A negative delay counts as zero. A sleep function in the dependencies takes the place of the
// real wait; either one receives the signal so that cancelling can cut the wait short.
QCoro::Task<> waitDelay(RunContext& context, std::int64_t delayMs) {
    const std::chrono::milliseconds time(std::max<std::int64_t>(0, delayMs));
    if (context.deps.sleep) {
        co_await context.deps.sleep(time, context.signal);
    } else {
        co_await cancellableWait(time, context.signal);
    }
}

// The kind's work; throws with a message to fail the step.
QCoro::Task<std::optional<std::size_t>> runStepKind(RunContext& context, const model::TestStep& step,
                                                    TestCaseResult& result, std::size_t index) {
    // Comes before the switch, so a disabled step of any kind is skipped without side effects, and
    // a disabled goto does not jump.
    if (step.disabled) {
        result.steps[index].status = RunStatus::Skipped;
        result.steps[index].messages.push_back(model::text("run.stepDisabled"));
        co_return std::nullopt;
    }
    switch (step.type) {
        case model::StepType::Request:
        case model::StepType::RestRequest:
            co_await runRequestStep(context, step, result, index);
            break;
        case model::StepType::Transfer: {
            const StepPropertyAccess access = stepPropertyAccess(context);
            TestStepResult& stepResult = result.steps[index];
            // Runs without suspending, so holding a reference into result.steps is fine here. One
            // failed transfer fails the step, but the results of all are kept.
            stepResult.transfers = runTransfers(access, step.transfers);
            const bool anyFailed = std::any_of(stepResult.transfers.begin(), stepResult.transfers.end(),
                                               [](const TransferResult& t) { return t.status == CheckStatus::Failed; });
            stepResult.status = anyFailed ? RunStatus::Failed : RunStatus::Passed;
            break;
        }
        case model::StepType::Properties:
            result.steps[index].status = RunStatus::Passed;
            break;
        case model::StepType::Delay: {
            co_await waitDelay(context, step.delayMs);
            TestStepResult& stepResult = result.steps[index];
            // The wait returns in the same way whether it ran out or was cut short, so the signal
            // tells the two apart. runTestCase turns this status into a cancelled case.
            stepResult.status = context.signal->cancelled.load() ? RunStatus::Cancelled : RunStatus::Passed;
            stepResult.messages.push_back(std::to_string(step.delayMs) + " ms gewartet");
            break;
        }
        case model::StepType::Goto: {
            const model::TestCase* testCase = context.testCase();
            // evaluateGoto needs the surrounding case for its neighbours, so the case is fetched
            // anew and the index checked against it.
            if (!testCase || index >= testCase->steps.size()) throw std::runtime_error(model::text("tests.noCase"));
            std::optional<std::size_t> jump = evaluateGoto(context, *testCase, index, result.steps[index]);
            // A goto passes whether or not a condition held; it fails only through an exception
            // from evaluateGoto.
            result.steps[index].status = RunStatus::Passed;
            co_return jump;
        }
        case model::StepType::Script:
            co_await runScriptStepInContext(context, step, result, index);
            break;
    }
    // No value lets runTestCase go on with the next step in the list; of all kinds only a goto
    // returns an index.
    co_return std::nullopt;
}

// The ids of the suite's cases to run, in order (all, or those of caseIds); the suite's name into name.
std::vector<std::string> suiteCaseIds(const RunProject& project, const std::string& suiteId,
                                      const std::optional<std::vector<std::string>>& caseIds, std::string& name) {
    // Returns ids rather than pointers, because the project may change between cases. The order is
    // that of the suite, not that of caseIds, and ids the suite does not have are dropped. An
    // unknown suite gives an empty list and leaves name as it was.
    std::vector<std::string> order;
    const model::Project* current = project.project();
    if (!current) return order;
    for (const auto& suite : current->testSuites) {
        if (suite.id != suiteId) continue;
        name = suite.name;
        for (const auto& testCase : suite.testCases) {
            if (!caseIds || std::find(caseIds->begin(), caseIds->end(), testCase.id) != caseIds->end())
                order.push_back(testCase.id);
        }
        break;
    }
    return order;
}

// Adds a log entry that belongs to no step, for reasons that concern the case as a whole.
void appendCaseEntry(TestCaseResult& result, std::string message) {
    RunLogEntry entry;
    entry.status = RunStatus::Failed;
    entry.message = std::move(message);
    result.log.push_back(std::move(entry));
}

}  // namespace

QCoro::Task<StepRunOutcome> runTestStep(RunContext& context, std::size_t index, TestCaseResult& result) {
    const model::TestCase* testCase = context.testCase();
    // Fails without touching the result or the log when the case is gone or the index lies beyond
    // its steps.
    if (!testCase || index >= testCase->steps.size()) co_return StepRunOutcome{RunStatus::Failed, std::nullopt};
    const model::TestStep step = testCase->steps[index];  // the records may change while it runs
    // Lets a step be run on its own with a result that has no entries yet; within runTestCase the
    // entries are already there.
    if (result.steps.size() <= index) result.steps.resize(index + 1);
    // Resets the entry, so a step repeated through a goto does not keep messages or assertions of
    // its earlier run.
    result.steps[index] = freshStepResult(step, RunStatus::Running);
    notify(context, result);

    const auto start = Clock::now();
    std::optional<std::size_t> jump;
    std::optional<std::string> error;
    try {
        jump = co_await runStepKind(context, step, result, index);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    // Taken only after the step has finished, since result.steps may have been resized while it
    // was suspended.
    TestStepResult& stepResult = result.steps[index];
    if (error) {
        stepResult.status = RunStatus::Failed;
        // Messages, logs and the exchange recorded before the exception stay; the error is added
        // behind them.
        stepResult.messages.push_back(*error);
        jump.reset();
    }
    stepResult.timeMs = elapsedMs(start);
    // The log gets one entry for each execution, while result.steps keeps only the latest state of
    // a step. After a loop the log therefore shows the path that was taken.
    result.log.push_back({step.id, step.name, stepResult.status, stepResult.timeMs, stepLogMessage(stepResult)});
    notify(context, result);
    co_return StepRunOutcome{stepResult.status, jump};
}

QCoro::Task<std::shared_ptr<TestCaseResult>> runTestCase(RunContext& context, std::shared_ptr<TestCaseResult> result) {
    const auto start = Clock::now();
    // Steps look for earlier answers and script results here, so leftovers from a previous run in
    // the same context would be taken for those of this one.
    context.exchanges->clear();
    context.scriptResults.clear();
    const model::TestCase* testCase = context.testCase();
    // A result passed in is updated in place, so a caller who already shows it, as runTestSuite
    // does, follows the run through the same object.
    if (!result) result = std::make_shared<TestCaseResult>(testCase ? freshCaseResult(*testCase) : TestCaseResult{});
    TestCaseResult& run = *result;
    run.status = RunStatus::Running;
    run.startedAt = wallClockMs();
    run.log.clear();
    run.steps.clear();
    // Copied once, so a change to the setting during the run has no effect on it.
    const bool abortOnError = testCase && testCase->abortOnError;
    if (testCase) {
        // All steps get an entry before the first one runs, so the whole list can be shown from
        // the start. Its length also bounds the loop below.
        for (const auto& step : testCase->steps) run.steps.push_back(freshStepResult(step));
    }
    notify(context, run);

    bool failed = false;
    bool cancelled = false;
    int executions = 0;
    std::size_t position = 0;
    auto lastTurn = std::chrono::steady_clock::now();
    while (true) {
        // Fetched on each pass, because the case may have been edited or deleted during a step.
        // The position must lie within both the current steps and the entries made at the start,
        // so steps added meanwhile at the end are not run.
        testCase = context.testCase();
        if (!testCase || position >= testCase->steps.size() || position >= run.steps.size()) break;
        if (context.signal->cancelled.load()) {
            for (std::size_t i = position; i < run.steps.size(); ++i) {
                // Only steps that are still pending become cancelled; results already reached are
                // kept.
                if (run.steps[i].status == RunStatus::Pending) run.steps[i].status = RunStatus::Cancelled;
            }
            cancelled = true;
            break;
        }
        // Counts executions, not distinct steps, and so ends gotos that loop for ever. Exactly
        // kMaxStepExecutions are allowed; the next attempt fails the case.
        if (++executions > kMaxStepExecutions) {
            appendCaseEntry(run, model::text("run.tooMany", {{"n", std::to_string(kMaxStepExecutions)}}));
            failed = true;
            break;
        }
        // Steps that never wait (properties, transfers, gotos) would hold the event loop for the
        // whole case: it gets a turn every few milliseconds.
        if (std::chrono::steady_clock::now() - lastTurn > kTurnSlice) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            lastTurn = std::chrono::steady_clock::now();
        }
        const StepRunOutcome outcome = co_await runTestStep(context, position, run);
        // A wait cut short by cancelling ends the case as cancelled even when it was the last step.
        if (outcome.status == RunStatus::Cancelled) cancelled = true;
        if (outcome.status == RunStatus::Failed) {
            failed = true;
            if (abortOnError) {
                // Steps behind the failing one in the list are marked as skipped, so that they do
                // not look as if they were still to come.
                for (std::size_t i = position + 1; i < run.steps.size(); ++i) run.steps[i].status = RunStatus::Skipped;
                appendCaseEntry(run, model::text("run.aborted"));
                break;
            }
        }
        // A failed step carries no jump, so without abortOnError the case goes on with the step
        // after it.
        position = outcome.jump ? *outcome.jump : position + 1;
    }
    // Cancelling takes precedence over a failure. A case without steps, or one that no longer
    // exists, ends as passed.
    run.status = cancelled ? RunStatus::Cancelled : failed ? RunStatus::Failed : RunStatus::Passed;
    run.timeMs = elapsedMs(start);
    notify(context, run);
    co_return result;
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once the caller goes on after the first suspension.
QCoro::Task<std::shared_ptr<TestSuiteResult>> runTestSuite(std::shared_ptr<RunProject> project, std::string suiteId,
                                                           ContextMaker makeContext, RunDeps deps, Signal signal,
                                                           CaseCallback onCase,
                                                           std::optional<std::vector<std::string>> caseIds) {
    const auto start = Clock::now();
    auto result = std::make_shared<TestSuiteResult>();
    result->suiteId = suiteId;
    const std::vector<std::string> order = suiteCaseIds(*project, suiteId, caseIds, result->name);
    for (const auto& caseId : order) {
        // Stops before the next case; a case already running watches the signal itself. Cases not
        // reached do not appear in the result.
        if (signal->cancelled.load()) break;
        // Each case gets a context of its own, so exchanges and script results do not carry over
        // through it from one case to the next.
        RunContext context = makeContext(caseId);
        const model::TestCase* testCase = context.testCase();
        // A disabled case is left out when the whole suite runs but is run when caseIds names it.
        // A case deleted since the list was made is passed over.
        if (!testCase || (testCase->disabled && !caseIds)) continue;
        auto caseResult = std::make_shared<TestCaseResult>(freshCaseResult(*testCase));
        if (deps.changed) deps.changed(*caseResult);
        // The result is registered and announced before the case runs, and the same object is then
        // filled in by runTestCase, so listeners can follow it live.
        result->cases.push_back(caseResult);
        if (onCase) onCase(caseId, caseResult);
        co_await runTestCase(context, caseResult);
    }
    // Looks only for failed cases; an empty list has none, so a suite with nothing to run counts
    // as passed unless it was cancelled.
    const bool anyFailed = std::any_of(result->cases.begin(), result->cases.end(),
                                       [](const auto& c) { return c->status == RunStatus::Failed; });
    result->status = signal->cancelled.load() ? RunStatus::Cancelled
                     : anyFailed              ? RunStatus::Failed
                                              : RunStatus::Passed;
    result->timeMs = elapsedMs(start);
    co_return result;
}

}  // namespace quillmar::testing
