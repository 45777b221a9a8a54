/*
 * Converts the text of a SoapUI project into the program's own project model and reports what was
 * left out. importSoapUiProject checks size and root element, then walks interfaces, test suites
 * and mock services in that order, handing one Context to the readers, which collect the project,
 * the tallies and a possible abort message in it. REST resources are flattened from a tree into a
 * list, with parameters and paths passed down on the way. Apart from that, the kind of a file can
 * be told from its first tag without parsing, which also serves to recognise a folder that holds a
 * composite project.
 */
#include "SoapUiImport.h"

#include "SoapUiConvert.h"
#include "SoapUiDefinitions.h"
#include "host/BlockingWork.h"
#include "model/Messages.h"
#include "model/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace quillmar::rest {
namespace {

using namespace soapui;

// Namespace of the type attribute that tells REST from WSDL interfaces.
constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// The character is taken as unsigned char because tolower is undefined for negative values, which
// bytes of UTF-8 text can be.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The size test must come first: with a longer ending the subtraction would wrap around and substr
// would throw.
bool endsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Blank entries are dropped, so the first element, which callers use as the default endpoint, is
// never empty.
std::vector<std::string> readEndpoints(xmlNodePtr owner) {
    std::vector<std::string> endpoints;
    for (xmlNodePtr endpoint : children(child(owner, "endpoints"), "endpoint")) {
        std::string value = model::trimmed(textOf(endpoint));
        if (!value.empty()) endpoints.push_back(std::move(value));
    }
    return endpoints;
}

// The setting whose id ends with suffix (first match).
xmlNodePtr findSetting(xmlNodePtr element, std::string_view suffix) {
    for (xmlNodePtr setting : children(child(element, "settings"), "setting")) {
        if (endsWith(attributeOr(setting, "id"), suffix)) return setting;
    }
    return nullptr;
}

// The headers are stored as an XML fragment inside the text of a setting, so that text is parsed
// as a document of its own. Entries without a key are dropped; repeated names stay, in document
// order.
std::vector<model::Header> readHeaders(xmlNodePtr element, Context& context) {
    std::vector<model::Header> headers;
    xmlNodePtr setting = findSetting(element, "request-headers");
    if (!setting) return headers;
    std::string text = textOf(setting);
    // Text without this word can hold no header, so it is not parsed and cannot abort the import.
    if (text.find("entry") == std::string::npos) return headers;
    // An XML declaration cannot stand inside the wrapper; SoapUI's fragments use the con prefix.
    if (const std::string start = model::trimmed(text); start.rfind("<?xml", 0) == 0) {
        const auto end = start.find("?>");
        text = end == std::string::npos ? start : start.substr(end + 2);
    }
    // The wrapper gives the fragment the single root that XML demands and binds the con prefix,
    // which would otherwise be undeclared here.
    const std::string wrapped = "<headers xmlns:con=\"" + std::string(kSoapUiNamespace) + "\">" + text + "</headers>";
    ParsedXml parsed = parseSafely(wrapped);
    if (!parsed.document) {
        // Only the first malformed setting is kept as the message. The caller gets no headers and
        // carries on; importSoapUiProject looks at abort once everything is read.
        if (!context.abort) {
            context.abort = model::text("xml.invalid", {{"what", "Request-Header"}, {"error", parsed.error}});
        }
        return headers;
    }
    std::vector<xmlNodePtr> entries;
    collectDescendants(xmlDocGetRootElement(parsed.document.get()), "entry", entries);
    for (xmlNodePtr entry : entries) {
        std::string name = attributeOr(entry, "key");
        if (name.empty()) continue;
        headers.push_back(model::Header{std::move(name), attributeOr(entry, "value"), true});
    }
    return headers;
}

// Milliseconds. A missing setting, text that is not a number, zero and negative values all give
// 60000.
std::int64_t readTimeout(xmlNodePtr element) {
    xmlNodePtr setting = findSetting(element, "socket_timeout");
    if (!setting) return 60000;
    const std::optional<std::int64_t> value = number(textOf(setting));
    return value && *value > 0 ? *value : 60000;
}

std::vector<model::Param> readParamDefaults(xmlNodePtr owner) {
    std::vector<model::Param> params;
    for (xmlNodePtr parameter : children(child(owner, "parameters"), "parameter")) {
        model::Param param;
        param.name = childText(parameter, "name");
        // A value element wins over the default even when it is empty, since its presence is
        // tested and not its text.
        if (xmlNodePtr value = child(parameter, "value")) {
            param.value = textOf(value);
        } else {
            param.value = childText(parameter, "default");
        }
        param.style = paramStyleOf(childText(parameter, "style", "QUERY"));
        params.push_back(std::move(param));
    }
    return params;
}

// Keeps the order and merges nothing: a name in both lists appears twice, the one from first
// ahead.
std::vector<model::Param> joined(const std::vector<model::Param>& first, const std::vector<model::Param>& second) {
    std::vector<model::Param> out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Joins with exactly one slash: "/api/" and "/v1" give "/api/v1", an empty parent and "pets" give
// "/pets". A child path that is empty or only slashes gives the parent without its trailing
// slashes, so the result may be empty.
std::string joinPath(std::string_view parent, std::string_view childPath) {
    while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
    while (!childPath.empty() && childPath.front() == '/') childPath.remove_prefix(1);
    if (childPath.empty()) return std::string(parent);
    std::string out(parent);
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    // With an empty parent the text is already the single slash put in above, and a second one
    // would give "//pets".
    if (out != "/") out += '/';
    out += childPath;
    return out;
}

// True for names that say nothing about the request: "Request 1", "request", "12" and also an
// empty name, since all_of holds for an empty tail. "Request 1a" is not generic because of its
// letter.
bool isGenericName(std::string_view name) {
    std::string text = lower(model::trimmed(name));
    std::string_view tail = text;
    if (tail.rfind("request", 0) == 0) tail.remove_prefix(7);
    while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.front()))) tail.remove_prefix(1);
    return std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Gives generic requests the name of their method. For a method "getPet" a lone "Request 1"
// becomes "getPet"; with several requests it becomes "getPet – Request 1", so that they stay
// distinguishable. Names that are not generic are kept.
void renameGenericRequests(model::RestMethod& method) {
    const std::string name = model::trimmed(method.name);
    // A method named only after its HTTP verb, such as "GET", would add nothing to the request
    // name.
    if (name.empty() || lower(name) == lower(model::httpMethodName(method.method))) return;
    for (auto& request : method.requests) {
        if (!isGenericName(request.name)) continue;
        if (method.requests.size() == 1) {
            request.name = name;
        } else {
            const std::string own = model::trimmed(request.name);
            request.name = name + " – " + (own.empty() ? std::string("Request") : own);
        }
    }
}

// Adds one resource and then, by recursion, the nested ones, so a parent stands before its
// children in the flat list of the service. Each level passes down its full path and all
// parameters gathered so far, which makes every entry complete without its parent.
void readResource(xmlNodePtr element, const std::string& parentPath, const std::vector<model::Param>& inherited,
                  const std::string& defaultEndpoint, model::RestService& service, Context& context) {
    model::RestResource resource;
    resource.id = model::newId();
    resource.path = joinPath(parentPath, attributeOr(element, "path"));
    resource.params = joined(inherited, readParamDefaults(element));
    resource.name = attributeOr(element, "name");
    // A resource without a name is shown by its path, and by "/" when that is empty too.
    if (resource.name.empty()) resource.name = resource.path.empty() ? "/" : resource.path;
    for (xmlNodePtr methodElement : children(element, "method")) {
        model::RestMethod method;
        method.id = model::newId();
        method.name = attributeOr(methodElement, "name");
        method.method = httpMethodOf(attributeOr(methodElement, "method"));
        method.params = readParamDefaults(methodElement);
        // Starting parameters of each request of this method: those of the outer resources, then
        // of this one, then of the method.
        const std::vector<model::Param> defaults = joined(resource.params, method.params);
        for (xmlNodePtr request : children(methodElement, "request")) {
            method.requests.push_back(readRestRequest(request, defaultEndpoint, defaults, context));
        }
        // Runs after all requests are read, because their number decides the form of the new
        // names.
        renameGenericRequests(method);
        resource.methods.push_back(std::move(method));
    }
    // Copied before the move below, which empties the resource. A reference into the list would
    // not do either: the recursion appends to it and may move its elements.
    const std::string path = resource.path;
    const std::vector<model::Param> params = resource.params;
    service.resources.push_back(std::move(resource));
    for (xmlNodePtr nested : children(element, "resource")) {
        readResource(nested, path, params, defaultEndpoint, service, context);
    }
}

model::RestService readRestService(xmlNodePtr element, Context& context) {
    model::RestService service;
    service.id = model::newId();
    service.name = attributeOr(element, "name", "REST-Service");
    service.endpoints = readEndpoints(element);
    // Serves as the parent path of the top resources, which inherit no parameters.
    const std::string basePath = attributeOr(element, "basePath");
    const std::string defaultEndpoint = service.endpoints.empty() ? std::string() : service.endpoints.front();
    for (xmlNodePtr resource : children(element, "resource")) {
        readResource(resource, basePath, {}, defaultEndpoint, service, context);
    }
    return service;
}

// Imports the interface even when its cached definitions cannot be read; that case only adds a
// line to cacheLines, which ends up among the skipped entries of the result.
model::Interface readSoapInterface(xmlNodePtr element, Context& context, std::vector<std::string>& cacheLines) {
    model::Interface interface;
    interface.id = model::newId();
    interface.name = attributeOr(element, "name");
    interface.bindingName = attributeOr(element, "bindingName");
    interface.soapVersion =
        attributeOr(element, "soapVersion") == "1_2" ? model::SoapVersion::Soap12 : model::SoapVersion::Soap11;
    interface.endpoints = readEndpoints(element);

    xmlNodePtr cache = child(element, "definitionCache");
    CachedParts cached = readDefinitionCache(cache);
    // The key of the definitions is the first of these that is not empty: the rootPart of the
    // cache, the definition attribute of the interface, the URL of the first cached part. The
    // interface refers to its documents by this same text, so both must stay equal.
    std::string root = attributeOr(cache, "rootPart");
    if (root.empty()) root = attributeOr(element, "definition");
    if (root.empty() && !cached.parts.empty()) root = cached.parts.front().url;
    interface.definitionUrl = root;
    if (!cached.undecodable.empty()) {
        cacheLines.push_back(model::text("soapui.cacheUndecodable",
                                         {{"name", interface.name}, {"error", cached.undecodable}}));
    } else if (!cached.parts.empty() && !root.empty() && !context.project.definitions.contains(root)) {
        context.project.definitions.emplace(root, std::move(cached.parts));
    }

    const std::string defaultEndpoint = interface.endpoints.empty() ? std::string() : interface.endpoints.front();
    for (xmlNodePtr operationElement : children(element, "operation")) {
        model::Operation operation;
        operation.id = model::newId();
        operation.name = attributeOr(operationElement, "name");
        operation.soapAction = attributeOr(operationElement, "action");
        for (xmlNodePtr call : children(operationElement, "call")) {
            operation.requests.push_back(readSoapRequest(call, defaultEndpoint, context));
        }
        interface.operations.push_back(std::move(operation));
    }
    return interface;
}

// A pass of its own over the whole tree, as the request readers do not ask readCredentials for the
// unsupported type. It counts credentials elements wherever they stand, and those without any
// login count in neither tally.
void classifyCredentials(xmlNodePtr root, Context& context) {
    std::vector<xmlNodePtr> all;
    collectDescendants(root, "credentials", all);
    for (xmlNodePtr credentials : all) {
        std::string unsupported;
        if (readCredentials(credentials, &unsupported)) {
            ++context.tally.authentications;
        } else if (!unsupported.empty()) {
            tallyType(context.tally.unsupportedCredentials, unsupported);
        }
    }
}

// The local name of the first start tag, and whether that tag declares the SoapUI namespace.
std::pair<std::string, bool> rootTag(std::string_view text) {
    // Only a text that starts as XML: JSON and YAML descriptions may quote markup further down.
    std::size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size() || text[at] != '<') return {};
    // Checked at the start of each round, so a long run of declarations and comments is not
    // followed past the first 64 KiB.
    const std::size_t limit = std::min<std::size_t>(text.size(), 1u << 16);
    while (at < limit) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size()) return {};
        const char next = text[at + 1];
        if (next == '?' || next == '!') {
            // Declarations, comments and a document type: skip to their end.
            const std::string_view close = text.substr(at, 4) == "<!--" ? "-->" : ">";
            // Leaves the position on the closing mark; the next round searches from there for the
            // following tag. Comments need their own mark because they may contain ">".
            at = text.find(close, at + 2);
            if (at == std::string_view::npos) return {};
            continue;
        }
        const std::size_t end = text.find('>', at);
        // A tag without its end, as in a file head cut at a fixed length, is read up to the end of
        // the text.
        const std::string_view tag = text.substr(at + 1, end == std::string_view::npos ? text.size() : end - at - 1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd])) && tag[nameEnd] != '/') {
            ++nameEnd;
        }
        std::string_view name = tag.substr(0, nameEnd);
        // The prefix is free to choose in XML, so "con:soapui-project" and "soapui-project" must
        // give the same name.
        if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        return {std::string(name), tag.find(kSoapUiNamespace) != std::string_view::npos};
    }
    return {};
}

}  // namespace

namespace soapui {

void tallyType(std::vector<std::pair<std::string, long long>>& counts, const std::string& type) {
    for (auto& [name, count] : counts) {
        if (name == type) {
            ++count;
            return;
        }
    }
    counts.emplace_back(type, 1);
}

// Fills unsupportedType only for a type that asks for a login unknown here. It stays untouched
// when there is no login, which lets classifyCredentials tell the two empty results apart.
std::optional<model::AuthSettings> readCredentials(xmlNodePtr credentials, std::string* unsupportedType) {
    if (!credentials) return std::nullopt;
    const std::string type = model::trimmed(childText(credentials, "authType"));
    const std::string user = childText(credentials, "username");
    const std::string password = childText(credentials, "password");
    const std::string domain = childText(credentials, "domain");
    std::optional<model::AuthType> mapped;
    if (type == "Basic") mapped = model::AuthType::Basic;
    if (type == "NTLM") mapped = model::AuthType::Ntlm;
    if (type == "Digest") mapped = model::AuthType::Digest;
    // The global settings are not part of the project. With a user name the element still holds a
    // usable login and becomes Basic; without one it counts as no login.
    if (type == "Global HTTP Settings" && !user.empty()) mapped = model::AuthType::Basic;
    if (!mapped) {
        const bool none = type.empty() || type == "No Authorization" || type == "Global HTTP Settings";
        if (!none && unsupportedType) *unsupportedType = type;
        return std::nullopt;
    }
    model::AuthSettings auth;
    auth.type = *mapped;
    // Empty texts leave the fields as they were created instead of setting them to an empty
    // string. The domain is taken over for NTLM alone.
    if (!user.empty()) auth.username = user;
    if (!password.empty()) auth.password = password;
    if (*mapped == model::AuthType::Ntlm && !domain.empty()) auth.domain = domain;
    return auth;
}

model::HttpMethod httpMethodOf(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return model::parseHttpMethod(upper).value_or(model::HttpMethod::Get);
}

// Case matters here, and everything but the three listed names, QUERY and unknown styles included,
// becomes a query parameter.
model::ParamStyle paramStyleOf(std::string_view text) {
    const std::string style = model::trimmed(text);
    if (style == "TEMPLATE") return model::ParamStyle::Template;
    if (style == "MATRIX") return model::ParamStyle::Matrix;
    if (style == "HEADER") return model::ParamStyle::Header;
    return model::ParamStyle::Query;
}

model::SoapRequest readSoapRequest(xmlNodePtr element, const std::string& defaultEndpoint, Context& context) {
    model::SoapRequest request;
    request.id = model::newId();
    request.name = attributeOr(element, "name", "Request");
    request.endpoint = model::trimmed(childText(element, "endpoint"));
    // An endpoint of the request itself wins; a missing or blank one falls back to the first
    // endpoint of the service or interface, which may be empty as well.
    if (request.endpoint.empty()) request.endpoint = defaultEndpoint;
    request.body = toLf(childText(element, "request"));
    request.headers = readHeaders(element, context);
    request.timeoutMs = readTimeout(element);
    request.auth = readCredentials(child(element, "credentials"));
    return request;
}

// Receives the declared parameters by value, because it writes the request's own values into them
// and the caller reuses its list for the next request. With a declared template parameter "id" and
// the entries id=7 and q=x, "id" gets the value 7 and keeps its style, while "q" is appended as a
// query parameter.
model::RestRequest readRestRequest(xmlNodePtr element, const std::string& defaultEndpoint,
                                   std::vector<model::Param> params, Context& context) {
    model::RestRequest request;
    std::vector<xmlNodePtr> entries;
    collectDescendants(child(element, "parameters"), "entry", entries);
    for (xmlNodePtr entry : entries) {
        const std::string key = attributeOr(entry, "key");
        const auto found = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.name == key; });
        if (found != params.end()) {
            found->value = attributeOr(entry, "value");
        } else if (!key.empty()) {
            // An undeclared entry carries no style, so it is taken as a query parameter.
            params.push_back(model::Param{key, attributeOr(entry, "value"), model::ParamStyle::Query, false});
        }
    }
    request.params = std::move(params);
    request.id = model::newId();
    request.name = attributeOr(element, "name", "Request");
    request.endpoint = model::trimmed(childText(element, "endpoint"));
    if (request.endpoint.empty()) request.endpoint = defaultEndpoint;
    request.headers = readHeaders(element, context);
    request.auth = readCredentials(child(element, "credentials"));
    request.timeoutMs = readTimeout(element);
    request.mediaType = attributeOr(element, "mediaType");
    request.body = toLf(childText(element, "request"));
    return request;
}

std::vector<model::Property> readProperties(xmlNodePtr owner) {
    std::vector<model::Property> properties;
    for (xmlNodePtr property : children(child(owner, "properties"), "property")) {
        properties.push_back(model::Property{childText(property, "name"), childText(property, "value")});
    }
    return properties;
}

}  // namespace soapui

// Every failure comes back as an Error with a message for the user, and a project is returned only
// when the whole conversion ran through. Unknown interface types do not fail the import but are
// listed as skipped.
Result<SoapUiImport> importSoapUiProject(std::string_view text, std::size_t maxBytes) {
    const std::string label = model::text("file.filterSoapUi");
    // Tested before parsing, so that no tree is built for an oversized text.
    if (text.size() > maxBytes) {
        // Rounds up to whole MiB. One byte over a limit of 64 MiB is shown as 65, where rounding
        // down would print the same number for size and limit.
        const auto megabytes = [](std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
        return Error{model::text("soapui.tooLarge", {{"size", megabytes(text.size())}, {"max", megabytes(maxBytes)}})};
    }
    ParsedXml parsed = parseSafely(text);
    if (!parsed.document) return Error{model::text("xml.invalid", {{"what", label}, {"error", parsed.error}})};
    xmlNodePtr root = xmlDocGetRootElement(parsed.document.get());
    // Settings files and the parts of a composite project share the namespace of a project, so
    // each gets its own message instead of the general one.
    if (namespaceOf(root) == kSoapUiNamespace && localName(root) == "soapui-settings") {
        return Error{model::text("soapui.settingsFile")};
    }
    if (namespaceOf(root) != kSoapUiNamespace || localName(root) != "soapui-project") {
        if (namespaceOf(root) == kSoapUiNamespace) return Error{model::text("soapui.compositePart")};
        return Error{model::text("soapui.notProject")};
    }

    Context context;
    context.project = model::newProject(attributeOr(root, "name"));
    if (context.project.name.empty()) context.project.name = label;
    context.project.properties = readProperties(root);

    std::vector<std::string> interfaceLines;
    for (xmlNodePtr element : children(root, "interface")) {
        const std::string type = attributeNs(element, "type", kXsi).value_or("");
        // The type is a qualified name whose prefix may vary, as in "con:WsdlInterface", so just
        // its ending is compared.
        if (endsWith(type, "RestService")) {
            context.project.restServices.push_back(readRestService(element, context));
        } else if (endsWith(type, "WsdlInterface")) {
            context.project.interfaces.push_back(readSoapInterface(element, context, interfaceLines));
        } else {
            interfaceLines.push_back("Interface „" + attributeOr(element, "name") + "“ vom Typ " +
                                     (type.empty() ? std::string("unbekannt") : type));
        }
    }
    // Suites and mock services follow the interfaces because their readers receive the context
    // with the project built so far. Reordering these loops would leave them with an incomplete
    // one.
    for (xmlNodePtr suite : children(root, "testSuite")) {
        context.project.testSuites.push_back(readTestSuite(suite, context));
    }
    for (xmlNodePtr mock : children(root, "mockService")) {
        context.project.mockServices.push_back(readMockService(mock, false, context));
    }
    for (xmlNodePtr mock : children(root, "restMockService")) {
        context.project.mockServices.push_back(readMockService(mock, true, context));
    }
    classifyCredentials(root, context);
    if (context.abort) return Error{*context.abort};

    SoapUiImport result;
    result.skipped = std::move(interfaceLines);
    // Must come before the project is moved out, since the report is written from the same
    // context.
    writeReport(context, result);
    result.project = std::move(context.project);
    return result;
}

// Needs no more than the start of a file up to the end of its root tag, so a file head will do. A
// root that declares the namespace but is neither project nor settings counts as a composite part.
SoapUiFileKind sniffSoapUiFile(std::string_view text) {
    const auto [name, soapUiNamespace] = rootTag(text);
    if (!soapUiNamespace) return SoapUiFileKind::None;
    if (name == "soapui-project") return SoapUiFileKind::Project;
    if (name == "soapui-settings") return SoapUiFileKind::Settings;
    return SoapUiFileKind::CompositePart;
}

// Gives the message for a folder that holds a composite project, or nothing for another folder or
// a path that is not a folder. An element.order file settles it; otherwise the XML files directly
// inside are sniffed until one has a SoapUI root.
std::optional<std::string> compositeProjectMessage(const std::string& folderPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fs::path(folderPath), error)) return std::nullopt;
    const std::string name = fs::path(folderPath).filename().string();
    bool composite = fs::exists(fs::path(folderPath) / "element.order", error);
    for (const auto& entry : fs::directory_iterator(fs::path(folderPath), error)) {
        if (composite) break;
        if (!entry.is_regular_file(error) || entry.path().extension() != ".xml") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string head(4096, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        // Cuts off the zero bytes that a file shorter than the buffer leaves behind.
        head.resize(static_cast<std::size_t>(file.gcount()));
        composite = sniffSoapUiFile(head) != SoapUiFileKind::None;
    }
    if (!composite) return std::nullopt;
    return model::text("soapui.composite", {{"name", name}});
}

}  // namespace quillmar::rest

namespace quillmar::rest {

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<Result<SoapUiImport>> importSoapUiText(std::string text) {
    // The text moves into the lambda because importSoapUiProject only views it, and the parameter
    // of this function is gone once the task has been returned.
    return host::runBlocking([text = std::move(text)]() { return importSoapUiProject(text); });
}

}  // namespace quillmar::rest
