/*
 * Checks how an incoming request finds its mock operation and how that operation then chooses and
 * builds a response. The tests follow the path of a request: the mock's path is cut off, an
 * operation is matched by SOAP action, body element or REST template, and a dispatch style picks
 * the response, whose placeholders are expanded last. Requests that match nothing get a text
 * answer or a SOAP fault. The matching tests call plain functions on values built here; the
 * dispatch tests share a fixture that keeps sequence positions and a random generator between
 * calls.
 */
#include "mock/MockDispatch.h"

#include "model/Messages.h"
#include "support/Await.h"

#include <gtest/gtest.h>

namespace quillmar::mock {
namespace {

using model::MockKind;
using model::MockOperation;
using model::MockResponseDef;
using model::MockService;

class MockDispatchTest : public ::testing::Test {
protected:
    // Dispatch reasons and no-match texts are compared literally in English, and the catalogue is
    // one instance shared by all tests in the process.
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }
};

// The id is derived from the name but differs from it, so a lookup that mixes up the two would
// show in a test.
MockResponseDef response(const std::string& name, std::string body = {}) {
    MockResponseDef r;
    r.id = name + "-id";
    r.name = name;
    r.body = std::move(body);
    return r;
}

// Action and element are optional, because matching treats an operation that has neither by its
// name.
MockOperation soapOperation(const std::string& name, const std::string& action = {}, const std::string& element = {}) {
    MockOperation operation;
    operation.id = name + "-id";
    operation.name = name;
    operation.kind = MockKind::Soap;
    operation.soapAction = action;
    operation.requestElement = element;
    return operation;
}

// An empty method stands for any HTTP method.
MockOperation restOperation(const std::string& name, std::optional<model::HttpMethod> method, const std::string& path) {
    MockOperation operation;
    operation.id = name + "-id";
    operation.name = name;
    operation.kind = MockKind::Rest;
    operation.method = method;
    operation.path = path;
    return operation;
}

// Puts a line break before the body element and gives it a prefix, so matching has to skip white
// space and compare the name without "m:". The default namespace is that of SOAP 1.1.
std::string envelope(const std::string& element, const char* ns = "http://schemas.xmlsoap.org/soap/envelope/") {
    return std::string("<s:Envelope xmlns:s=\"") + ns + "\"><s:Header/><s:Body>\n  <m:" + element +
           " xmlns:m=\"urn:m\"/></s:Body></s:Envelope>";
}

TEST_F(MockDispatchTest, relativePathsBelowTheMockPath) {
    struct Case {
        const char* mockPath;
        const char* requestPath;
        std::optional<std::string> relative;
    };
    // The mock's path counts only up to a segment border, so "/mockery" is not below "/mock". A
    // request for the path itself becomes "/", blanks and a final slash in the configured path are
    // ignored, letter case is not, and an empty path or "/" lets everything through unchanged.
    const Case cases[] = {
        {"/mock", "/mock", "/"},
        {"/mock", "/mock/orders/1", "/orders/1"},
        {"/mock/", "/mock/a", "/a"},
        {" /mock ", "/mock/a", "/a"},
        {"/mock", "/mockery", std::nullopt},
        {"/mock", "/MOCK/a", std::nullopt},
        {"", "/any/thing", "/any/thing"},
        {"/", "/x", "/x"},
        {"/a%20b", "/a%20b/c", "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mockPath) + " " + c.requestPath);
        EXPECT_EQ(relativePath(c.mockPath, c.requestPath), c.relative);
    }
}

TEST_F(MockDispatchTest, pathTemplatesBindSegmentsAndStarsMatchAnything) {
    struct Case {
        const char* pathTemplate;
        const char* path;
        std::optional<model::ValueMap> values;
    };
    // An empty map means a match without variables, nullopt means no match. Slashes at the ends of
    // a template do not matter, but a variable needs at least one character and stays within one
    // segment. Values are decoded after splitting, so "a+b%2Fc" is one segment and yields "a b/c",
    // while "100%" and "%FF", which do not decode to valid text, stay as they are. In "{a}-{b}"
    // the first variable takes as much as it can: "x-y-z" gives "x-y" and "z".
    const Case cases[] = {
        {"", "/", model::ValueMap{}},
        {"/", "", model::ValueMap{}},
        {"/orders/{id}", "/orders/42", model::ValueMap{{"id", "42"}}},
        {"orders/{id}/", "/orders/42", model::ValueMap{{"id", "42"}}},
        {"/orders/{id}", "/orders/42/items", std::nullopt},
        {"/orders/{id}", "/orders/", std::nullopt},
        {"/orders/{id}", "/orders/a+b%2Fc", model::ValueMap{{"id", "a b/c"}}},
        {"/orders/{id}", "/orders/100%", model::ValueMap{{"id", "100%"}}},
        {"/orders/{id}", "/orders/%FF", model::ValueMap{{"id", "%FF"}}},
        {"/files/*", "/files/a/b/c", model::ValueMap{}},
        {"/files/*", "/files/", model::ValueMap{}},
        {"/files/*", "/files", model::ValueMap{}},
        {"/files/*", "/filesystem", std::nullopt},
        {"/{dir}/*", "/a/", model::ValueMap{{"dir", "a"}}},
        {"/{a}-{b}", "/x-y-z", model::ValueMap{{"a", "x-y"}, {"b", "z"}}},
        {"/*/{last}", "/a/b/c", model::ValueMap{{"last", "c"}}},
        {"/a/{", "/a/{", model::ValueMap{}},
        {"/Orders", "/orders", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pathTemplate) + " ~ " + c.path);
        EXPECT_EQ(matchPathTemplate(c.pathTemplate, c.path), c.values);
    }
    // Many stars over a long path stay quick (failed positions are remembered).
    EXPECT_FALSE(matchPathTemplate("/*a*a*a*a*a*a*a*a*b", "/" + std::string(400, 'a')));
}

TEST_F(MockDispatchTest, queryParametersAreDecodedAndTheLastOneWins) {
    // Covers the odd forms in one string: a repeated name, a name without "=", an empty part
    // between two ampersands that is skipped, UTF-8 bytes that join to one letter, and an escape
    // that is not hexadecimal and stays as written.
    EXPECT_EQ(parseQuery("a=1&b=x+y&a=2&c&d=%C3%A4&&e=%zz"),
              (model::ValueMap{{"a", "2"}, {"b", "x y"}, {"c", ""}, {"d", "ä"}, {"e", "%zz"}}));
}

TEST_F(MockDispatchTest, soapActionComesFromTheHeaderElseFromTheContentType) {
    struct Case {
        const char* name;
        host::HeaderList headers;
        std::optional<std::string> action;
    };
    // Header names are compared without regard to case, and blanks and quotes around the action
    // are removed. The action parameter of the content type is used when there is no such header.
    const Case cases[] = {
        {"quoted header", {{"soapaction", " \"urn:get\" "}}, "urn:get"},
        {"first header wins", {{"SOAPAction", "urn:a"}, {"soapaction", "urn:b"}}, "urn:a"},
        {"SOAP 1.2 action", {{"content-type", "application/soap+xml; charset=utf-8; action=\"urn:x\""}}, "urn:x"},
        {"unquoted action", {{"content-type", "application/soap+xml;action=urn:y"}}, "urn:y"},
        {"header before content type", {{"content-type", "application/soap+xml;action=urn:y"}, {"soapaction", "urn:z"}}, "urn:z"},
        {"none", {{"content-type", "text/xml"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(soapActionOf(c.headers), c.action);
    }
}

TEST_F(MockDispatchTest, matchingPrefersActionThenBodyElementThenTheOnlySoapOperation) {
    MockService mock;
    // One operation per way of matching: by action, by request element, and by its own name when
    // neither is set.
    mock.operations = {soapOperation("first", "urn:first"), soapOperation("second", "", "getOrder"),
                       soapOperation("byName")};
    // The request is taken by value so each case can be written as a braced list. The relative
    // path is fixed at "/", as it plays no part in SOAP matching.
    auto matched = [&](IncomingRequest request) -> std::string {
        std::optional<OperationMatch> match = matchOperation(mock, request, "/");
        return match ? match->operation->name : "(none)";
    };
    // The body names the second operation, yet the action decides.
    EXPECT_EQ(matched({"POST", "/", "", {{"soapaction", "\"urn:first\""}}, envelope("getOrder")}), "first");
    EXPECT_EQ(matched({"POST", "/", "", {}, envelope("getOrder")}), "second");
    // An action that no operation has does not end the search; the body element is tried next.
    EXPECT_EQ(matched({"POST", "/", "", {{"soapaction", "urn:unknown"}}, envelope("getOrder")}), "second");
    EXPECT_EQ(matched({"POST", "/", "", {}, envelope("byName", "http://www.w3.org/2003/05/soap-envelope")}), "byName");
    // With three SOAP operations there is no single one to fall back on, unlike in the next mock.
    EXPECT_EQ(matched({"POST", "/", "", {}, envelope("other")}), "(none)");
    // SOAP matching applies to POST alone, so even a known action does not help a GET, and this
    // mock has no REST operation to try.
    EXPECT_EQ(matched({"GET", "/", "", {{"soapaction", "urn:first"}}, envelope("getOrder")}), "(none)");
    EXPECT_EQ(matched({"post", "/", "", {}, envelope("getOrder")}), "(none)") << "POST exactly";

    MockService single;
    single.operations = {soapOperation("only", "urn:only")};
    // The REST operation does not count here: "only" is still the sole SOAP operation and takes
    // any envelope.
    single.operations.push_back(restOperation("rest", std::nullopt, "*"));
    std::optional<OperationMatch> only = matchOperation(single, {"POST", "/", "", {}, envelope("anything")}, "/");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->operation->name, "only");
    std::optional<OperationMatch> notEnvelope = matchOperation(single, {"POST", "/", "", {}, "<a/>"}, "/");
    ASSERT_TRUE(notEnvelope);
    EXPECT_EQ(notEnvelope->operation->name, "rest") << "no envelope: REST operations are tried";
}

TEST_F(MockDispatchTest, restMatchingByMethodAndTemplateInListOrder) {
    MockService mock;
    // The order is part of the test. GET on "/orders/42" fits both the second and the third
    // operation, and the earlier one wins.
    mock.operations = {restOperation("post", model::HttpMethod::Post, "/orders"),
                       restOperation("get", model::HttpMethod::Get, "/orders/{id}"),
                       restOperation("any", std::nullopt, "/orders/*")};
    auto matched = [&](const char* method, const char* relative) -> std::string {
        // Passes the same text as request path and relative path, as for a mock without a path of
        // its own.
        std::optional<OperationMatch> match = matchOperation(mock, {method, relative, "", {}, ""}, relative);
        if (!match) return "(none)";
        std::string text = match->operation->name;
        // Appends the variables bound by the template, so one string checks both the operation and
        // its values, as in "get id=42".
        for (const auto& [name, value] : match->context) text += " " + name + "=" + value;
        return text;
    };
    EXPECT_EQ(matched("GET", "/orders/42"), "get id=42");
    EXPECT_EQ(matched("get", "/orders/42"), "get id=42") << "the method is compared in upper case";
    EXPECT_EQ(matched("DELETE", "/orders/42"), "any");
    EXPECT_EQ(matched("POST", "/orders"), "post");
    EXPECT_EQ(matched("PUT", "/orders"), "any") << "a final /* may be empty with its slash";
    EXPECT_EQ(matched("PUT", "/items"), "(none)");
}

TEST_F(MockDispatchTest, noMatchAnswersAreTextOrTheFaultOfTheRequestsSoapVersion) {
    // The query is given but must not appear in the message, which names the method and path.
    const host::MockResponse plain = noMatchAnswer({"GET", "/x", "q=1", {}, ""});
    EXPECT_EQ(plain.status, 404);
    EXPECT_EQ(plain.headers, (host::HeaderList{{"Content-Type", "text/plain;charset=UTF-8"}}));
    EXPECT_EQ(plain.body, "No mock operation matches GET /x");

    // A SOAP request gets a fault with status 500 in place of the plain 404. The ampersand in the
    // path must be escaped, or the fault would not be well-formed XML.
    const host::MockResponse soap11 = noMatchAnswer({"POST", "/a&b", "", {{"content-type", "text/xml"}}, envelope("x")});
    EXPECT_EQ(soap11.status, 500);
    EXPECT_EQ(soap11.headers, (host::HeaderList{{"Content-Type", "text/xml;charset=UTF-8"}}));
    EXPECT_EQ(soap11.body,
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
              "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>No mock operation matches POST "
              "/a&amp;b</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>");

    // Switched in the middle of the test to show that the fault's text and its xml:lang both
    // follow the current language.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    // The envelope still carries the SOAP 1.1 namespace, so the version of the fault is taken from
    // the content type.
    const host::MockResponse soap12 = noMatchAnswer(
        {"POST", "/s", "", {{"content-type", "application/soap+xml;charset=utf-8"}}, envelope("x")});
    EXPECT_EQ(soap12.status, 500);
    EXPECT_EQ(soap12.headers, (host::HeaderList{{"Content-Type", "application/soap+xml;charset=UTF-8"}}));
    EXPECT_EQ(soap12.body,
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault>"
              "<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"de\">"
              "Keine Mock-Operation passt zu POST /s</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>");
}

TEST_F(MockDispatchTest, wildcardPatternsMatchTheWholeValue) {
    struct Case {
        const char* pattern;
        const char* value;
        bool matches;
    };
    // The pattern must cover the whole value with letter case intact: "a*c" fails on "abcd"
    // because of the last letter. A star may stand for nothing and also runs across line breaks,
    // and an empty pattern fits an empty value only.
    const Case cases[] = {
        {"ERR*", "ERROR 12", true}, {"ERR*", "err", false},   {"*", "", true},       {"a*c", "abbbc", true},
        {"a*c", "abcd", false},     {"*b*", "a\nb\nc", true}, {"abc", "abc", true},  {"abc", "abcd", false},
        {"a**", "a", true},         {"*x", "xxxxy", false},   {"", "", true},        {"", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.value);
        EXPECT_EQ(wildcardMatches(c.pattern, c.value), c.matches);
    }
}

TEST_F(MockDispatchTest, expressionsOnTheBodyAreJsonPathOrXPath) {
    // The first character after blanks, "$", selects JSONPath. The number 7 comes back as text, so
    // it can be compared with patterns later.
    EXPECT_EQ(*evaluateOnBody(" $.order.id", R"({"order":{"id":7}})"), std::optional<std::string>("7"));
    // Finding nothing is a success with an empty value; the failures further down are for bodies
    // that cannot be read at all.
    EXPECT_EQ(*evaluateOnBody("$.missing", R"({"a":1})"), std::nullopt);
    EXPECT_EQ(*evaluateOnBody("//*[local-name()='code']", "<a><code>ERROR 12</code></a>"),
              std::optional<std::string>("ERROR 12"));
    // This XPath yields a number and not a node, and must still become plain text, "2" and not
    // "2.0".
    EXPECT_EQ(*evaluateOnBody("count(//b)", "<a><b/><b/></a>"), std::optional<std::string>("2"));
    EXPECT_EQ(*evaluateOnBody("//nothing", "<a/>"), std::nullopt);
    Result<std::optional<std::string>> notJson = evaluateOnBody("$.a", "<a/>");
    ASSERT_FALSE(notJson.ok());
    // The message has to say that the request is at fault, since dispatch passes it on as a
    // warning.
    EXPECT_NE(notJson.error().find("The request"), std::string::npos) << notJson.error();
    EXPECT_FALSE(evaluateOnBody("//a", "{not xml").ok());
}

class DispatchStyleTest : public MockDispatchTest {
protected:
    // Lends the fixture's positions and generator to each dispatch by pointer, so state carries
    // over from call to call within a test. Waiting for the result here keeps both alive for as
    // long as the dispatch needs them.
    DispatchResult run(const MockOperation& operation, IncomingRequest request, std::string relative = "/") {
        DispatchInputs inputs;
        inputs.sequencePositions = &positions;
        inputs.random = &random;
        return test::await(dispatch(operation, std::move(request), std::move(relative), {}, std::move(inputs)));
    }
    static std::string chosen(const DispatchResult& result) { return result.response ? result.response->name : "(none)"; }

    // Keyed by operation id, so each operation counts on its own.
    std::map<std::string, std::int64_t> positions;
    // A fixed seed makes the random test give the same picks on each run with the same library.
    std::mt19937 random{7};
};

TEST_F(DispatchStyleTest, sequenceCyclesThroughTheResponses) {
    MockOperation operation = soapOperation("op");
    operation.responses = {response("one"), response("two"), response("three")};
    std::vector<std::string> seen;
    // One round more than there are responses. The fourth call finds position 3, and 3 modulo 3
    // leads back to "one" with number 1.
    for (int i = 0; i < 4; ++i) {
        DispatchResult result = run(operation, {});
        seen.push_back(chosen(result) + " " + result.reason);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one in sequence (#1)", "two in sequence (#2)", "three in sequence (#3)",
                                              "one in sequence (#1)"}));
    // The stored position is a running count and is not reset on wrapping, otherwise it would be 1
    // here.
    EXPECT_EQ(positions.at("op-id"), 4);

    // No responses means no modulo by zero: the result has no response, but a reason is still
    // given.
    MockOperation empty = soapOperation("empty");
    DispatchResult none = run(empty, {});
    EXPECT_FALSE(none.response);
    EXPECT_EQ(none.reason, "in sequence (#1)");
}

TEST_F(DispatchStyleTest, randomPicksAmongTheResponses) {
    MockOperation operation = soapOperation("op");
    operation.dispatch = model::Dispatch::Random;
    operation.responses = {response("a"), response("b")};
    std::set<std::string> seen;
    // With two responses, forty draws make it practically impossible to miss one of them.
    for (int i = 0; i < 40; ++i) {
        DispatchResult result = run(operation, {});
        EXPECT_EQ(result.reason, "random");
        seen.insert(chosen(result));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
}

TEST_F(DispatchStyleTest, rulesFromEverySourceAndTheirWarnings) {
    MockOperation operation = soapOperation("op");
    operation.dispatch = model::Dispatch::Rules;
    operation.responses = {response("fallback"), response("error"), response("found"), response("vip"), response("path")};
    operation.defaultResponse = "fallback";
    auto rule = [](const char* name, model::RuleSource source, const char* expression, const char* value,
                   const char* target) { return model::MockRule{name, source, expression, value, target}; };
    // Rules are tried in order and the first that holds wins. The first one reads XML as JSON, so
    // it fails with a warning and must not stop those after it. An empty value asks only whether
    // the expression finds something, as in "has order".
    operation.rules = {
        rule("broken", model::RuleSource::Body, "$.x", "", "found"),
        rule("error code", model::RuleSource::Body, "//*[local-name()='code']", "ERR*", "error"),
        rule("has order", model::RuleSource::Body, "//*[local-name()='order']", "", "found"),
        rule("vip", model::RuleSource::Query, "tier", "gold", "vip"),
        rule("header", model::RuleSource::Header, "X-Tier", "platinum", "vip"),
        rule("path", model::RuleSource::Path, "", "/special/*", "path"),
    };
    struct Case {
        const char* name;
        IncomingRequest request;
        std::string relative;
        std::string response;
        std::string reason;
    };
    // The code text " ERROR 12 " has a blank in front, so "ERR*" can only fit once the value is
    // trimmed. In the second case "err" does not fit, and the later "has order" rule takes over.
    // The header rule asks for "X-Tier" and finds "x-tier".
    const Case cases[] = {
        {"XPath with pattern", {"POST", "/", "", {}, "<a><code> ERROR 12 </code></a>"}, "/", "error", "rule “error code”"},
        {"pattern letter case counts", {"POST", "/", "", {}, "<a><code>err</code><order/></a>"}, "/", "found",
         "rule “has order”"},
        {"query", {"GET", "/", "tier=gold", {}, "<a/>"}, "/", "vip", "rule “vip”"},
        {"header", {"GET", "/", "", {{"x-tier", "platinum"}}, "<a/>"}, "/", "vip", "rule “header”"},
        {"path", {"GET", "/special/x", "", {}, "<a/>"}, "/special/x", "path", "rule “path”"},
        {"nothing holds", {"GET", "/", "", {}, "<a/>"}, "/", "fallback", "default response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchResult result = run(operation, c.request, c.relative);
        EXPECT_EQ(chosen(result), c.response);
        EXPECT_EQ(result.reason, c.reason);
        // All six bodies are XML, so the broken first rule warns in each case, whichever rule
        // wins.
        ASSERT_FALSE(result.logs.empty()) << "the JSONPath rule on an XML body warns";
        EXPECT_EQ(result.logs.front().level, "warn");
        // Looking for the prefix at position 0 tests how the message begins and leaves the
        // parser's own wording open.
        EXPECT_EQ(result.logs.front().message.rfind("rule “broken”: ", 0), 0u) << result.logs.front().message;
    }
}

TEST_F(DispatchStyleTest, expressionNamesTheResponseAndFallsBackToTheDefault) {
    MockOperation operation = soapOperation("op");
    operation.dispatch = model::Dispatch::Expression;
    // No default response is named, so the fallback in this test is the first in the list.
    operation.expression = "$.kind";
    operation.responses = {response("first"), response("big")};
    DispatchResult hit = run(operation, {"POST", "/", "", {}, R"({"kind":"big"})"});
    EXPECT_EQ(chosen(hit), "big");
    EXPECT_EQ(hit.reason, "expression returned “big”");

    DispatchResult unknown = run(operation, {"POST", "/", "", {}, R"({"kind":"huge"})"});
    EXPECT_EQ(chosen(unknown), "first");
    EXPECT_EQ(unknown.reason, "expression returned “huge” → default response");

    // An expression that fails counts as an empty result: the client still gets the default
    // response, and the cause goes to the log as one warning.
    DispatchResult notJson = run(operation, {"POST", "/", "", {}, "<x/>"});
    EXPECT_EQ(chosen(notJson), "first");
    EXPECT_EQ(notJson.reason, "expression returned “” → default response");
    ASSERT_EQ(notJson.logs.size(), 1u);
    EXPECT_EQ(notJson.logs[0].level, "warn");
}

TEST_F(DispatchStyleTest, answersExpandPlaceholdersWithTheDispatchContextAndAddTheMediaType) {
    MockResponseDef def = response("r", "order ${id} for ${#Project#customer} ${missing}");
    def.status = 201;
    def.mediaType = "application/json";
    // Covers three header rules: names are trimmed, switched-off headers are left out, and so are
    // those with a blank name.
    def.headers = {{" X-Order ", "${id}", true}, {"X-Off", "x", false}, {"  ", "blank name", true}};
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"customer", "ACME"}};
    // The same name is given again, as 42, in the call below. The dispatch context must win over
    // the snapshot, or the body would read "order from snapshot".
    snapshot.context = {{"id", "from snapshot"}};
    const host::MockResponse answer = test::await(buildAnswer(def, snapshot, {{"id", "42"}}));
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, "order 42 for ACME ") << "unresolved names expand to nothing";
    EXPECT_EQ(answer.headers, (host::HeaderList{{"Content-Type", "application/json"}, {"X-Order", "42"}}));

    // The media type is still set to JSON, but a header of that name in any letter case keeps it
    // from being added, so there are never two content types.
    def.headers = {{"content-type", "text/xml", true}};
    const host::MockResponse own = test::await(buildAnswer(def, snapshot, {}));
    EXPECT_EQ(own.headers, (host::HeaderList{{"content-type", "text/xml"}})) << "the response's own type wins";
}

}  // namespace
}  // namespace quillmar::mock
