#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The records of a project: plain data, owned by their parent record, edited in place. Field names
// are the keys of the project file. Ids are text (fresh ones are version-4 UUIDs, see newId()).
namespace quillmar::model {

struct Property {
    std::string name;  // case-sensitive; an empty name is kept but ignored by property expansion
    std::string value;
    bool operator==(const Property&) const = default;
};

struct Environment {
    std::string id;
    std::string name;
    std::vector<Property> properties;
    bool operator==(const Environment&) const = default;
};

// `inherit` is only ever held in memory (a request that uses the project's settings); it is never
// written and the reader refuses it.
enum class AuthType { Inherit, None, Basic, Bearer, Digest, Ntlm };

struct AuthSettings {
    AuthType type = AuthType::None;
    // Kept only when present in the file; written only when not empty. May hold placeholders.
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> domain;
    std::optional<std::string> workstation;
    std::optional<std::string> token;
    bool operator==(const AuthSettings&) const = default;
};

// TLS settings of a project's requests. Every field may hold placeholders (a password is best
// kept in an environment: ${#Env#clientKeyPassword}); empty fields are not written.
struct TlsSettings {
    std::string caFile;       // PEM authorities trusted in addition to the system store
    std::string certFile;     // client certificate: PEM or PKCS#12 (.p12, .pfx)
    std::string keyFile;      // PEM key of a PEM certificate; empty: in certFile
    std::string keyPassword;  // of the key or the PKCS#12 file
    bool operator==(const TlsSettings&) const = default;
};

struct Header {
    std::string name;
    std::string value;
    bool enabled = true;
    bool operator==(const Header&) const = default;
};

enum class ParamStyle { Query, Template, Matrix, Header };

struct Param {
    std::string name;
    std::string value;
    ParamStyle style = ParamStyle::Query;
    bool disabled = false;
    bool operator==(const Param&) const = default;
};

struct Collection {
    std::string id;
    std::string name;
    std::vector<std::string> items;  // node ids, not checked against the tree
    bool operator==(const Collection&) const = default;
};

// A stored copy of a WSDL or of a document it imports.
struct DefinitionDocument {
    std::string url;
    std::string content;
    bool operator==(const DefinitionDocument&) const = default;
};

enum class HttpMethod { Get, Post, Put, Patch, Delete, Head, Options };

enum class SoapVersion { Soap11, Soap12 };

struct SoapRequest {
    std::string id;
    std::string name;
    std::string endpoint;
    std::int64_t timeoutMs = 60000;
    std::vector<Header> headers;
    std::optional<AuthSettings> auth;  // absent (or inherit): the project's settings apply
    std::string body;                  // the SOAP envelope
    bool operator==(const SoapRequest&) const = default;
};

struct Operation {
    std::string id;
    std::string name;  // the WSDL operation name
    std::string soapAction;
    std::optional<std::string> documentation;
    std::vector<SoapRequest> requests;
    bool operator==(const Operation&) const = default;
};

// One WSDL binding.
struct Interface {
    std::string id;
    std::string name;
    std::string type = "soap";  // the only kind there is
    SoapVersion soapVersion = SoapVersion::Soap11;
    std::string bindingName;
    std::string definitionUrl;
    std::vector<std::string> endpoints;
    std::vector<Operation> operations;
    bool operator==(const Interface&) const = default;
};

struct RestRequest {
    std::string id;
    std::string name;
    std::string endpoint;
    std::int64_t timeoutMs = 60000;
    std::vector<Param> params;
    std::vector<Header> headers;
    std::optional<AuthSettings> auth;
    std::string mediaType;
    std::string body;
    bool operator==(const RestRequest&) const = default;
};

struct RestMethod {
    std::string id;
    std::string name;
    HttpMethod method = HttpMethod::Get;
    std::vector<Param> params;
    std::vector<RestRequest> requests;
    bool operator==(const RestMethod&) const = default;
};

struct RestResource {
    std::string id;
    std::string name;
    std::string path;  // may hold {name} templates
    std::vector<Param> params;
    std::vector<RestMethod> methods;
    bool operator==(const RestResource&) const = default;
};

struct RestService {
    std::string id;
    std::string name;
    std::vector<std::string> endpoints;
    std::vector<RestResource> resources;
    bool operator==(const RestService&) const = default;
};

enum class AssertionType {
    SoapResponse,
    SoapFault,
    NotSoapFault,
    SchemaCompliance,
    Contains,
    NotContains,
    Xpath,
    JsonPath,
    JsonPathExists,
    JsonPathCount,
    HttpStatus,
    InvalidHttpStatus,
    Sla,
    Unsupported,
};

// One record for every kind; a kind uses only its own fields (the others keep their defaults and
// are not written).
struct Assertion {
    AssertionType type = AssertionType::SoapResponse;
    std::string name;
    bool disabled = false;
    // contains, notContains
    std::string token;
    bool ignoreCase = false;
    bool useRegex = false;
    // xpath, jsonPath, jsonPathExists, jsonPathCount
    std::string path;
    std::string expected;
    bool allowWildcards = false;  // xpath, jsonPath
    // httpStatus, invalidHttpStatus
    std::string codes;
    // sla
    std::int64_t maxMs = 1000;
    // unsupported: an imported assertion that cannot run, kept for the user
    std::string soapUiType;
    std::string config;
    bool operator==(const Assertion&) const = default;
};

struct TransferEnd {
    std::string step;  // a step name
    std::string property;
    std::string path;  // an XPath or JSONPath
    bool operator==(const TransferEnd&) const = default;
};

struct Transfer {
    std::string name;
    bool disabled = false;
    TransferEnd source;
    TransferEnd target;
    bool setNullOnMissingSource = false;
    bool ignoreEmpty = false;
    bool transferToAll = false;
    bool operator==(const Transfer&) const = default;
};

struct Condition {
    std::string name;
    std::string expression;
    std::string targetStep;  // a step name
    bool operator==(const Condition&) const = default;
};

enum class StepType { Request, RestRequest, Transfer, Properties, Delay, Goto, Script };

enum class ScriptLanguage { Groovy, Javascript };

// One record for every step type; a type uses only its own fields.
struct TestStep {
    std::string id;
    std::string name;  // the target of step references and transfers
    StepType type = StepType::Delay;
    bool disabled = false;

    // request: the interface operation it was made from
    std::string interfaceId;
    std::string operationId;
    // restRequest: the REST resource and method it was made from
    std::string serviceId;
    std::string resourceId;
    HttpMethod method = HttpMethod::Get;
    std::string path;
    // request and restRequest: the step's own request, whose id and name are the step's; the
    // alternative matches the type (SoapRequest for request, RestRequest for restRequest).
    std::variant<std::monostate, SoapRequest, RestRequest> request;
    std::vector<Assertion> assertions;
    // transfer
    std::vector<Transfer> transfers;
    // properties
    std::vector<Property> properties;
    // delay
    std::int64_t delayMs = 1000;
    // goto
    std::vector<Condition> conditions;
    // script
    ScriptLanguage language = ScriptLanguage::Javascript;
    std::string script;

    bool operator==(const TestStep&) const = default;
};

enum class LimitType { Time, Count };

struct LoadTest {
    std::string id;
    std::string name = "Last-Test";
    std::int64_t threads = 5;
    LimitType limitType = LimitType::Time;
    std::int64_t limit = 60;  // seconds for time, runs for count
    std::int64_t rampUpSec = 0;
    std::int64_t delayMs = 0;
    bool operator==(const LoadTest&) const = default;
};

struct TestCase {
    std::string id;
    std::string name;
    bool disabled = false;
    bool abortOnError = true;
    std::vector<Property> properties;
    std::vector<TestStep> steps;
    std::vector<LoadTest> loadTests;
    bool operator==(const TestCase&) const = default;
};

struct TestSuite {
    std::string id;
    std::string name;
    bool disabled = false;
    std::vector<Property> properties;
    std::vector<TestCase> testCases;
    bool operator==(const TestSuite&) const = default;
};

enum class RuleSource { Body, Query, Header, Path };

struct MockRule {
    std::string name;
    RuleSource source = RuleSource::Body;
    std::string expression;
    std::string value;
    std::string response;  // a response name
    bool operator==(const MockRule&) const = default;
};

struct MockResponseDef {
    std::string id;
    std::string name;  // referred to by rules and defaultResponse
    std::int64_t status = 200;
    std::string mediaType;
    std::int64_t delayMs = 0;
    std::vector<Header> headers;
    std::string body;
    bool operator==(const MockResponseDef&) const = default;
};

enum class MockKind { Soap, Rest };

enum class Dispatch { Sequence, Random, Rules, Expression, Script };

struct MockOperation {
    std::string id;
    std::string name;
    MockKind kind = MockKind::Soap;
    // Empty means absent: these keys are kept only when present and not empty.
    std::string interfaceId;
    std::string operationId;
    std::string soapAction;
    std::string requestElement;
    std::optional<HttpMethod> method;
    std::string path;
    Dispatch dispatch = Dispatch::Sequence;
    std::vector<MockRule> rules;
    std::string expression;
    std::string script;
    std::string defaultResponse;  // a response name
    std::vector<MockResponseDef> responses;
    bool operator==(const MockOperation&) const = default;
};

struct MockService {
    std::string id;
    std::string name;
    std::int64_t port = 8088;
    std::string path;       // base path of the mock
    bool isPublic = false;  // the key `public` (a C++ keyword): listen on all interfaces
    std::vector<MockOperation> operations;
    bool operator==(const MockService&) const = default;
};

struct Project {
    std::string id;
    std::string name;
    std::vector<Property> properties;
    std::vector<Environment> environments;
    std::optional<AuthSettings> auth;  // the project's default authentication
    std::optional<TlsSettings> tls;    // trust and client certificate of every request
    std::vector<std::string> board;    // ids of SOAP and REST requests
    std::vector<Collection> collections;
    std::vector<Interface> interfaces;
    std::vector<RestService> restServices;
    std::vector<TestSuite> testSuites;
    std::vector<MockService> mockServices;
    // definition URL of a WSDL -> the WSDL and the documents it imports
    std::map<std::string, std::vector<DefinitionDocument>> definitions;
    bool operator==(const Project&) const = default;
};

// The default file name of a project; a project is saved as its name plus kProjectFileEnding.
inline constexpr std::string_view kDefaultFileName = "quillmar.yaml";
inline constexpr std::string_view kProjectFileEnding = ".quillmar.yaml";

// A fresh random version-4 UUID, lower case with hyphens (36 characters).
std::string newId();

// A project with a fresh id, the given name (else the catalogue's "new project" name) and empty lists.
Project newProject(std::optional<std::string> name = std::nullopt);

// The HTTP methods in the order every method picker shows them.
const std::array<HttpMethod, 7>& httpMethods();

// The file's words for the enumerated values ("GET", "basic", "restRequest", ...).
std::string_view httpMethodName(HttpMethod method);
std::string_view authTypeName(AuthType type);
std::string_view paramStyleName(ParamStyle style);
std::string_view soapVersionName(SoapVersion version);
std::string_view assertionTypeName(AssertionType type);
std::string_view stepTypeName(StepType type);
std::string_view scriptLanguageName(ScriptLanguage language);
std::string_view limitTypeName(LimitType type);
std::string_view ruleSourceName(RuleSource source);
std::string_view mockKindName(MockKind kind);
std::string_view dispatchName(Dispatch dispatch);

// The reverse, exact (case-sensitive) match; nullopt for any other word. parseHttpMethod expects
// upper case; parseAuthType refuses "inherit", which never stands in a file.
std::optional<HttpMethod> parseHttpMethod(std::string_view text);
std::optional<AuthType> parseAuthType(std::string_view text);
std::optional<ParamStyle> parseParamStyle(std::string_view text);
std::optional<AssertionType> parseAssertionType(std::string_view text);
std::optional<StepType> parseStepType(std::string_view text);
std::optional<Dispatch> parseDispatch(std::string_view text);

// The authentication a request uses: its own unless absent or inherit, else the project's.
// nullptr means no authentication (absent, none or inherit).
const AuthSettings* effectiveAuth(const std::optional<AuthSettings>& own, const Project& project);

}  // namespace quillmar::model
