/*
 * Runs the command line's run command on a generated project and checks the exit code, the console
 * text and both report files. The fixture brings up a loopback server, then builds a project whose
 * request URLs carry the reply the server should give, and saves it in a temporary folder. The
 * server has to run first, because its address is written into the project. The small builders
 * above the fixture make the steps, assertions and cases, and the tests compare the reports with
 * the outcome each case was built to have.
 */
#include "model/ProjectFile.h"
#include "model/ProjectRecords.h"
#include "support/TestHttpServer.h"
#include "CliRun.h"

#include <gtest/gtest.h>
#include <libxml/xmlschemas.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace quillmar::cli {
namespace {

using model::StepType;

// Writes two lower-case digits per byte, high half first, so "{" (0x7b) becomes "7b". The loop
// variable is unsigned because a signed char of 0x80 or above would shift to a negative index into
// digits.
std::string hex(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The schema's complaints about the file; empty when it is valid.
std::string junitSchemaErrors(const QString& path) {
    // The smart pointers are declared in order of dependence, so destruction runs backwards and
    // the validator is freed before the schema it uses.
    const std::string schemaPath = std::string(QUILLMAR_TEST_DATA_DIR) + "/junit/junit.xsd";
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(schemaPath.c_str()), xmlSchemaFreeParserCtxt);
    std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()), xmlSchemaFree);
    // A schema that can't be loaded is reported as an error text, so a test comparing the result
    // with an empty string fails instead of passing unvalidated.
    if (!schema) return "the schema does not parse";
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    std::string errors;
    // libxml2 takes a plain C function here, so the lambda can't capture; the string travels
    // through the context pointer and must outlive the validation call. Messages of several errors
    // are joined in one string.
    xmlSchemaSetValidStructuredErrors(
        validator.get(),
        [](void* into, xmlErrorPtr error) { *static_cast<std::string*>(into) += error->message; },
        &errors);
    // Zero means valid, a positive value is a schema error and a negative one an internal failure.
    // When no message was collected, "invalid" stands in, so a failure can't look like a valid
    // file.
    const int result = xmlSchemaValidateFile(validator.get(), path.toStdString().c_str(), 0);
    return result == 0 ? std::string() : (errors.empty() ? "invalid" : errors);
}

model::Assertion assertion(model::AssertionType type, std::string name) {
    model::Assertion made;
    made.type = type;
    made.name = std::move(name);
    return made;
}

// Gives each step a fresh id; callers add the parts that belong to the step's type.
model::TestStep step(std::string name, StepType type) {
    model::TestStep made;
    made.id = model::newId();
    made.name = std::move(name);
    made.type = type;
    return made;
}

// Builds on step() and gives the embedded request the same id and name as the step. They are read
// back from made because the name parameter has already been moved from.
model::TestStep restStep(std::string name, model::HttpMethod method, std::string endpoint, std::string body = {}) {
    model::TestStep made = step(std::move(name), StepType::RestRequest);
    made.method = method;
    model::RestRequest request;
    request.id = made.id;
    request.name = made.name;
    request.endpoint = std::move(endpoint);
    request.body = std::move(body);
    request.mediaType = "text/plain";
    made.request = request;
    return made;
}

// Holds a single condition: when the expression matches the preceding reply, the run jumps to the
// step named by target, otherwise it goes on to the next step.
model::TestStep gotoStep(std::string name, std::string expression, std::string target) {
    model::TestStep made = step(std::move(name), StepType::Goto);
    made.conditions.push_back({"again", std::move(expression), std::move(target)});
    return made;
}

// A GET whose only assertion is on the status code. Pointed at /status/500 with codes "200" it
// gives a step that fails whenever it runs.
model::TestStep statusStep(std::string name, const std::string& url, std::string codes) {
    model::TestStep made = restStep(std::move(name), model::HttpMethod::Get, url);
    model::Assertion status = assertion(model::AssertionType::HttpStatus, "HTTP-Status");
    status.codes = std::move(codes);
    made.assertions = {status};
    return made;
}

// With abortOnError left at true, the first failed step ends the case and later steps are reported
// as skipped. Flow passes false so that its later steps still run.
model::TestCase testCase(std::string name, std::vector<model::TestStep> steps, bool abortOnError = true) {
    model::TestCase made;
    made.id = model::newId();
    made.name = std::move(name);
    made.abortOnError = abortOnError;
    made.steps = std::move(steps);
    return made;
}

// A project whose suites exercise every step kind against the loopback server.
class RunCommandTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can rely on
    // the server and the project file being there.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(directory.isValid());
        writeProject(shopProject(), QStringLiteral("shop.quillmar.yaml"));
    }

    // The reply is sent along in the query as hex, which spares the braces and quotes of the JSON
    // any URL escaping.
    std::string jsonUrl(std::string_view json) const {
        return server.url("/body?ct=application/json&hex=" + hex(json));
    }

    QString path(const QString& name) const { return directory.filePath(name); }

    // The file is flushed and closed when out goes out of scope, so it is complete before the
    // command line reads it. The return type must stay void for ASSERT_TRUE to compile.
    void writeProject(const model::Project& project, const QString& name) {
        QFile out(path(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(model::writeProject(project)));
    }

    // Builds three suites in a fixed order: Shop, Bad and Empty. The tests address suites, cases,
    // steps and log entries by position, so a change in order here must be followed in the
    // expectations.
    model::Project shopProject() const {
        model::Project project = model::newProject("Shop");
        // The project's own base points to a host that can't be resolved, and the Loopback
        // environment replaces it with the server. The Use step therefore only succeeds when the
        // environment's value wins.
        project.properties = {{"base", "http://wrong.invalid"}};
        project.environments.push_back({model::newId(), "Loopback", {{"base", server.url("")}}});

        const std::string envelope =
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
            "<hello>Hallo Welt</hello></soapenv:Body></soapenv:Envelope>";
        model::Interface iface;
        iface.id = model::newId();
        iface.name = "GreeterBinding";
        model::Operation operation;
        operation.id = model::newId();
        operation.name = "Greet";
        operation.soapAction = "urn:greet";
        // The operation and the interface are stored as copies, so their ids must be set before
        // this point; the SOAP step below refers to them by those ids.
        iface.operations = {operation};
        project.interfaces = {iface};
        model::TestStep soap = step("Greet", StepType::Request);
        soap.interfaceId = iface.id;
        soap.operationId = operation.id;
        model::SoapRequest request;
        request.id = soap.id;
        request.endpoint = server.url("/body?ct=text/xml&hex=" + hex(envelope));
        request.body = "<x/>";
        soap.request = request;
        // The envelope above contains "Hallo Welt", so this assertion holds, as do the two SOAP
        // ones: three assertions in all, which the log check in the first test counts.
        model::Assertion hello = assertion(model::AssertionType::Contains, "Hallo");
        hello.token = "Hallo";
        soap.assertions = {assertion(model::AssertionType::SoapResponse, "SOAP-Response"),
                           assertion(model::AssertionType::NotSoapFault, "Not SOAP Fault"), hello};

        model::TestStep login = restStep("Login", model::HttpMethod::Get, jsonUrl(R"({"token":"abc"})"));
        model::Assertion token = assertion(model::AssertionType::JsonPath, "Token");
        token.path = "$.token";
        token.expected = "abc";
        // Copies the passing assertion and changes just the name and the expected value. The reply
        // holds "abc", so Token passes, Wrong token fails, and Login fails as a whole.
        model::Assertion wrongToken = token;
        wrongToken.name = "Wrong token";
        wrongToken.expected = "xyz";
        login.assertions = {token, wrongToken};
        // Takes $.token from Login's reply and stores it as the test case property token. Use then
        // sends "t=${#TestCase#token}", which becomes "t=abc", so its assertion proves that the
        // value arrived.
        model::TestStep move = step("Move", StepType::Transfer);
        model::Transfer transfer;
        transfer.name = "token";
        transfer.source = {"Login", "Response", "$.token"};
        transfer.target = {"#TestCase#", "token", ""};
        move.transfers = {transfer};
        model::TestStep use = restStep("Use", model::HttpMethod::Post, "${#Project#base}/echo", "t=${#TestCase#token}");
        model::Assertion sent = assertion(model::AssertionType::Contains, "Sent token");
        sent.token = "t=abc";
        use.assertions = {sent};
        // Would fail if it ran, so a "skipped" status in the report shows that the disabled flag
        // was respected.
        model::TestStep off = statusStep("Off", server.url("/status/500"), "200");
        off.disabled = true;
        model::TestStep boom = step("Boom", StepType::Script);
        boom.script = "assert(false, 'kaputt');";

        // Drives the loop with a counter kept in a test case property. Properties hold text, hence
        // Number() before adding: "1" + 1 would give "11". The first run finds no n and stores 1,
        // the second stores 2, and both select the reply {"more":true}; the third stores 3 and
        // selects {"more":false}, which ends the loop.
        model::TestStep count = step("Count", StepType::Script);
        count.script =
            "var n = Number(testCase.getPropertyValue('n') || 0) + 1;\n"
            "testCase.setPropertyValue('n', String(n));\n"
            "testCase.setPropertyValue('next', n < 3 ? project.getPropertyValue('more') : "
            "project.getPropertyValue('done'));\n";
        project.properties.push_back({"more", jsonUrl(R"({"more":true})")});
        project.properties.push_back({"done", jsonUrl(R"({"more":false})")});

        model::TestSuite shop;
        shop.id = model::newId();
        shop.name = "Shop";
        // Contains a failing step, so it would change the totals if a full run included it. The
        // second test names it explicitly and expects that failure.
        model::TestCase disabled = testCase("Disabled", {statusStep("Fail", server.url("/status/500"), "200")});
        disabled.disabled = true;
        // Flow covers the step kinds and goes on after failures, Loop is the one case that passes,
        // and Abort checks that After is skipped once Fail has failed.
        shop.testCases = {
            testCase("Flow", {login, move, use, soap, off, boom}, false),
            testCase("Loop", {count, restStep("Ask", model::HttpMethod::Get, "${#TestCase#next}"),
                              gotoStep("Again", "$.more", "Count")}),
            testCase("Abort", {statusStep("Fail", server.url("/status/500"), "200"), step("After", StepType::Properties)}),
            disabled,
        };

        model::TestStep missingSource = step("Move", StepType::Transfer);
        missingSource.transfers = {model::Transfer{"ghost", false, {"Nowhere", "Response", ""}, {"#TestCase#", "x", ""}}};
        // Starts from the working SOAP step and breaks just the operation id. The interface is
        // still found, so the failure comes from the operation lookup.
        model::TestStep lostOperation = soap;
        lostOperation.operationId = "gone";
        model::TestSuite bad;
        bad.id = model::newId();
        bad.name = "Bad";
        // None of these cases can pass. In Endless, Jump targets itself and the last reply stays
        // {"loop":true}, so its condition matches again on each run until the step limit ends the
        // case.
        bad.testCases = {
            testCase("Missing step", {missingSource}),
            testCase("Endless", {restStep("Answer", model::HttpMethod::Get, jsonUrl(R"({"loop":true})")),
                                 gotoStep("Jump", "$.loop", "Jump")}),
            testCase("Lost operation", {lostOperation}),
        };
        model::TestSuite empty;
        empty.id = model::newId();
        empty.name = "Empty";
        empty.testCases = {disabled};
        // The case was copied from the Shop suite together with its id; a new one keeps the two
        // cases distinct within the project.
        empty.testCases[0].id = model::newId();
        project.testSuites = {shop, bad, empty};
        return project;
    }

    // GoogleTest creates a new fixture object for each test, so neither the server nor the folder
    // is shared between tests. The folder is deleted with the fixture.
    test::TestHttpServer server;
    QTemporaryDir directory;
};

TEST_F(RunCommandTest, runsEverySuiteAndWritesJUnitAndJson) {
    const QString junit = path(QStringLiteral("report.xml"));
    const QString json = path(QStringLiteral("report.json"));
    const CliRun run = runCli({QStringLiteral("run"), path(QStringLiteral("shop.quillmar.yaml")), QStringLiteral("--env"),
                            QStringLiteral("Loopback"), QStringLiteral("--junit"), junit, QStringLiteral("--json"), json,
                            QStringLiteral("--lang"), QStringLiteral("en")});
    // Exit code 1 means that the run took place and at least one case failed; the second test
    // expects 2 for input that can't be run.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Shop › Flow"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FAILED"), std::string::npos);
    EXPECT_NE(run.out.find("Wrong token: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Boom: kaputt"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Off: Step is disabled"), std::string::npos) << run.out;
    // Three cases from Shop and three from Bad make six. Loop alone passes; the disabled cases
    // count neither as passed nor as failed.
    EXPECT_NE(run.out.find("6 test cases, 1 passed, 5 failed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Disabled"), std::string::npos) << "disabled cases are left out";

    EXPECT_EQ(junitSchemaErrors(junit), "");
    const std::string xml = readFile(junit);
    // The text stops at the opening quote of time, because the duration differs from run to run.
    EXPECT_NE(xml.find("<testcase classname=\"Shop\" name=\"Loop\" time=\""), std::string::npos) << xml;
    // The id is the suite's position counted from zero, so Bad, the second suite, has 1. Empty is
    // still written below, with zero tests.
    EXPECT_NE(xml.find("<testsuite name=\"Bad\" id=\"1\" tests=\"3\" failures=\"3\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testsuite name=\"Empty\" id=\"2\" tests=\"0\" failures=\"0\""), std::string::npos) << xml;

    const auto report = nlohmann::json::parse(readFile(json));
    EXPECT_EQ(report["cases"], 6);
    EXPECT_EQ(report["failed"], 5);
    // suite and testCase are positions in the JSON report, and lastLog is the message of the
    // case's final log entry.
    struct Expected {
        int suite;
        int testCase;
        const char* name;
        std::vector<std::string> steps;  // statuses
        std::string lastLog;
    };
    // Steps have one status each, however often they ran: Loop goes round three times but lists
    // three entries, not nine. Endless shows that a case can fail although each of its steps
    // passed, because the limit ends it.
    const std::vector<Expected> expected = {
        {0, 0, "Flow", {"failed", "passed", "passed", "passed", "skipped", "failed"}, "kaputt"},
        {0, 1, "Loop", {"passed", "passed", "passed"}, "No condition matches → continue with the next step"},
        {0, 2, "Abort", {"failed", "skipped"}, "Test case aborted after a failed step"},
        {1, 0, "Missing step", {"failed"}, "Test case aborted after a failed step"},
        {1, 1, "Endless", {"passed", "passed"}, "Aborted: more than 1000 step executions (endless loop through gotos?)"},
        {1, 2, "Lost operation", {"failed"}, "Test case aborted after a failed step"},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.name);
        const auto& result = report["suites"][want.suite]["cases"][want.testCase];
        EXPECT_EQ(result["name"], want.name);
        std::vector<std::string> statuses;
        for (const auto& stepResult : result["steps"]) statuses.push_back(stepResult["status"]);
        EXPECT_EQ(statuses, want.steps);
        EXPECT_EQ(result["log"].back()["message"], want.lastLog);
    }
    const auto& flow = report["suites"][0]["cases"][0];
    EXPECT_EQ(flow["steps"][2]["exchange"]["sent"]["body"], "t=abc") << "the transfer reached the later request";
    // Greet is the only step of Flow with three assertions, so this entry must be its own.
    EXPECT_EQ(flow["log"][3]["message"], "3 of 3 assertions passed");
    EXPECT_EQ(report["suites"][1]["cases"][0]["log"][0]["message"], "ghost: Source not found: Nowhere › Response");
    EXPECT_EQ(report["suites"][1]["cases"][2]["log"][0]["message"],
              "The interface or operation of this step no longer exists in the project.");
    // The abort message is the last entry, which leaves 1000 before it, in line with the limit of
    // 1000 step executions.
    EXPECT_EQ(report["suites"][1]["cases"][1]["log"].size(), 1001u);
}

// Covers the selection options and the exit codes: 0 when all chosen cases pass, 1 when one fails,
// 2 when the request itself can't be carried out.
TEST_F(RunCommandTest, selectsSuitesAndCasesAndRefusesWrongInput) {
    const QString file = path(QStringLiteral("shop.quillmar.yaml"));
    const CliRun loop = runCli({QStringLiteral("run"), file, QStringLiteral("--case"), QStringLiteral("Shop/Loop"),
                             QStringLiteral("--case"), QStringLiteral("Shop/Disabled"), QStringLiteral("--env"),
                             QStringLiteral("Loopback")});
    EXPECT_EQ(loop.exitCode, 1) << "the disabled case named on its own runs (and fails)\n" << loop.out;
    EXPECT_NE(loop.out.find("2 test cases, 1 passed, 1 failed"), std::string::npos) << loop.out;

    // Works without --env because Loop takes its URLs from the more and done properties, which
    // already hold the server's address, and doesn't use base.
    const CliRun passing = runCli({QStringLiteral("run"), file, QStringLiteral("--case"), QStringLiteral("Shop/Loop")});
    EXPECT_EQ(passing.exitCode, 0) << passing.out << passing.err;

    struct Bad {
        const char* name;
        QStringList args;
        const char* message;
    };
    writeProject(shopProject(), QStringLiteral("second.quillmar.yaml"));
    // The bracket opened after steps is never closed, so the YAML parser has to give up. Closing
    // the file flushes the text before the command line opens it.
    QFile broken(path(QStringLiteral("broken.quillmar.yaml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("# Quillmar-Projekt\nquillmar: 1\nproject:\n  testSuites:\n    - steps: [\n");
    broken.close();
    // The args are appended to "run" and the project file. In the last row --junit comes without
    // its value, and the message only has to mention the option, not match a whole sentence.
    const std::vector<Bad> rows = {
        {"unknown suite", {QStringLiteral("--suite"), QStringLiteral("Nope")}, "no test suite named 'Nope'"},
        {"unknown case", {QStringLiteral("--case"), QStringLiteral("Shop/Nope")}, "no test case 'Shop/Nope'"},
        {"unknown environment", {QStringLiteral("--env"), QStringLiteral("Mars")}, "no environment named 'Mars'"},
        {"nothing to run", {QStringLiteral("--suite"), QStringLiteral("Empty"), QStringLiteral("--fail-if-no-tests")},
         "no test case to run"},
        {"bad option", {QStringLiteral("--junit")}, "--junit"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList args{QStringLiteral("run"), file};
        args += row.args;
        const CliRun result = runCli(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    // Only the exit code and the presence of some message are checked, which leaves the parser's
    // wording free to change.
    const CliRun unreadable = runCli({QStringLiteral("run"), path(QStringLiteral("broken.quillmar.yaml"))});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_FALSE(unreadable.err.empty());
    const CliRun missing = runCli({QStringLiteral("run"), path(QStringLiteral("missing.quillmar.yaml"))});
    EXPECT_EQ(missing.exitCode, 2);
}

}  // namespace
}  // namespace quillmar::cli
