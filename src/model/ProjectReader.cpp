/*
 * Turns project YAML text into a Project by walking the parsed tree from the root down, each
 * record's reader calling those of its children. Small helpers fetch one key at a time and decide
 * whether a missing, null or wrongly typed value means a fault, a fallback or an empty optional. A
 * place string grows along the way and ends up in the message of a fault, which is thrown and
 * caught again at the entry point. Interfaces and REST services must be read before the board,
 * because they fill the set of request ids that board items are checked against.
 */
#include "Messages.h"
#include "ProjectFile.h"
#include "YamlTree.h"

#include <QString>

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <unordered_set>

namespace quillmar::model {
namespace {

using detail::YamlNode;
using Kind = YamlNode::Kind;

// A read fault carries its finished message up to readProject, which turns it into an Error.
// It never leaves this file.
struct ReadFault {
    std::string message;
};

// Looks the message up and throws it. Because it cannot return, callers may dereference an
// optional directly after the check that calls it.
[[noreturn]] void fail(std::string_view key, const MessageParams& params) {
    throw ReadFault{text(key, params)};
}
[[noreturn]] void failAt(std::string_view key, const std::string& where) {
    fail(key, {{"where", where}});
}
// For words outside a known set. Where such a word is a must but absent, callers pass kUndefined
// as the value.
[[noreturn]] void failValue(std::string_view key, const std::string& where, const std::string& value) {
    fail(key, {{"where", where}, {"value", value}});
}

// Stands in messages for a name or a word that the file does not give.
constexpr std::string_view kUndefined = "undefined";

// Puts the name in German quotation marks after the label: "Mock" and "Shop" give Mock „Shop“.
std::string quoted(std::string_view label, std::string_view name) {
    std::string place(label);
    place += " \u201E";
    place += name;
    place += "\u201C";
    return place;
}
// Extends a place by one level, so that a fault deep in the tree shows the way to it: Test-Suite
// „A“ and "Login" give Test-Suite „A“ › Login.
std::string nested(const std::string& owner, std::string_view name) {
    std::string place = owner;
    place += " \u203A ";
    place += name;
    return place;
}

// An absent key and a key with a null value count the same here. Readers that must tell them
// apart, such as presentText, test the pointer themselves.
bool isMissing(const YamlNode* node) {
    return !node || node->kind == Kind::Null;
}

// The name of a record as its place shows it: the name's text, or undefined.
std::string placeName(const YamlNode& record) {
    // Raises no fault itself, because places are built before the record's name has been checked;
    // a list or map in its position simply shows as undefined.
    const YamlNode* name = record.find("name");
    if (!name || !name->isScalar()) return std::string(kUndefined);
    return name->text;
}

// Text where text is expected: numbers and booleans in their plain form; null, lists and maps fail.
std::string textValue(const YamlNode& node, const std::string& where) {
    // This lets a name such as 2024 stand in the file without quotes.
    if (node.kind == Kind::String || node.kind == Kind::Number || node.kind == Kind::Bool) return node.text;
    failAt("file.expectText", where);
}

// An absent key and a null value both fail, the latter in textValue, but an empty string passes.
// With an empty owner the key alone is the place, so the project's own id is reported as "id" and
// not as ".id".
std::string requiredText(const YamlNode& record, std::string_view key, const std::string& owner) {
    const YamlNode* value = record.find(key);
    std::string where = owner.empty() ? std::string(key) : owner + "." + std::string(key);
    if (!value) failAt("file.expectText", where);
    return textValue(*value, where);
}

// The fallback covers absent and null only. An empty string in the file is kept as it is, and a
// list or map still fails, so a wrongly nested block is not dropped in silence.
std::string optionalText(const YamlNode& record, std::string_view key, const std::string& owner,
                         std::string fallback = {}) {
    const YamlNode* value = record.find(key);
    if (isMissing(value)) return fallback;
    return textValue(*value, owner.empty() ? std::string(key) : owner + "." + std::string(key));
}

// A key that is kept only when present; when present it must be text (null included).
std::optional<std::string> presentText(const YamlNode& record, std::string_view key,
                                       const std::string& owner) {
    const YamlNode* value = record.find(key);
    // Tested on the pointer and not with isMissing, so that a null value goes on to textValue and
    // fails there.
    if (!value) return std::nullopt;
    return textValue(*value, owner + "." + std::string(key));
}

// The text of an enumerated value, or nullopt when the key is absent or null.
std::optional<std::string> wordOf(const YamlNode& record, std::string_view key, const std::string& owner) {
    const YamlNode* value = record.find(key);
    if (isMissing(value)) return std::nullopt;
    return textValue(*value, owner + "." + std::string(key));
}

// Only a boolean true counts. A value of any other kind, such as the number 1, gives false without
// a fault, as do null and an absent key.
bool trueOnly(const YamlNode& record, std::string_view key) {
    const YamlNode* value = record.find(key);
    return value && value->kind == Kind::Bool && value->boolean;
}
// The counterpart of trueOnly for flags that are on by default: only a boolean false switches them
// off, so a header whose enabled is absent or null stays active.
bool trueUnlessFalse(const YamlNode& record, std::string_view key) {
    const YamlNode* value = record.find(key);
    return !(value && value->kind == Kind::Bool && !value->boolean);
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Values
// beyond the limit are clamped first, because llround has no defined result for a value that does
// not fit. The limit lies just below the int64 maximum of about 9.223e18, so 1e30 becomes 9.2e18.
// Callers must rule out NaN, which would slip past both comparisons.
std::int64_t wholeNumber(double value) {
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (value <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    return std::llround(value);
}

// A number, else the fallback. Counts are whole numbers; fractions are rounded.
std::int64_t numberOr(const YamlNode& record, std::string_view key, std::int64_t fallback) {
    const YamlNode* value = record.find(key);
    // A wrong kind is no fault here: text, null, lists, infinity and NaN all take the fallback.
    // The finite test also keeps NaN away from wholeNumber. Negative numbers pass, unlike in
    // nonNegativeOr.
    if (!value || value->kind != Kind::Number || !std::isfinite(value->number)) return fallback;
    return wholeNumber(value->number);
}
// A number not below 0, else the fallback.
std::int64_t nonNegativeOr(const YamlNode& record, std::string_view key, std::int64_t fallback) {
    const YamlNode* value = record.find(key);
    // The sign is tested before rounding, so -0.4 gives the fallback and not 0, while 0 itself is
    // accepted.
    if (!value || value->kind != Kind::Number || !std::isfinite(value->number) || value->number < 0) {
        return fallback;
    }
    return wholeNumber(value->number);
}

// The items of a list key; nullptr when absent or null.
const std::vector<YamlNode>* listOf(const YamlNode& record, std::string_view key, const std::string& where) {
    // The returned pointer leads into the tree, so it is valid only as long as the tree is. An
    // empty list gives a pointer to an empty vector, not nullptr, and the callers' loops then
    // simply do nothing.
    const YamlNode* value = record.find(key);
    if (isMissing(value)) return nullptr;
    if (value->kind != Kind::Sequence) failAt("file.expectList", where);
    return &value->items;
}

// Returns the very node it was given, so that the check and the binding to a name fit in one
// statement. It is a reference into the tree, not a copy.
const YamlNode& expectMap(const YamlNode& node, const std::string& where) {
    if (node.kind != Kind::Mapping) failAt("file.expectObject", where);
    return node;
}

// An absent or null list gives an empty vector, but a single null item inside the list fails the
// whole read. The items share the list's place, so the message does not tell which of them is
// wrong.
std::vector<std::string> textList(const YamlNode& record, std::string_view key, const std::string& where) {
    std::vector<std::string> texts;
    if (const auto* items = listOf(record, key, where)) {
        texts.reserve(items->size());
        for (const auto& item : *items) texts.push_back(textValue(item, where));
    }
    return texts;
}

// Goes through QString because the text is UTF-8: raising it byte by byte would not handle letters
// beyond ASCII.
std::string upperCase(const std::string& value) {
    return QString::fromStdString(value).toUpper().toStdString();
}

// An absent method means GET. The word is raised to capitals before parsing, so "post" and "POST"
// are the same, and an unknown word appears in capitals in the message. An empty word does not
// count as absent and is parsed like any other, which is why mockOperation sorts it out
// beforehand.
HttpMethod readMethod(const std::optional<std::string>& word, const std::string& where) {
    if (!word) return HttpMethod::Get;
    const std::string upper = upperCase(*word);
    auto method = parseHttpMethod(upper);
    if (!method) failValue("file.unknownMethod", where, upper);
    return *method;
}

// Holds what one read must remember across records. readProject makes a new Reader for each text,
// so request ids from one project cannot let items onto the board of another.
class Reader {
public:
    Project read(const YamlNode& root);

private:
    std::vector<Property> properties(const YamlNode& record, const std::string& listPlace);
    std::optional<AuthSettings> auth(const YamlNode& record, const std::string& where);
    std::optional<TlsSettings> tls(const YamlNode& record);
    std::vector<Header> headers(const YamlNode& record, const std::string& owner);
    std::vector<Param> params(const YamlNode& record, const std::string& owner);
    void soapRequestFields(const YamlNode& record, const std::string& place, SoapRequest& request);
    void restRequestFields(const YamlNode& record, const std::string& place, RestRequest& request);
    std::map<std::string, std::vector<DefinitionDocument>> definitions(const YamlNode& root);
    Interface interface(const YamlNode& node);
    RestService restService(const YamlNode& node);
    TestSuite testSuite(const YamlNode& node);
    TestCase testCase(const YamlNode& node, const std::string& owner);
    TestStep testStep(const YamlNode& node, const std::string& owner);
    Assertion assertion(const YamlNode& node, const std::string& owner);
    Transfer transfer(const YamlNode& node, const std::string& owner);
    LoadTest loadTest(const YamlNode& node, const std::string& owner);
    MockService mockService(const YamlNode& node);
    MockOperation mockOperation(const YamlNode& node, const std::string& owner);

    // Ids of the requests below interfaces and REST services, filled by interface and restService
    // and looked up for the board in read. Requests inside test steps are not entered, so a step's
    // id alone does not get an item onto the board.
    std::unordered_set<std::string> m_requestIds;
};

// Keeps file order and repeated names. A name must be there, though it may be empty, and a missing
// value becomes the empty string. listPlace shows up only when the list itself is of the wrong
// kind; faults within an entry are reported under "property".
std::vector<Property> Reader::properties(const YamlNode& record, const std::string& listPlace) {
    std::vector<Property> result;
    if (const auto* items = listOf(record, "properties", listPlace)) {
        result.reserve(items->size());
        for (const auto& item : *items) {
            const auto& map = expectMap(item, "property");
            Property property;
            property.name = requiredText(map, "name", "property");
            property.value = optionalText(map, "value", "property");
            result.push_back(std::move(property));
        }
    }
    return result;
}

// nullopt means the record has no auth block. Once there is a block, a known type is a must, and a
// block without one is reported with the value undefined. The other fields are not matched against
// the type: those present are kept.
std::optional<AuthSettings> Reader::auth(const YamlNode& record, const std::string& where) {
    const YamlNode* node = record.find("auth");
    if (isMissing(node)) return std::nullopt;
    const auto& map = expectMap(*node, where);
    AuthSettings settings;
    auto word = wordOf(map, "type", where);
    auto type = word ? parseAuthType(*word) : std::nullopt;
    if (!type) failValue("file.unknownAuth", where, word ? *word : std::string(kUndefined));
    settings.type = *type;
    // presentText and not optionalText, so that an empty password in the file stays distinct from
    // no password at all. A null in one of these five fields is a fault.
    settings.username = presentText(map, "username", where);
    settings.password = presentText(map, "password", where);
    settings.domain = presentText(map, "domain", where);
    settings.workstation = presentText(map, "workstation", where);
    settings.token = presentText(map, "token", where);
    return settings;
}

// Unlike in auth, a field that is not given becomes an empty string. An empty block therefore
// gives settings with four empty texts, while an absent or null block gives nullopt.
std::optional<TlsSettings> Reader::tls(const YamlNode& record) {
    const YamlNode* node = record.find("tls");
    if (isMissing(node)) return std::nullopt;
    const auto& map = expectMap(*node, "tls");
    TlsSettings settings;
    settings.caFile = optionalText(map, "caFile", "tls");
    settings.certFile = optionalText(map, "certFile", "tls");
    settings.keyFile = optionalText(map, "keyFile", "tls");
    settings.keyPassword = optionalText(map, "keyPassword", "tls");
    return settings;
}

// Shared by SOAP requests, REST requests and mock responses. Repeated names stay separate entries
// in file order, since HTTP allows a header to occur more than once.
std::vector<Header> Reader::headers(const YamlNode& record, const std::string& owner) {
    std::vector<Header> result;
    const std::string where = owner + ".headers";
    if (const auto* items = listOf(record, "headers", where)) {
        result.reserve(items->size());
        for (const auto& item : *items) {
            const auto& map = expectMap(item, where);
            Header header;
            header.name = requiredText(map, "name", "header");
            header.value = optionalText(map, "value", "header");
            header.enabled = trueUnlessFalse(map, "enabled");
            result.push_back(std::move(header));
        }
    }
    return result;
}

// Shared by REST resources, methods and requests. In contrast to a header, a parameter may lack
// its name, which is then empty.
std::vector<Param> Reader::params(const YamlNode& record, const std::string& owner) {
    std::vector<Param> result;
    const std::string where = owner + ".params";
    if (const auto* items = listOf(record, "params", where)) {
        result.reserve(items->size());
        for (const auto& item : *items) {
            const auto& map = expectMap(item, where);
            Param param;
            param.name = optionalText(map, "name", "param");
            param.value = optionalText(map, "value", "param");
            // Without a style the parameter keeps the one its type starts with. An unknown word is
            // a fault, and its message names the owner as the place rather than the list.
            if (auto word = wordOf(map, "style", "param")) {
                auto style = parseParamStyle(*word);
                if (!style) failValue("file.unknownParamStyle", owner, *word);
                param.style = *style;
            }
            // Stored the other way round from a header's enabled, so here trueOnly is the reader
            // that leaves an entry in use when the key is absent.
            param.disabled = trueOnly(map, "disabled");
            result.push_back(std::move(param));
        }
    }
    return result;
}

// Fills everything but the id and the name, which the caller sets, because they come from
// different records: a request below an operation has its own, while a test step lends its request
// the step's.
void Reader::soapRequestFields(const YamlNode& record, const std::string& place, SoapRequest& request) {
    request.endpoint = optionalText(record, "endpoint", place);
    // 60000 applies when the key is absent or not a number. A number in the file is taken over
    // with its sign, as numberOr does not test it.
    request.timeoutMs = numberOr(record, "timeoutMs", 60000);
    request.headers = headers(record, place);
    request.auth = auth(record, place + ".auth");
    request.body = optionalText(record, "body", place);
}

// Leaves id and name to the caller for the same reason as soapRequestFields. Method and path are
// not read here either; they belong to the enclosing REST method and resource, or to the test
// step.
void Reader::restRequestFields(const YamlNode& record, const std::string& place, RestRequest& request) {
    request.endpoint = optionalText(record, "endpoint", place);
    request.timeoutMs = numberOr(record, "timeoutMs", 60000);
    request.params = params(record, place);
    request.headers = headers(record, place);
    request.auth = auth(record, place + ".auth");
    request.mediaType = optionalText(record, "mediaType", place);
    request.body = optionalText(record, "body", place);
}

std::map<std::string, std::vector<DefinitionDocument>> Reader::definitions(const YamlNode& root) {
    std::map<std::string, std::vector<DefinitionDocument>> result;
    const YamlNode* node = root.find("definitions");
    if (isMissing(node)) return result;
    const auto& map = expectMap(*node, "definitions");
    // A mapping node holds keys and values in turn, so pair n lies at 2n and 2n + 1: with two
    // keys, items has four entries and i takes the values 0 and 2. Testing i + 1 keeps the access
    // to the value within the vector, even for an empty map.
    for (std::size_t i = 0; i + 1 < map.items.size(); i += 2) {
        const std::string& key = map.items[i].text;
        const YamlNode& value = map.items[i + 1];
        const std::string where = "definitions." + key;
        std::vector<DefinitionDocument> documents;
        // A null value is no fault: the key is kept with an empty list of documents.
        if (value.kind != Kind::Null) {
            if (value.kind != Kind::Sequence) failAt("file.expectList", where);
            documents.reserve(value.items.size());
            for (std::size_t j = 0; j < value.items.size(); ++j) {
                const auto& entry = expectMap(value.items[j], where + "[" + std::to_string(j) + "]");
                DefinitionDocument document;
                // With the empty owner a fault here names just "url" or "content"; the key and the
                // index appear only when the entry is not a map.
                document.url = requiredText(entry, "url", {});
                document.content = requiredText(entry, "content", {});
                documents.push_back(std::move(document));
            }
        }
        // emplace leaves an existing entry alone, so if a key occurs twice in the tree, its first
        // list stays.
        result.emplace(key, std::move(documents));
    }
    return result;
}

// Reads an interface, its operations and their requests in nested loops, each level extending the
// place of the one above. Id and name are required on all three levels.
Interface Reader::interface(const YamlNode& node) {
    const auto& map = expectMap(node, "interface");
    const std::string place = quoted("Interface", placeName(map));
    Interface iface;
    iface.id = requiredText(map, "id", place);
    iface.name = requiredText(map, "name", place);
    // A missing type passes as SOAP. Any word other than "soap" is a fault, so that a different
    // kind of interface is not read with the SOAP rules.
    if (auto type = wordOf(map, "type", place); type && *type != "soap") {
        failValue("file.unknownType", place, *type);
    }
    auto version = wordOf(map, "soapVersion", place);
    // The version has no default. An empty optional is unequal to any text, so an absent or null
    // version falls through to the fault. An unquoted 1.1 matches as well, because textValue hands
    // on a number's text.
    if (version == "1.1") {
        iface.soapVersion = SoapVersion::Soap11;
    } else if (version == "1.2") {
        iface.soapVersion = SoapVersion::Soap12;
    } else {
        failValue("file.badSoapVersion", place, version ? *version : std::string(kUndefined));
    }
    iface.bindingName = optionalText(map, "bindingName", place);
    iface.definitionUrl = optionalText(map, "definitionUrl", place);
    iface.endpoints = textList(map, "endpoints", place + ".endpoints");
    if (const auto* operations = listOf(map, "operations", place + ".operations")) {
        iface.operations.reserve(operations->size());
        for (const auto& item : *operations) {
            const auto& opMap = expectMap(item, place + ": operation");
            const std::string opPlace = nested(place, placeName(opMap));
            Operation operation;
            operation.id = requiredText(opMap, "id", opPlace);
            operation.name = requiredText(opMap, "name", opPlace);
            operation.soapAction = optionalText(opMap, "soapAction", opPlace);
            // When the key is absent or null the field is left as it was constructed; an empty
            // text, in contrast, is assigned.
            if (const YamlNode* documentation = opMap.find("documentation"); !isMissing(documentation)) {
                operation.documentation = textValue(*documentation, opPlace + ".documentation");
            }
            if (const auto* requests = listOf(opMap, "requests", opPlace + ".requests")) {
                operation.requests.reserve(requests->size());
                for (const auto& requestNode : *requests) {
                    const auto& requestMap = expectMap(requestNode, opPlace + ": request");
                    const std::string requestPlace = nested(opPlace, placeName(requestMap));
                    SoapRequest request;
                    request.id = requiredText(requestMap, "id", requestPlace);
                    request.name = requiredText(requestMap, "name", requestPlace);
                    soapRequestFields(requestMap, requestPlace, request);
                    // Must come before the move on the next line, after which request.id can no
                    // longer be relied on.
                    m_requestIds.insert(request.id);
                    operation.requests.push_back(std::move(request));
                }
            }
            iface.operations.push_back(std::move(operation));
        }
    }
    return iface;
}

// Reads four nested levels: service, resource, method and request. Resources and methods may lack
// a name, and their place then shows undefined, but services and requests must have one.
RestService Reader::restService(const YamlNode& node) {
    const auto& map = expectMap(node, "restService");
    const std::string place = quoted("REST-Service", placeName(map));
    RestService service;
    service.id = requiredText(map, "id", place);
    service.name = requiredText(map, "name", place);
    service.endpoints = textList(map, "endpoints", place + ".endpoints");
    const auto* resources = listOf(map, "resources", place + ".resources");
    // Returning early works because the resources are the last thing read for a service. A key
    // read after the loop would be skipped for a service without resources.
    if (!resources) return service;
    service.resources.reserve(resources->size());
    for (const auto& resourceNode : *resources) {
        const auto& resourceMap = expectMap(resourceNode, place + ": resource");
        const std::string resourcePlace = nested(place, placeName(resourceMap));
        RestResource resource;
        resource.id = requiredText(resourceMap, "id", resourcePlace);
        resource.name = optionalText(resourceMap, "name", resourcePlace);
        resource.path = optionalText(resourceMap, "path", resourcePlace);
        resource.params = params(resourceMap, resourcePlace);
        if (const auto* methods = listOf(resourceMap, "methods", resourcePlace + ".methods")) {
            resource.methods.reserve(methods->size());
            for (const auto& methodNode : *methods) {
                const auto& methodMap = expectMap(methodNode, resourcePlace + ": method");
                const std::string methodPlace = nested(resourcePlace, placeName(methodMap));
                RestMethod method;
                method.id = requiredText(methodMap, "id", methodPlace);
                method.name = optionalText(methodMap, "name", methodPlace);
                // A null method is treated like an absent one by wordOf and so also becomes GET.
                method.method = readMethod(wordOf(methodMap, "method", methodPlace), methodPlace);
                method.params = params(methodMap, methodPlace);
                if (const auto* requests = listOf(methodMap, "requests", methodPlace + ".requests")) {
                    method.requests.reserve(requests->size());
                    for (const auto& requestNode : *requests) {
                        const auto& requestMap = expectMap(requestNode, methodPlace + ": request");
                        const std::string requestPlace = nested(methodPlace, placeName(requestMap));
                        RestRequest request;
                        request.id = requiredText(requestMap, "id", requestPlace);
                        request.name = requiredText(requestMap, "name", requestPlace);
                        restRequestFields(requestMap, requestPlace, request);
                        // REST requests share the set with SOAP requests, as the board's items do
                        // not say which kind they name.
                        m_requestIds.insert(request.id);
                        method.requests.push_back(std::move(request));
                    }
                }
                resource.methods.push_back(std::move(method));
            }
        }
        service.resources.push_back(std::move(resource));
    }
    return service;
}

// Passes its own place down as the owner, so a fault in a step is reported as suite › case › step.
TestSuite Reader::testSuite(const YamlNode& node) {
    const auto& map = expectMap(node, "testSuite");
    const std::string place = quoted("Test-Suite", placeName(map));
    TestSuite suite;
    suite.id = requiredText(map, "id", place);
    suite.name = requiredText(map, "name", place);
    suite.disabled = trueOnly(map, "disabled");
    suite.properties = properties(map, place + ".properties");
    if (const auto* cases = listOf(map, "testCases", place + ".testCases")) {
        suite.testCases.reserve(cases->size());
        for (const auto& item : *cases) suite.testCases.push_back(testCase(item, place));
    }
    return suite;
}

// Steps and load tests both hang below the case and get its place as their owner.
TestCase Reader::testCase(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": testCase");
    const std::string place = nested(owner, placeName(map));
    TestCase test;
    test.id = requiredText(map, "id", place);
    test.name = requiredText(map, "name", place);
    test.disabled = trueOnly(map, "disabled");
    // Absent means true here but false for disabled, hence the two different flag readers.
    test.abortOnError = trueUnlessFalse(map, "abortOnError");
    test.properties = properties(map, place + ".properties");
    if (const auto* steps = listOf(map, "steps", place + ".steps")) {
        test.steps.reserve(steps->size());
        for (const auto& item : *steps) test.steps.push_back(testStep(item, place));
    }
    if (const auto* loadTests = listOf(map, "loadTests", place + ".loadTests")) {
        test.loadTests.reserve(loadTests->size());
        for (const auto& item : *loadTests) test.loadTests.push_back(loadTest(item, place));
    }
    return test;
}

// Reads the common fields first, because the type decides which further keys are looked at. Keys
// that belong to another type are ignored without a fault, and the fields they would fill keep
// their initial values.
TestStep Reader::testStep(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": step");
    const std::string place = nested(owner, placeName(map));
    TestStep step;
    step.id = requiredText(map, "id", place);
    step.name = requiredText(map, "name", place);
    auto word = wordOf(map, "type", place);
    auto type = word ? parseStepType(*word) : std::nullopt;
    // Without a known type there is no telling which keys the step needs, so the read stops. The
    // throw also guards the dereference on the next line.
    if (!type) failValue("file.unknownStep", place, word ? *word : std::string(kUndefined));
    step.type = *type;
    step.disabled = trueOnly(map, "disabled");

    // Shared by the SOAP and REST branches, the only ones that read assertions. It captures by
    // reference and so adds to the step under construction.
    auto readAssertions = [&] {
        if (const auto* items = listOf(map, "assertions", place + ".assertions")) {
            step.assertions.reserve(items->size());
            for (const auto& item : *items) step.assertions.push_back(assertion(item, place));
        }
    };
    switch (step.type) {
        case StepType::Request: {
            step.interfaceId = optionalText(map, "interfaceId", place);
            step.operationId = optionalText(map, "operationId", place);
            SoapRequest request;
            // The file gives a step's request no id or name of its own, so both are copied from
            // the step. Later code that renames one of them has to keep the other in mind.
            request.id = step.id;
            request.name = step.name;
            soapRequestFields(map, place, request);
            step.request = std::move(request);
            readAssertions();
            break;
        }
        case StepType::RestRequest: {
            step.serviceId = optionalText(map, "serviceId", place);
            step.resourceId = optionalText(map, "resourceId", place);
            // Method and path are kept on the step itself, beside the ids of the service and the
            // resource, since the request record has no reader for them. An absent method becomes
            // GET.
            step.method = readMethod(wordOf(map, "method", place), place);
            step.path = optionalText(map, "path", place);
            RestRequest request;
            request.id = step.id;
            request.name = step.name;
            restRequestFields(map, place, request);
            // step.request takes either kind of request, and step.type, set above, tells which one
            // it is.
            step.request = std::move(request);
            readAssertions();
            break;
        }
        case StepType::Transfer:
            if (const auto* items = listOf(map, "transfers", place + ".transfers")) {
                step.transfers.reserve(items->size());
                for (const auto& item : *items) step.transfers.push_back(transfer(item, place));
            }
            break;
        case StepType::Properties:
            step.properties = properties(map, place + ".properties");
            break;
        case StepType::Delay:
            // 1000 applies when the key is absent or not a number; 0 is a number and is kept.
            step.delayMs = numberOr(map, "delayMs", 1000);
            break;
        case StepType::Goto:
            // Conditions stay in file order. Their texts may all be empty, and whether the target
            // step exists is not looked up here, where the later steps of the case have not been
            // read yet.
            if (const auto* items = listOf(map, "conditions", place + ".conditions")) {
                step.conditions.reserve(items->size());
                for (const auto& item : *items) {
                    const auto& conditionMap = expectMap(item, place + ".conditions");
                    Condition condition;
                    condition.name = optionalText(conditionMap, "name", "condition");
                    condition.expression = optionalText(conditionMap, "expression", "condition");
                    condition.targetStep = optionalText(conditionMap, "targetStep", "condition");
                    step.conditions.push_back(std::move(condition));
                }
            }
            break;
        case StepType::Script: {
            const YamlNode* language = map.find("language");
            // Unlike an unknown step type, an unknown language is no fault: everything but exactly
            // "javascript" becomes Groovy, including an absent key and the spelling "JavaScript".
            step.language = language && language->kind == Kind::String && language->text == "javascript"
                                ? ScriptLanguage::Javascript
                                : ScriptLanguage::Groovy;
            step.script = optionalText(map, "script", place);
            break;
        }
    }
    return step;
}

// Works like testStep: the type must be known and decides which keys are read, and the rest are
// ignored. The name is optional, and without it the place shows Assertion „undefined“.
Assertion Reader::assertion(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": assertion");
    const std::string place = nested(owner, quoted("Assertion", placeName(map)));
    Assertion result;
    auto word = wordOf(map, "type", place);
    auto type = word ? parseAssertionType(*word) : std::nullopt;
    if (!type) failValue("file.unknownType", place, word ? *word : std::string(kUndefined));
    result.type = *type;
    result.name = optionalText(map, "name", place);
    result.disabled = trueOnly(map, "disabled");
    switch (result.type) {
        case AssertionType::Contains:
        case AssertionType::NotContains:
            result.token = optionalText(map, "token", place);
            result.ignoreCase = trueOnly(map, "ignoreCase");
            result.useRegex = trueOnly(map, "useRegex");
            break;
        case AssertionType::Xpath:
        case AssertionType::JsonPath:
            // Only Xpath and JsonPath read this key. The fallthrough then lets them share path and
            // expected with the two kinds below, so the order of these case labels matters.
            result.allowWildcards = trueOnly(map, "allowWildcards");
            [[fallthrough]];
        case AssertionType::JsonPathExists:
        case AssertionType::JsonPathCount:
            result.path = optionalText(map, "path", place);
            result.expected = optionalText(map, "expected", place);
            break;
        case AssertionType::HttpStatus:
        case AssertionType::InvalidHttpStatus:
            // The codes stay one text; taking them apart is not part of reading. A single unquoted
            // 200 is accepted, since textValue also takes numbers.
            result.codes = optionalText(map, "codes", place);
            break;
        case AssertionType::Sla:
            result.maxMs = numberOr(map, "maxMs", 1000);
            break;
        case AssertionType::Unsupported:
            // Both texts are taken over without being interpreted, so an assertion that has no
            // type of its own here can still be loaded with its data.
            result.soapUiType = optionalText(map, "soapUiType", place);
            result.config = optionalText(map, "config", place);
            break;
        // These four have no settings beyond name and disabled. Listing them instead of writing a
        // default branch lets a compiler warn when a new type is added but not handled.
        case AssertionType::SoapResponse:
        case AssertionType::SoapFault:
        case AssertionType::NotSoapFault:
        case AssertionType::SchemaCompliance:
            break;
    }
    return result;
}

Transfer Reader::transfer(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": transfer");
    const std::string place = nested(owner, quoted("Transfer", placeName(map)));
    Transfer result;
    result.name = optionalText(map, "name", place);
    result.disabled = trueOnly(map, "disabled");
    // Reads one side of the transfer. An absent or null side is no fault and gives a TransferEnd
    // as constructed; a side that is present must be a map, and its faults are reported under, for
    // example, "….source.step".
    auto end = [&](std::string_view key) {
        TransferEnd transferEnd;
        const std::string where = place + "." + std::string(key);
        const YamlNode* value = map.find(key);
        if (isMissing(value)) return transferEnd;
        const auto& endMap = expectMap(*value, where);
        transferEnd.step = optionalText(endMap, "step", where);
        transferEnd.property = optionalText(endMap, "property", where);
        transferEnd.path = optionalText(endMap, "path", where);
        return transferEnd;
    };
    result.source = end("source");
    result.target = end("target");
    result.setNullOnMissingSource = trueOnly(map, "setNullOnMissingSource");
    result.ignoreEmpty = trueOnly(map, "ignoreEmpty");
    result.transferToAll = trueOnly(map, "transferToAll");
    return result;
}

LoadTest Reader::loadTest(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": loadTest");
    // The place is the owner's with a fixed word, so it does not contain the load test's name, and
    // two load tests of one case look alike in a message.
    const std::string place = owner + ".loadTest";
    LoadTest test;
    test.id = requiredText(map, "id", place);
    test.name = optionalText(map, "name", place, "Last-Test");
    // Guarantees at least one thread: an absent or negative number gives 5, while 0 and 0.3 come
    // out of nonNegativeOr as 0 and are raised to 1. The explicit template type is needed because
    // the literal 1 is an int and max wants both arguments of one type.
    test.threads = std::max<std::int64_t>(1, nonNegativeOr(map, "threads", 5));
    const YamlNode* limitType = map.find("limitType");
    // Anything but the text "count" means a limit by time, without a fault.
    test.limitType = limitType && limitType->kind == Kind::String && limitType->text == "count"
                         ? LimitType::Count
                         : LimitType::Time;
    // One number serves both limit types and so does its default: a load test limited by count
    // that gives no limit gets a count of 60.
    test.limit = nonNegativeOr(map, "limit", 60);
    test.rampUpSec = nonNegativeOr(map, "rampUpSec", 0);
    test.delayMs = nonNegativeOr(map, "delayMs", 0);
    return test;
}

// Operations receive the service's place, which starts their messages with Mock and the quoted
// name.
MockService Reader::mockService(const YamlNode& node) {
    const auto& map = expectMap(node, "mockService");
    const std::string place = quoted("Mock", placeName(map));
    MockService service;
    service.id = requiredText(map, "id", place);
    service.name = requiredText(map, "name", place);
    service.port = numberOr(map, "port", 8088);
    service.path = optionalText(map, "path", place);
    // The key in the file is "public", but that is a reserved word in C++, hence the member's
    // different name. Absent means false.
    service.isPublic = trueOnly(map, "public");
    if (const auto* operations = listOf(map, "operations", place + ".operations")) {
        service.operations.reserve(operations->size());
        for (const auto& item : *operations) service.operations.push_back(mockOperation(item, place));
    }
    return service;
}

// Reads the fields of both kinds whatever kind says, in contrast to testStep, which picks keys by
// type. A SOAP operation that has a path in the file therefore keeps it.
MockOperation Reader::mockOperation(const YamlNode& node, const std::string& owner) {
    const auto& map = expectMap(node, owner + ": operation");
    const std::string place = nested(owner, placeName(map));
    MockOperation operation;
    operation.id = requiredText(map, "id", place);
    operation.name = optionalText(map, "name", place);
    const YamlNode* kind = map.find("kind");
    // Everything but the text "rest" counts as SOAP, an absent kind included, and no other value
    // is a fault.
    operation.kind =
        kind && kind->kind == Kind::String && kind->text == "rest" ? MockKind::Rest : MockKind::Soap;
    operation.interfaceId = optionalText(map, "interfaceId", place);
    operation.operationId = optionalText(map, "operationId", place);
    operation.soapAction = optionalText(map, "soapAction", place);
    operation.requestElement = optionalText(map, "requestElement", place);
    // Only a non-empty word goes to readMethod. Absent, null and empty leave the method as
    // constructed; passing an absent word on would set it to GET instead.
    if (auto method = wordOf(map, "method", place); method && !method->empty()) {
        operation.method = readMethod(method, place);
    }
    operation.path = optionalText(map, "path", place);
    // An absent or null dispatch keeps the value the operation starts with, while an unknown word
    // is a fault.
    if (auto word = wordOf(map, "dispatch", place)) {
        auto dispatch = parseDispatch(*word);
        if (!dispatch) failValue("file.unknownDispatch", place, *word);
        operation.dispatch = *dispatch;
    }
    if (const auto* rules = listOf(map, "rules", place + ".rules")) {
        operation.rules.reserve(rules->size());
        for (const auto& item : *rules) {
            const auto& ruleMap = expectMap(item, place + ".rules");
            MockRule rule;
            rule.name = optionalText(ruleMap, "name", "rule");
            const YamlNode* source = ruleMap.find("source");
            // An unknown source is no fault, unlike an unknown dispatch: the rule keeps the source
            // its type starts with. The three comparisons exclude one another, so at most one of
            // them assigns.
            if (source && source->kind == Kind::String) {
                if (source->text == "query") rule.source = RuleSource::Query;
                if (source->text == "header") rule.source = RuleSource::Header;
                if (source->text == "path") rule.source = RuleSource::Path;
            }
            rule.expression = optionalText(ruleMap, "expression", "rule");
            rule.value = optionalText(ruleMap, "value", "rule");
            rule.response = optionalText(ruleMap, "response", "rule");
            operation.rules.push_back(std::move(rule));
        }
    }
    operation.expression = optionalText(map, "expression", place);
    operation.script = optionalText(map, "script", place);
    // Taken as plain text, like the response of each rule above. The responses themselves are read
    // only below, so neither text is matched against them.
    operation.defaultResponse = optionalText(map, "defaultResponse", place);
    if (const auto* responses = listOf(map, "responses", place + ".responses")) {
        operation.responses.reserve(responses->size());
        for (const auto& item : *responses) {
            const auto& responseMap = expectMap(item, place + ": response");
            const std::string responsePlace = nested(place, placeName(responseMap));
            MockResponseDef response;
            response.id = requiredText(responseMap, "id", responsePlace);
            response.name = requiredText(responseMap, "name", responsePlace);
            // A response without a number here gets status 200, and likewise no delay further
            // down; text in either key has the same effect as leaving it out.
            response.status = numberOr(responseMap, "status", 200);
            response.mediaType = optionalText(responseMap, "mediaType", responsePlace);
            response.delayMs = numberOr(responseMap, "delayMs", 0);
            response.headers = headers(responseMap, responsePlace);
            response.body = optionalText(responseMap, "body", responsePlace);
            operation.responses.push_back(std::move(response));
        }
    }
    return operation;
}

// Checks the format before anything else, so that a foreign or newer file gets a message saying so
// and not a fault from some record. After that the order of the sections decides which of several
// faults is reported, as the first one ends the read.
Project Reader::read(const YamlNode& root) {
    if (root.kind != Kind::Mapping) failAt("file.expectObject", "Projekt");
    const YamlNode* version = root.find("quillmar");
    // This key marks the text as a project file. A value that is not a number counts the same as
    // no key at all.
    if (!version || version->kind != Kind::Number) throw ReadFault{text("file.noQuillmar")};
    // Compared before any rounding, so with format version 1 a file marked 1 passes and one marked
    // 1.5 is already too new. Smaller numbers pass as well. The message shows the version as the
    // file has it.
    if (version->number > kProjectFormatVersion) fail("file.newer", {{"version", version->text}});

    Project project;
    project.definitions = definitions(root);
    if (const auto* items = listOf(root, "interfaces", "interfaces")) {
        project.interfaces.reserve(items->size());
        for (const auto& item : *items) project.interfaces.push_back(interface(item));
    }
    if (const auto* items = listOf(root, "restServices", "restServices")) {
        project.restServices.reserve(items->size());
        for (const auto& item : *items) project.restServices.push_back(restService(item));
    }
    if (const auto* items = listOf(root, "board", "board")) {
        for (const auto& item : *items) {
            // An item that names no known request is dropped without a fault, so a leftover id
            // does not make the project unreadable. Lists and maps are skipped in the same way. An
            // id that is listed twice is also added twice.
            if (item.isScalar() && item.kind != Kind::Null && m_requestIds.count(item.text)) {
                project.board.push_back(item.text);
            }
        }
    }
    if (const auto* items = listOf(root, "collections", "collections")) {
        project.collections.reserve(items->size());
        for (const auto& item : *items) {
            const auto& map = expectMap(item, "collections");
            Collection collection;
            collection.id = requiredText(map, "id", "collections");
            collection.name = requiredText(map, "name", "collections");
            // In contrast to the board, these items are not checked against m_requestIds, so an id
            // without a request stays in the collection.
            collection.items = textList(map, "items", "collections.items");
            project.collections.push_back(std::move(collection));
        }
    }
    // Required like the ids and names of other records, but read after the sections above, so a
    // fault in an interface is reported before a missing project id.
    project.id = requiredText(root, "id", {});
    project.name = requiredText(root, "name", {});
    project.properties = properties(root, "properties");
    if (const auto* items = listOf(root, "environments", "environments")) {
        project.environments.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            // The index appears only when the entry is not a map. A missing id is reported as
            // "environments.id", whichever environment lacks it.
            const auto& map = expectMap((*items)[i], "environments[" + std::to_string(i) + "]");
            Environment environment;
            environment.id = requiredText(map, "id", "environments");
            environment.name = requiredText(map, "name", "environments");
            environment.properties = properties(map, "environments.properties");
            project.environments.push_back(std::move(environment));
        }
    }
    project.auth = auth(root, "auth");
    project.tls = tls(root);
    if (const auto* items = listOf(root, "testSuites", "testSuites")) {
        project.testSuites.reserve(items->size());
        for (const auto& item : *items) project.testSuites.push_back(testSuite(item));
    }
    if (const auto* items = listOf(root, "mockServices", "mockServices")) {
        project.mockServices.reserve(items->size());
        for (const auto& item : *items) project.mockServices.push_back(mockService(item));
    }
    return project;
}

}  // namespace

// The boundary at which a thrown fault becomes an Error. The project is built inside the try block
// and returned only when complete, so the caller gets either a whole Project or a message.
Result<Project> readProject(std::string_view fileText) {
    try {
        auto tree = detail::parseYaml(fileText);
        // Syntax errors come back from parseYaml as a value, not as a ReadFault, and are wrapped
        // in a message of their own here.
        if (!tree) return Error{text("file.invalidYaml", {{"error", tree.error()}})};
        Reader reader;
        return reader.read(*tree);
    } catch (const ReadFault& fault) {
        // fail has already looked up this text, so it is passed on as it is, without the wrapper
        // for invalid YAML.
        return Error{fault.message};
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would otherwise catch bad_alloc too,
        // as it derives from that class. The fixed wording replaces what(), whose text depends on
        // the standard library.
        return Error{text("file.invalidYaml", {{"error", "not enough memory"}})};
    } catch (const std::exception& error) {
        // Catches what else the standard library or the parser may throw, which keeps the promise
        // that readProject does not throw for such errors.
        return Error{text("file.invalidYaml", {{"error", error.what()}})};
    }
}

}  // namespace quillmar::model
