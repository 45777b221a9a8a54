/*
 * Translates between the enumerations of a project and the words that stand for them in its file,
 * creates fresh projects and ids, and settles which authentication a request uses. The larger
 * enumerations share one name table per type: the name function indexes it by enumerator value,
 * and the parse function searches it through parseName and turns the index back into an
 * enumerator. Table order and enumerator order must therefore stay equal, or both directions shift
 * together. Small enumerations use a comparison or a switch instead of a table. Nothing here keeps
 * mutable state.
 */
#include "ProjectRecords.h"

#include "Messages.h"

#include <QUuid>

namespace quillmar::model {
namespace {

// Linear search whose hit index becomes the enumerator, so it works only for enumerations that
// count up from zero without gaps. "PUT" is found at index 2 of kHttpMethodNames and gives
// HttpMethod::Put.
template <typename Enum, std::size_t N>
std::optional<Enum> parseName(std::string_view text, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// The words of each enumeration, in the order of its enumerators.
constexpr std::array<std::string_view, 7> kHttpMethodNames = {"GET",    "POST", "PUT",    "PATCH",
                                                              "DELETE", "HEAD", "OPTIONS"};
constexpr std::array<std::string_view, 6> kAuthTypeNames = {"inherit", "none",   "basic",
                                                            "bearer",  "digest", "ntlm"};
constexpr std::array<std::string_view, 4> kParamStyleNames = {"query", "template", "matrix", "header"};
constexpr std::array<std::string_view, 14> kAssertionTypeNames = {
    "soapResponse", "soapFault",  "notSoapFault",   "schemaCompliance", "contains",   "notContains",
    "xpath",        "jsonPath",   "jsonPathExists", "jsonPathCount",    "httpStatus", "invalidHttpStatus",
    "sla",          "unsupported"};
constexpr std::array<std::string_view, 7> kStepTypeNames = {
    "request", "restRequest", "transfer", "properties", "delay", "goto", "script"};
constexpr std::array<std::string_view, 5> kDispatchNames = {"sequence", "random", "rules", "expression",
                                                            "script"};

}  // namespace

std::string newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

Project newProject(std::optional<std::string> name) {
    Project project;
    project.id = newId();
    // Tests whether a name was given, not whether it has text: an empty string that is passed in
    // stays the project's name.
    project.name = name ? std::move(*name) : text("app.newProject");
    return project;
}

const std::array<HttpMethod, 7>& httpMethods() {
    // Static storage makes the returned reference valid for the whole run of the program.
    static constexpr std::array<HttpMethod, 7> methods = {
        HttpMethod::Get,    HttpMethod::Post, HttpMethod::Put,    HttpMethod::Patch,
        HttpMethod::Delete, HttpMethod::Head, HttpMethod::Options};
    return methods;
}

std::string_view httpMethodName(HttpMethod method) {
    // The index is not checked, here or in the other table lookups, so the value must be a
    // declared enumerator. A new enumerator needs its word at the same position of the table.
    return kHttpMethodNames[static_cast<std::size_t>(method)];
}
std::string_view authTypeName(AuthType type) {
    return kAuthTypeNames[static_cast<std::size_t>(type)];
}
std::string_view paramStyleName(ParamStyle style) {
    return kParamStyleNames[static_cast<std::size_t>(style)];
}
std::string_view soapVersionName(SoapVersion version) {
    return version == SoapVersion::Soap12 ? "1.2" : "1.1";
}
std::string_view assertionTypeName(AssertionType type) {
    return kAssertionTypeNames[static_cast<std::size_t>(type)];
}
std::string_view stepTypeName(StepType type) {
    return kStepTypeNames[static_cast<std::size_t>(type)];
}
std::string_view scriptLanguageName(ScriptLanguage language) {
    return language == ScriptLanguage::Javascript ? "javascript" : "groovy";
}
std::string_view limitTypeName(LimitType type) {
    return type == LimitType::Count ? "count" : "time";
}
std::string_view ruleSourceName(RuleSource source) {
    switch (source) {
        case RuleSource::Query:
            return "query";
        case RuleSource::Header:
            return "header";
        case RuleSource::Path:
            return "path";
        case RuleSource::Body:
            // Body leaves the switch and shares the final return, which gives the function a
            // result on every path.
            break;
    }
    return "body";
}
std::string_view mockKindName(MockKind kind) {
    return kind == MockKind::Rest ? "rest" : "soap";
}
std::string_view dispatchName(Dispatch dispatch) {
    return kDispatchNames[static_cast<std::size_t>(dispatch)];
}

std::optional<HttpMethod> parseHttpMethod(std::string_view text) {
    return parseName<HttpMethod>(text, kHttpMethodNames);
}
std::optional<AuthType> parseAuthType(std::string_view text) {
    auto type = parseName<AuthType>(text, kAuthTypeNames);
    // Comparing an empty optional with a value is false, so an unknown word passes on as nullopt
    // from the search and only a found "inherit" is turned into one.
    if (type == AuthType::Inherit) return std::nullopt;
    return type;
}
std::optional<ParamStyle> parseParamStyle(std::string_view text) {
    return parseName<ParamStyle>(text, kParamStyleNames);
}
std::optional<AssertionType> parseAssertionType(std::string_view text) {
    return parseName<AssertionType>(text, kAssertionTypeNames);
}
std::optional<StepType> parseStepType(std::string_view text) {
    return parseName<StepType>(text, kStepTypeNames);
}
std::optional<Dispatch> parseDispatch(std::string_view text) {
    return parseName<Dispatch>(text, kDispatchNames);
}

// The result points into own or into project, so it is valid only while that object lives and its
// settings are not replaced.
const AuthSettings* effectiveAuth(const std::optional<AuthSettings>& own, const Project& project) {
    const AuthSettings* chosen = nullptr;
    // An own type of None is chosen here and does not fall back to the project. With own None and
    // a project set to Basic, chosen is the own record and the check below returns nullptr, so the
    // request goes without authentication.
    if (own && own->type != AuthType::Inherit) {
        chosen = &*own;
    } else if (project.auth) {
        chosen = &*project.auth;
    }
    if (!chosen || chosen->type == AuthType::None || chosen->type == AuthType::Inherit) return nullptr;
    return chosen;
}

}  // namespace quillmar::model
