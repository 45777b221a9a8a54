/*
 * Checks how a single assertion is judged against a recorded exchange, without any network. The
 * fixture builds an exchange and an assertion in memory, passes both to evaluateAssertion and
 * compares status and message. The tests go from the defaults of new assertions and the steps
 * common to all kinds to the rules of the single kinds, mostly as tables whose rows are named in
 * the trace. The last test checks the two text helpers directly, comparison and display.
 */
#include "testing/Assertions.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

using model::AssertionType;

class AssertionsTest : public ::testing::Test {
protected:
    // The expected messages are English, and one test here switches the language, so it is set
    // anew before each test.
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }

    // Makes an exchange that has a response but neither an error nor a parsed fault. Tests that
    // need a fault set it on the result themselves, as it isn't derived from the body here.
    static model::Exchange answer(std::string body, std::uint16_t status = 200, std::uint64_t timeMs = 10) {
        model::Exchange exchange;
        host::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        response.timeMs = timeMs;
        exchange.response = std::move(response);
        return exchange;
    }
    // Starts from the kind's defaults, so a test sets only the fields it is about. The fixed name
    // replaces the default one, which depends on the current language.
    static model::Assertion make(AssertionType type) {
        model::Assertion assertion = newAssertion(type);
        assertion.name = "check";
        return assertion;
    }
    // The schema errors have three states: nullopt means that no check was possible, an empty list
    // that the check found nothing, and a filled list holds the violations.
    static AssertionResult check(const model::Assertion& assertion, const model::Exchange& exchange,
                                 std::optional<std::vector<std::string>> schemaErrors = std::nullopt) {
        return evaluateAssertion(assertion, exchange, schemaErrors);
    }
};

// A SOAP 1.1 envelope without a fault; SOAP 1.2 differs in the envelope's namespace.
constexpr const char* kSoap11 =
    R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><r>OK</r></s:Body></s:Envelope>)";

TEST_F(AssertionsTest, newAssertionsCarryTheirKindsDefaults) {
    EXPECT_EQ(newAssertion(AssertionType::HttpStatus).codes, "200");
    EXPECT_EQ(newAssertion(AssertionType::HttpStatus).name, "Valid HTTP Status");
    EXPECT_EQ(newAssertion(AssertionType::InvalidHttpStatus).codes, "500");
    EXPECT_EQ(newAssertion(AssertionType::Sla).maxMs, 1000);
    EXPECT_EQ(newAssertion(AssertionType::JsonPath).path, "$.");
    EXPECT_EQ(newAssertion(AssertionType::JsonPathExists).expected, "true");
    EXPECT_EQ(newAssertion(AssertionType::JsonPathCount).expected, "1");
    EXPECT_EQ(assertionKindsInListOrder().size(), 14u);
    // The default name is taken from the catalogue at the time of the call, so the same kind gets
    // another name after the switch.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    EXPECT_EQ(newAssertion(AssertionType::SoapResponse).name, "SOAP-Response");
}

// Pins the order of the steps that come before a kind's own check. Each assertion meets an
// exchange without a response, so the message shows which step answered first: disabled wins over
// the failed send, and so does an unsupported kind. Only then is the missing response reported,
// with the send error if there is one.
TEST_F(AssertionsTest, commonStepsComeFirst) {
    model::Assertion disabled = make(AssertionType::HttpStatus);
    disabled.disabled = true;
    model::Exchange failedSend;
    failedSend.error = "connection refused";
    EXPECT_EQ(check(disabled, failedSend), (AssertionResult{"check", AssertionType::HttpStatus, CheckStatus::Skipped, "disabled"}));

    model::Assertion unsupported = make(AssertionType::Unsupported);
    unsupported.soapUiType = "GroovyScriptAssertion";
    EXPECT_EQ(check(unsupported, failedSend).message, "SoapUI assertion “GroovyScriptAssertion” isn't supported yet");
    EXPECT_EQ(check(make(AssertionType::HttpStatus), failedSend).message, "No response: connection refused");
    EXPECT_EQ(check(make(AssertionType::HttpStatus), model::Exchange{}).message, "No response");
    EXPECT_EQ(check(make(AssertionType::HttpStatus), model::Exchange{}).status, CheckStatus::Failed);
}

struct Expect {
    CheckStatus status;
    std::string message;
};

// The message is printed along with a wrong status, since it usually tells why the assertion was
// judged that way.
void expectResult(const AssertionResult& result, const Expect& expected) {
    EXPECT_EQ(result.status, expected.status) << result.message;
    EXPECT_EQ(result.message, expected.message);
}

// What makes a response valid SOAP is the root element's name together with one of the two SOAP
// namespaces. The prefix is free and an envelope without a body is enough, but an Envelope in no
// namespace or in urn:x fails, as do JSON and an empty text.
TEST_F(AssertionsTest, soapKinds) {
    expectResult(check(make(AssertionType::SoapResponse), answer(kSoap11)), {CheckStatus::Passed, "Valid SOAP response"});
    expectResult(check(make(AssertionType::SoapResponse),
                       answer(R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"/>)")),
                 {CheckStatus::Passed, "Valid SOAP response"});
    for (const char* body : {"<Envelope/>", "{}", "<s:Envelope xmlns:s=\"urn:x\"/>", ""})
        expectResult(check(make(AssertionType::SoapResponse), answer(body)),
                     {CheckStatus::Failed, "The response isn't a valid SOAP response"});

    // The body stays the fault-free envelope while the exchange carries a fault. Both fault kinds
    // still see one, so they go by the exchange's fault field and not by the text.
    model::Exchange fault = answer(kSoap11, 500);
    fault.fault = model::SoapFault{"soap:Receiver", "Server was unable to process", std::nullopt};
    expectResult(check(make(AssertionType::SoapFault), fault), {CheckStatus::Passed, "SOAP-Fault: Server was unable to process"});
    expectResult(check(make(AssertionType::NotSoapFault), fault),
                 {CheckStatus::Failed, "SOAP-Fault soap:Receiver: Server was unable to process"});
    // Without a message the fault's code is shown in its place, so the result never ends in an
    // empty description.
    fault.fault->message.clear();
    expectResult(check(make(AssertionType::SoapFault), fault), {CheckStatus::Passed, "SOAP-Fault: soap:Receiver"});
    expectResult(check(make(AssertionType::SoapFault), answer(kSoap11)),
                 {CheckStatus::Failed, "A SOAP fault was expected, the response contains none"});
    expectResult(check(make(AssertionType::NotSoapFault), answer(kSoap11)), {CheckStatus::Passed, "Not SOAP Fault"});

    // Without a WSDL the assertion is skipped and not failed, as nothing was compared. Several
    // violations end up in one message, a line for each.
    const auto schema = make(AssertionType::SchemaCompliance);
    expectResult(check(schema, answer(kSoap11)), {CheckStatus::Skipped, "No WSDL stored, schema check not possible"});
    expectResult(check(schema, answer(kSoap11), std::vector<std::string>{}), {CheckStatus::Passed, "Matches the schema"});
    expectResult(check(schema, answer(kSoap11), std::vector<std::string>{"line 1: a", "line 2: b"}),
                 {CheckStatus::Failed, "line 1: a\nline 2: b"});
}

// A plain token may stand anywhere in the body, so ERR is found in ERROR and an empty token in any
// text. A pattern must cover the whole body: OK fails on “all OK” and even on OK with a final line
// feed. The inline flags loosen this: (?s) lets the dot cross line ends, and with (?m) a single
// matching line is enough.
TEST_F(AssertionsTest, containsByTextAndByPattern) {
    struct Case {
        const char* name;
        AssertionType type;
        const char* token;
        bool ignoreCase;
        bool regex;
        const char* body;
        Expect expected;
    };
    const Case cases[] = {
        {"substring", AssertionType::Contains, "OK", false, false, "all OK here", {CheckStatus::Passed, "“OK” found"}},
        {"case matters", AssertionType::Contains, "ok", false, false, "OK", {CheckStatus::Failed, "“ok” not found"}},
        {"ignore case", AssertionType::Contains, "ÄRGER", true, false, "kein ärger", {CheckStatus::Passed, "“ÄRGER” found"}},
        {"empty token", AssertionType::Contains, "", false, false, "x", {CheckStatus::Passed, "“” found"}},
        {"pattern must match all", AssertionType::Contains, "OK", false, true, "all OK", {CheckStatus::Failed, "Pattern OK not found"}},
        {"dot-all group", AssertionType::Contains, "(?s).*OK.*", false, true, "a\nOK\nb", {CheckStatus::Passed, "Pattern (?s).*OK.* found"}},
        {"no dot-all", AssertionType::Contains, ".*OK.*", false, true, "a\nOK\nb", {CheckStatus::Failed, "Pattern .*OK.* not found"}},
        {"inline ignore case", AssertionType::Contains, "(?i)ok", false, true, "OK", {CheckStatus::Passed, "Pattern (?i)ok found"}},
        {"final line feed", AssertionType::Contains, "OK", false, true, "OK\n", {CheckStatus::Failed, "Pattern OK not found"}},
        {"multi-line", AssertionType::Contains, "(?m)OK", false, true, "a\nOK\nb", {CheckStatus::Passed, "Pattern (?m)OK found"}},
        {"unwanted", AssertionType::NotContains, "ERR", false, false, "ERROR", {CheckStatus::Failed, "“ERR” found but should be missing"}},
        {"absent", AssertionType::NotContains, "ERR", false, false, "fine", {CheckStatus::Passed, "“ERR” not contained"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Assertion assertion = make(c.type);
        assertion.token = c.token;
        assertion.ignoreCase = c.ignoreCase;
        assertion.useRegex = c.regex;
        expectResult(check(assertion, answer(c.body)), c.expected);
    }
    // A pattern that can't be compiled fails the assertion instead of ending the run. Only the
    // start of the message is compared, because the rest is the detail of the pattern error.
    model::Assertion broken = make(AssertionType::Contains);
    broken.token = "(";
    broken.useRegex = true;
    const auto result = check(broken, answer("x"));
    EXPECT_EQ(result.status, CheckStatus::Failed);
    EXPECT_TRUE(result.message.starts_with("Invalid regular expression: ")) << result.message;
    // A run of a's can be split into “a” and “aa” in a number of ways that grows exponentially, 8
    // for five of them. As no b follows, a backtracking matcher would try them all on 5000
    // characters. The evaluation has to give up and report that, not hang.
    broken.token = "(a|aa)*b";
    const auto runaway = check(broken, answer(std::string(5000, 'a')));
    EXPECT_EQ(runaway.status, CheckStatus::Failed);
    EXPECT_EQ(runaway.message, "The regular expression takes too long on this text");
}

// The elements are in the namespace urn:r, so //n without a prefix matches nothing; the
// expressions declare a prefix or compare local-name(). Several matches are joined with line
// feeds, so //r:n yields 42, 7 and 1 on three lines. The expected text may use other line ends. A
// blank expected value accepts an expression that matches nothing.
TEST_F(AssertionsTest, xpathComparesTheValueAsText) {
    const std::string body = R"(<r xmlns="urn:r"><n>42</n><n>7</n><n>1</n></r>)";
    struct Case {
        const char* name;
        const char* path;
        const char* expected;
        bool wildcards;
        Expect result;
    };
    const Case cases[] = {
        {"wildcard", "declare namespace r='urn:r'; //r:n[1]", "4*", true, {CheckStatus::Passed, "Value „42“ as expected"}},
        {"no wildcard", "declare namespace r='urn:r'; //r:n[1]", "4*", false, {CheckStatus::Failed, "Expected „4*“, got „42“"}},
        {"count", "count(//*[local-name()='n'])", "3", false, {CheckStatus::Passed, "Value „3“ as expected"}},
        {"no match", "//n", "x", false, {CheckStatus::Failed, "No match for the XPath //n"}},
        {"no match expected", "//n", "  ", false, {CheckStatus::Passed, "Value (leer) as expected"}},
        {"line ends", "declare namespace r='urn:r'; //r:n", "42\r\n7\r1", false, {CheckStatus::Passed, "Value „42\n7\n1“ as expected"}},
        {"bad expression", "//[", "", false, {CheckStatus::Failed, "XPath „//[“: Invalid expression"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Assertion assertion = make(AssertionType::Xpath);
        assertion.path = c.path;
        assertion.expected = c.expected;
        assertion.allowWildcards = c.wildcards;
        expectResult(check(assertion, answer(body)), c.result);
    }
    // The kind of body is tested first, so a valid expression on JSON gives this message and not a
    // missing match.
    model::Assertion onJson = make(AssertionType::Xpath);
    onJson.path = "//a";
    expectResult(check(onJson, answer("{}")), {CheckStatus::Failed, "The response isn't XML"});
}

TEST_F(AssertionsTest, statusCodesAndTime) {
    model::Assertion valid = make(AssertionType::HttpStatus);
    // Semicolons, commas and spaces all separate codes, and the message lists them again in one
    // uniform form.
    valid.codes = "200; 201 ,204";
    for (const std::uint16_t status : {200, 201, 204})
        expectResult(check(valid, answer("", status)), {CheckStatus::Passed, "Status " + std::to_string(status)});
    expectResult(check(valid, answer("", 404)), {CheckStatus::Failed, "Status 404, expected 200, 201, 204"});
    // Codes are compared literally; there is no shorthand for a class of codes, so 200 doesn't
    // satisfy 2xx.
    valid.codes = "2xx";
    expectResult(check(valid, answer("", 200)), {CheckStatus::Failed, "Status 200, expected 2xx"});
    // Nothing but separators gives an empty list. No status is in it, so the valid kind fails for
    // every response, while the invalid kind below passes for the same reason.
    valid.codes = " ,; ";
    expectResult(check(valid, answer("", 200)), {CheckStatus::Failed, "Status 200, expected "});

    model::Assertion invalid = make(AssertionType::InvalidHttpStatus);
    expectResult(check(invalid, answer("", 500)), {CheckStatus::Failed, "Status 500 is marked as invalid"});
    expectResult(check(invalid, answer("", 200)), {CheckStatus::Passed, "Status 200"});
    invalid.codes = "";
    expectResult(check(invalid, answer("", 500)), {CheckStatus::Passed, "Status 500"});

    // The default limit of 1000 ms is inclusive: 1000 passes, 1001 is the first value to fail.
    model::Assertion sla = make(AssertionType::Sla);
    expectResult(check(sla, answer("", 200, 1000)), {CheckStatus::Passed, "1000 ms (max. 1000 ms)"});
    expectResult(check(sla, answer("", 200, 1001)), {CheckStatus::Failed, "1001 ms, 1000 ms allowed"});
}

// Covers the three JSONPath kinds on one body. Counting treats a single matched array as its
// elements, so $.items gives 3 just as $.items[*] does. The existence kind wants absence only for
// “false”, trimmed and in any case; “no” and an empty text both ask for presence.
TEST_F(AssertionsTest, jsonPathKinds) {
    const std::string body = R"({"items":[{"id":1},{"id":2},{"id":3}],"empty":[],"o":{"b":2,"a":[1, "x"]},"s":"t"})";
    struct Case {
        const char* name;
        AssertionType type;
        const char* path;
        const char* expected;
        Expect result;
    };
    // In the value rows, objects and lists are compared as compact JSON in their original key
    // order, b before a, while a string is compared without quotes. A wildcard over an empty list
    // yields [], but a plain path without a match fails even if the expected text is empty, unlike
    // XPath.
    const Case cases[] = {
        {"count of a list", AssertionType::JsonPathCount, "$.items", "3", {CheckStatus::Passed, "3 matches"}},
        {"count of matches", AssertionType::JsonPathCount, "$..id", " 3 ", {CheckStatus::Passed, "3 matches"}},
        {"count wrong", AssertionType::JsonPathCount, "$.items[*]", "2", {CheckStatus::Failed, "3 matches, expected 2"}},
        {"count of nothing", AssertionType::JsonPathCount, "$.none", "0", {CheckStatus::Passed, "0 matches"}},
        {"exists", AssertionType::JsonPathExists, "$.s", "no", {CheckStatus::Passed, "$.s exists"}},
        {"missing as wanted", AssertionType::JsonPathExists, "$.x", " FALSE ", {CheckStatus::Passed, "$.x is missing as expected"}},
        {"exists unwanted", AssertionType::JsonPathExists, "$.s", "false", {CheckStatus::Failed, "$.s exists but should be missing"}},
        {"missing", AssertionType::JsonPathExists, "$.x", "", {CheckStatus::Failed, "$.x not found"}},
        {"object as compact JSON", AssertionType::JsonPath, "$.o", R"({"b":2,"a":[1,"x"]})", {CheckStatus::Passed, R"(Value „{"b":2,"a":[1,"x"]}“ as expected)"}},
        {"text", AssertionType::JsonPath, "$.s", "t", {CheckStatus::Passed, "Value „t“ as expected"}},
        {"wildcard over empty list", AssertionType::JsonPath, "$.empty[*]", "[]", {CheckStatus::Passed, "Value „[]“ as expected"}},
        {"list of values", AssertionType::JsonPath, "$..id", "[1,2,3]", {CheckStatus::Passed, "Value „[1,2,3]“ as expected"}},
        {"no match", AssertionType::JsonPath, "$.none", "", {CheckStatus::Failed, "No match for $.none"}},
        {"mismatch", AssertionType::JsonPath, "$.items[0].id", "2", {CheckStatus::Failed, "Expected „2“, got „1“"}},
        {"path error", AssertionType::JsonPath, "items", "", {CheckStatus::Failed, "JSONPath must start with $: items"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Assertion assertion = make(c.type);
        assertion.path = c.path;
        assertion.expected = c.expected;
        expectResult(check(assertion, answer(body)), c.result);
    }
    expectResult(check(make(AssertionType::JsonPath), answer("<a/>")), {CheckStatus::Failed, "The response isn't JSON"});
}

// Both texts are trimmed and their line ends unified before the comparison. With wildcards a star
// stands for any text, also none or several lines, yet the pattern must cover the whole value. The
// pieces between stars can't overlap: a*a*a needs three a's and aXa has two.
TEST_F(AssertionsTest, comparesAndShowsTexts) {
    EXPECT_TRUE(textMatches(" a\r\nb\r", "a\nb", false));
    EXPECT_TRUE(textMatches("abc", "a*c", true));
    EXPECT_TRUE(textMatches("ac", "a*c", true));
    EXPECT_TRUE(textMatches("a\nb\nc", "a*c", true));
    EXPECT_FALSE(textMatches("abcd", "a*c", true));
    EXPECT_TRUE(textMatches("xaybzc", "*a*b*c", true));
    EXPECT_FALSE(textMatches("aXa", "a*a*a", true));
    EXPECT_FALSE(textMatches("abc", "a*c", false));
    EXPECT_TRUE(textMatches("a*c", "a*c", false));
    EXPECT_EQ(showValue(""), "(leer)");
    EXPECT_EQ(showValue(std::string(120, 'x')), "„" + std::string(120, 'x') + "“");
    // Up to 120 characters are shown in full. From 121 on, the first 117 are kept and followed by
    // an ellipsis.
    EXPECT_EQ(showValue(std::string(121, 'x')), "„" + std::string(117, 'x') + "…“");
    // An ä takes two bytes in UTF-8, so 121 of them are 242 bytes. Keeping 117 whole letters shows
    // that the limit counts characters and never cuts one in half.
    std::string umlauts;
    for (int i = 0; i < 121; ++i) umlauts += "ä";
    std::string cut;
    for (int i = 0; i < 117; ++i) cut += "ä";
    EXPECT_EQ(showValue(umlauts), "„" + cut + "…“");
}

}  // namespace
}  // namespace quillmar::testing
