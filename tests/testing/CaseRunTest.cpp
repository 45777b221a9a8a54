/*
 * Runs whole test cases and checks statuses, log and messages step by step. A test fills testCase
 * and project; context() turns them into a copy with its own dependencies, and run() drives
 * runTestCase to its end on the event loop. Requests go over the real HTTP path to a local server
 * whose answers are chosen by the URL. Tests that look at properties afterwards keep the context,
 * because the run writes into it. The last test does the same for a suite, with a context made for
 * each case.
 */
#include "testing/CaseRun.h"

#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "testing/ScriptRunner.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

using test::await;
using model::StepType;

// Writes each byte as two lowercase digits, so “{” becomes 7b. The loop variable is unsigned
// because a negative char, as in UTF-8 text, would index outside the digits.
std::string hex(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

model::Assertion assertion(model::AssertionType type, std::string name) {
    model::Assertion made;
    made.type = type;
    made.name = std::move(name);
    return made;
}

model::Assertion statusIs(std::string codes) {
    model::Assertion made = assertion(model::AssertionType::HttpStatus, "Status");
    made.codes = std::move(codes);
    return made;
}

// Step and request share an id derived from the name: Login gets Login-id. References, transfers
// and jump targets in these tests use the plain name, so a mix-up of name and id would show.
model::TestStep restStep(std::string name, model::HttpMethod method, std::string endpoint, std::string body = {}) {
    model::TestStep step;
    step.id = name + "-id";
    step.name = name;
    step.type = StepType::RestRequest;
    step.method = method;
    model::RestRequest request;
    request.id = step.id;
    request.name = step.name;
    request.endpoint = std::move(endpoint);
    request.body = std::move(body);
    request.mediaType = "application/json";
    step.request = request;
    return step;
}

model::TestStep plainStep(std::string name, StepType type) {
    model::TestStep step;
    // The id has to be built before the next line moves the name away.
    step.id = name + "-id";
    step.name = std::move(name);
    step.type = type;
    return step;
}

// The step has a single condition, named cond, and that name appears in the message when it
// matches.
model::TestStep gotoStep(std::string name, std::string expression, std::string target) {
    model::TestStep step = plainStep(std::move(name), StepType::Goto);
    step.conditions.push_back({"cond", std::move(expression), std::move(target)});
    return step;
}

// Gives the statuses in step order as text, so one comparison covers the whole case and a mismatch
// prints readably.
std::vector<std::string> statuses(const TestCaseResult& result) {
    std::vector<std::string> out;
    for (const auto& step : result.steps) out.emplace_back(runStatusName(step.status));
    return out;
}

// Runs cases of one suite on a project copy through the real native host and the script worker.
class CaseRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        project = model::newProject("Runs");
        // The suite starts without cases; context() puts the current testCase into it.
        project.testSuites.push_back({"suite", "Suite", false, {}, {}});
        testCase.id = "case";
        testCase.name = "Case";
    }
    // German is the state that other tests in the same process expect to find.
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // The answer travels inside the URL as hex digits, which need no escaping, so each step can
    // ask for its own JSON.
    std::string jsonUrl(std::string_view json) const {
        return server.url("/body?ct=application/json&hex=" + hex(json));
    }

    // Replaces the suite's cases by the present testCase before the project is copied, so a test
    // may change testCase and run again. The run works on that copy: properties it creates are
    // found through the returned context, not in the fixture's project.
    RunContext context() {
        project.testSuites[0].testCases = {testCase};
        RunContext made;
        made.project = projectCopy(project);
        made.suiteId = "suite";
        made.caseId = "case";
        // Sending and expanding are the standard ones, while scripts go to the fixture's own
        // runner.
        model::SendDependencies send = model::standardDependencies(*bridge);
        made.deps.http = send.http;
        made.deps.expandAll = send.expandAll;
        made.deps.runScript = scripts.function();
        return made;
    }

    // The caller owns the context and must keep it until the run has ended; afterwards it holds
    // the properties that the steps have written.
    TestCaseResult run(RunContext& made) { return *await(runTestCase(made)); }
    TestCaseResult run() {
        RunContext made = context();
        return run(made);
    }

    // Fields are destroyed in reverse order, so the bridge goes before the host it was built on.
    test::TestHttpServer server;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    ScriptRunner scripts;
    model::Project project;
    model::TestCase testCase;
};

// With no step to fail the case counts as passed, and no closing entry is logged.
TEST_F(CaseRunTest, emptyCasePassesWithEmptyLog) {
    const TestCaseResult result = run();
    EXPECT_EQ(result.status, RunStatus::Passed);
    EXPECT_TRUE(result.log.empty());
    EXPECT_TRUE(result.steps.empty());
}

// Follows a value through the case: Login answers with a token, Move puts it into a test case
// property, and Use builds its body from that property and directly from Login's response. The
// body also names Later, which hasn't run yet at that point.
TEST_F(CaseRunTest, transferAndStepReferenceReachALaterRequest) {
    model::TestStep login = restStep("Login", model::HttpMethod::Get, jsonUrl(R"({"token":"abc","n":2})"));
    model::Assertion tokenIs = assertion(model::AssertionType::JsonPath, "Token");
    tokenIs.path = "$.token";
    // The expected value is expanded before the comparison, so it becomes abc from the project
    // property.
    tokenIs.expected = "${#Project#expected}";
    login.assertions = {statusIs("200"), tokenIs};
    project.properties = {{"expected", "abc"}};
    model::TestStep transfer = plainStep("Move", StepType::Transfer);
    model::Transfer move;
    move.name = "token";
    move.source = {"Login", "Response", "$.token"};
    move.target = {"#TestCase#", "token", ""};
    transfer.transfers = {move};
    model::TestStep use = restStep("Use", model::HttpMethod::Post, server.url("/echo"),
                                   "${#TestCase#token}/${Login#Response#$.n}/${Later#Response}");
    model::TestStep later = restStep("Later", model::HttpMethod::Get, server.url("/echo"));
    testCase.steps = {login, transfer, use, later};

    RunContext made = context();
    const TestCaseResult result = run(made);
    EXPECT_EQ(statuses(result), (std::vector<std::string>{"passed", "passed", "passed", "passed"}));
    EXPECT_EQ(result.status, RunStatus::Passed);
    ASSERT_EQ(result.steps[0].assertions.size(), 2u);
    EXPECT_EQ(result.steps[0].assertions[1].status, CheckStatus::Passed) << result.steps[0].assertions[1].message;
    EXPECT_EQ(result.log[0].message, "2 of 2 assertions passed");
    EXPECT_EQ(result.log[1].message, "1 value transferred");
    ASSERT_TRUE(result.steps[2].exchange && result.steps[2].exchange->sent);
    // The token, Login's n and nothing for Later give “abc/2/”. A reference without a value leaves
    // an empty text and a note on the step, but doesn't fail it.
    EXPECT_EQ(result.steps[2].exchange->sent->body, "abc/2/");
    EXPECT_EQ(result.steps[2].messages, (std::vector<std::string>{"Unresolved: ${Later#Response}"}));
    // The property didn't exist before the run; the transfer creates its target.
    EXPECT_EQ(readStepProperty(made, "#TestCase#", "token"), "abc") << "created on demand";
    EXPECT_EQ(result.log.size(), 4u);
}

TEST_F(CaseRunTest, failedStepAbortsOnlyWithAbortOnError) {
    model::TestStep failing = restStep("Fail", model::HttpMethod::Get, server.url("/status/500"));
    failing.assertions = {statusIs("200")};
    model::TestStep after = plainStep("After", StepType::Properties);
    testCase.steps = {failing, after};
    // Both rounds end as failed, since a later passing step doesn't make up for a failed one. The
    // flag only decides whether After still runs.
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort);
        testCase.abortOnError = abort;
        const TestCaseResult result = run();
        EXPECT_EQ(result.status, RunStatus::Failed);
        EXPECT_EQ(statuses(result)[1], abort ? "skipped" : "passed");
        EXPECT_EQ(result.log.back().message, abort ? "Test case aborted after a failed step" : "");
        // Two entries in both rounds, for different reasons: with the abort the second one is the
        // abort notice, without it the entry of After, whose message is empty.
        EXPECT_EQ(result.log.size(), abort ? 2u : 2u);
        EXPECT_TRUE(result.log[0].message.starts_with("Status: ")) << result.log[0].message;
    }
}

// Off would answer go:false and stop the jump, but it is disabled and leaves no response. Jump
// therefore checks First's go:true and continues at End. The step jumped over stays pending, which
// doesn't keep the case from passing.
TEST_F(CaseRunTest, disabledStepIsSkippedAndGotoLooksPastIt) {
    model::TestStep first = restStep("First", model::HttpMethod::Get, jsonUrl(R"({"go":true})"));
    model::TestStep disabled = restStep("Off", model::HttpMethod::Get, jsonUrl(R"({"go":false})"));
    disabled.disabled = true;
    model::TestStep jump = gotoStep("Jump", "$.go", "End");
    model::TestStep skippedOver = plainStep("Never", StepType::Properties);
    model::TestStep end = plainStep("End", StepType::Properties);
    testCase.steps = {first, disabled, jump, skippedOver, end};
    const TestCaseResult result = run();
    EXPECT_EQ(result.status, RunStatus::Passed);
    EXPECT_EQ(statuses(result), (std::vector<std::string>{"passed", "skipped", "passed", "pending", "passed"}));
    EXPECT_EQ(result.steps[1].messages, (std::vector<std::string>{"Step is disabled"}));
    EXPECT_EQ(result.steps[2].messages, (std::vector<std::string>{"“cond” matches → continue at “End”"}));
}

// Count raises n and picks the URL for Ask, so Ask's answer decides whether Again jumps back. The
// values of n are 1, 2 and 3; the first two rounds answer more:true and the third more:false,
// which ends the loop.
TEST_F(CaseRunTest, gotoLoopEndsWhenAScriptChangesTheAnswer) {
    project.properties = {{"moreUrl", jsonUrl(R"({"more":true})")}, {"doneUrl", jsonUrl(R"({"more":false})")}};
    model::TestStep count = plainStep("Count", StepType::Script);
    // The property is missing in the first round, so the fallback makes it 0. Number and String
    // are needed because properties hold text, and adding 1 to a text would append a digit.
    count.script =
        "var n = Number(testCase.getPropertyValue('n') || 0) + 1;\n"
        "testCase.setPropertyValue('n', String(n));\n"
        "testCase.setPropertyValue('next', n < 3 ? project.getPropertyValue('moreUrl') : "
        "project.getPropertyValue('doneUrl'));\n"
        "return n;\n";
    // The endpoint is expanded at each execution, so the same step reaches another URL once next
    // has changed.
    model::TestStep ask = restStep("Ask", model::HttpMethod::Get, "${#TestCase#next}");
    model::TestStep again = gotoStep("Again", "$.more", "Count");
    testCase.steps = {count, ask, again};
    RunContext made = context();
    const TestCaseResult result = run(made);
    EXPECT_EQ(result.status, RunStatus::Passed) << (result.log.empty() ? "" : result.log.back().message);
    // Three rounds of three steps: the log has an entry for each execution, while the list of
    // steps has one result for each step.
    EXPECT_EQ(result.log.size(), 9u);
    EXPECT_EQ(readStepProperty(made, "#TestCase#", "n"), "3");
    // What a script returns is kept as the result property of its step.
    EXPECT_EQ(readStepProperty(made, "Count", "result"), "3");
    EXPECT_EQ(result.log.back().message, "No condition matches → continue with the next step");
}

// An empty message marks a row whose wording isn't compared; there it is enough that the last step
// failed and says something. In the endless row Answer runs once and Jump then keeps jumping to
// itself, since the last response still says loop:true, until the limit of 1000 executions ends
// it.
TEST_F(CaseRunTest, badStepsFailWithAClearMessage) {
    struct Row {
        const char* name;
        std::vector<model::TestStep> steps;
        std::string message;  // the last log entry's
    };
    model::TestStep answer = restStep("Answer", model::HttpMethod::Get, jsonUrl(R"({"loop":true})"));
    model::TestStep soap = plainStep("Soap", StepType::Request);
    soap.interfaceId = "gone";
    soap.request = model::SoapRequest{};
    model::TestStep brokenPath = gotoStep("Broken", "$[", "Answer");
    model::TestStep badTransfer = plainStep("Move", StepType::Transfer);
    badTransfer.transfers = {model::Transfer{"t", false, {"Nowhere", "Response", ""}, {"Answer", "Response", ""}}};
    const std::vector<Row> rows = {
        {"missing operation", {soap},
         "The interface or operation of this step no longer exists in the project."},
        {"goto without response", {gotoStep("Jump", "$.x", "Jump")},
         "No response of a previous request step to check"},
        {"missing jump target", {answer, gotoStep("Jump", "$.loop", "Nowhere")}, "Jump target “Nowhere” doesn't exist"},
        {"endless goto", {answer, gotoStep("Jump", "$.loop", "Jump")},
         "Aborted: more than 1000 step executions (endless loop through gotos?)"},
        {"bad path", {answer, brokenPath}, ""},
        {"missing transfer source", {badTransfer}, "t: Source not found: Nowhere › Response"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testCase.steps = row.steps;
        const TestCaseResult result = run();
        EXPECT_EQ(result.status, RunStatus::Failed);
        ASSERT_FALSE(result.log.empty());
        const RunLogEntry& last = result.log.back();
        if (!row.message.empty()) {
            // With abortOnError the step's entry comes right before the abort entry.
            const bool aborted = last.message == "Test case aborted after a failed step";
            const RunLogEntry& entry = aborted ? result.log[result.log.size() - 2] : last;
            EXPECT_EQ(entry.message, row.message);
        } else {
            EXPECT_EQ(result.steps.back().status, RunStatus::Failed);
            EXPECT_FALSE(result.steps.back().messages.empty());
        }
    }
}

TEST_F(CaseRunTest, cancellingDuringADelayCancelsTheRest) {
    model::TestStep wait = plainStep("Wait", StepType::Delay);
    wait.delayMs = 20000;
    testCase.steps = {wait, plainStep("After", StepType::Properties)};
    RunContext made = context();
    // The timer fires on the event loop that the awaited run keeps turning. The lambda holds its
    // own copy of the signal pointer, so it doesn't depend on the context.
    QTimer::singleShot(150, [signal = made.signal] { signal->cancelled = true; });
    const TestCaseResult result = run(made);
    EXPECT_EQ(result.status, RunStatus::Cancelled);
    // The interrupted step and the one never started are both cancelled, which sets them apart
    // from skipped and pending steps.
    EXPECT_EQ(statuses(result), (std::vector<std::string>{"cancelled", "cancelled"}));
    // The message names the configured delay, not the time waited; the latter is in timeMs and
    // must be far below it.
    EXPECT_EQ(result.steps[0].messages, (std::vector<std::string>{"20000 ms gewartet"}));
    EXPECT_LT(result.steps[0].timeMs, 5000);
}

// The disabled case is a copy of the failing one and stands first, so had it run it would add a
// second result and a second start notice.
TEST_F(CaseRunTest, suiteLeavesOutDisabledCases) {
    model::TestCase failing;
    failing.id = "failing";
    failing.name = "Failing";
    model::TestStep step = restStep("Fail", model::HttpMethod::Get, server.url("/status/404"));
    step.assertions = {statusIs("200")};
    failing.steps = {step};
    model::TestCase off = failing;
    off.id = "off";
    off.disabled = true;
    project.testSuites[0].testCases = {off, failing};
    // The copy has to be taken before the next line: context() replaces the suite's cases by the
    // fixture's testCase, and both cases set up here would be lost.
    auto shared = projectCopy(project);
    RunDeps deps = context().deps;
    auto signal = std::make_shared<CancelSignal>();
    std::vector<std::string> started;
    // Each case gets a fresh context, but project, dependencies and signal are common to all, so
    // one signal can stop the whole suite.
    ContextMaker maker = [&](const std::string& caseId) {
        RunContext made;
        made.project = shared;
        made.suiteId = "suite";
        made.caseId = caseId;
        made.deps = deps;
        made.signal = signal;
        return made;
    };
    const auto result = await(runTestSuite(shared, "suite", maker, deps, signal,
                                            [&](const std::string& id, const auto&) { started.push_back(id); }));
    EXPECT_EQ(result->status, RunStatus::Failed);
    ASSERT_EQ(result->cases.size(), 1u);
    EXPECT_EQ(started, (std::vector<std::string>{"failing"}));

    // With the signal set beforehand no case is started. The suite then reports cancelled with an
    // empty list.
    signal->cancelled = true;
    const auto cancelled = await(runTestSuite(shared, "suite", maker, deps, signal));
    EXPECT_EQ(cancelled->status, RunStatus::Cancelled);
    EXPECT_TRUE(cancelled->cases.empty());
}

}  // namespace
}  // namespace quillmar::testing
