/*
 * Turns a parsed API description into a REST service with resources, methods and one request per
 * method. detectOpenApi parses the text and accepts or declines it, and importOpenApi then walks
 * the paths, reading parameters with readParameters and bodies with requestBodyFor. One
 * RefResolver serves the whole walk, so references looked up once are remembered, and one Sample
 * is handed from body to body. What the result keeps is copied into strings, so the description
 * may go away afterwards. importOpenApiText runs both steps on a worker thread, and addToProject
 * puts the finished service into a project.
 */
#include "OpenApiImport.h"

#include "model/Messages.h"
#include "model/RestUrl.h"
#include "model/TextHelpers.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>
#include <type_traits>

namespace quillmar::rest {
namespace {

using model::HttpMethod;
using model::Param;
using model::ParamStyle;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only text is lowered, so part has to be given in lower case.
bool containsNoCase(std::string_view text, std::string_view part) {
    return lowerAscii(text).find(part) != std::string::npos;
}

bool isHttpUrl(std::string_view text) {
    const std::string lower = lowerAscii(text.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Strings lose their JSON quotes here, while numbers, booleans and structures appear as JSON text.
std::string valueText(ApiValue value) {
    if (value.isString()) return std::string(value.string());
    return toJson(value);
}

// An absolute http(s) address, or any address without a base, only loses its trailing slashes;
// a relative one is resolved against the base first.
std::string normalizeUrl(const std::string& url, const std::optional<std::string>& base) {
    if (!base || isHttpUrl(url)) return withoutTrailingSlashes(url);
    const QUrl baseUrl(QString::fromStdString(*base));
    // An empty QUrl counts as invalid, so an empty address is replaced by "/", which resolves to
    // the root of the base's host. If either side or the outcome is invalid, the address is
    // returned unchanged.
    const QUrl relative(QString::fromStdString(url.empty() ? std::string("/") : url));
    if (!baseUrl.isValid() || !relative.isValid()) return url;
    const QUrl resolved = baseUrl.resolved(relative);
    if (!resolved.isValid()) return url;
    return withoutTrailingSlashes(resolved.toString().toStdString());
}

// Replaces each {name} by the default of that server variable. With region defaulting to eu,
// "{region}/v1" becomes "eu/v1"; a name without a default keeps its braces, so the user can still
// see what to fill in.
std::string substituteVariables(std::string_view url, ApiValue variables) {
    std::string out;
    std::size_t from = 0;
    while (from < url.size()) {
        const std::size_t open = url.find('{', from);
        const std::size_t close = open == std::string::npos ? std::string::npos : url.find('}', open + 1);
        // An opening brace that is never closed ends the search, and the rest is copied verbatim
        // after the loop.
        if (close == std::string::npos) break;
        out.append(url.substr(from, open - from));
        const ApiValue variable = variables[url.substr(open + 1, close - open - 1)];
        if (const ApiValue fallback = variable["default"]) {
            out += valueText(fallback);
        } else {
            out.append(url.substr(open, close - open + 1));
        }
        from = close + 1;
    }
    out.append(url.substr(std::min(from, url.size())));
    return out;
}

std::vector<Param> templateParams(const std::vector<Param>& params) {
    std::vector<Param> out;
    for (const auto& param : params) {
        if (param.style == ParamStyle::Template) out.push_back(param);
    }
    return out;
}

// The given template parameters, then an empty one per placeholder of the path that none has.
std::vector<Param> completedByPlaceholders(std::vector<Param> params, const std::string& path) {
    for (const auto& name : model::pathPlaceholders(path)) {
        const bool known =
            std::any_of(params.begin(), params.end(), [&](const Param& p) { return p.name == name; });
        if (!known) params.push_back(Param{name, "", ParamStyle::Template, false});
    }
    return params;
}

// Taken from the type of the model's own list, so the arrays below grow with it when a method is
// added there.
constexpr std::size_t kMethodCount = std::tuple_size_v<std::decay_t<decltype(model::httpMethods())>>;

// The members of a path that hold its operations, in the order of model::httpMethods().
const std::array<std::string, kMethodCount>& operationKeys() {
    // Built once on first use; the language makes that initialization thread-safe, which matters
    // as imports run on pool threads.
    static const auto keys = [] {
        std::array<std::string, kMethodCount> lower;
        for (std::size_t i = 0; i < kMethodCount; ++i)
            lower[i] = lowerAscii(model::httpMethodName(model::httpMethods()[i]));
        return lower;
    }();
    return keys;
}

// The first of operationId and summary that is not blank after trimming wins, then the HTTP
// method's own name, so a method does not end up with a blank name.
std::string methodName(ApiValue operation, HttpMethod method) {
    for (const char* key : {"operationId", "summary"}) {
        std::string name = model::trimmed(std::string(operation[key].string()));
        if (!name.empty()) return name;
    }
    return std::string(model::httpMethodName(method));
}

// Applies to operations for which no body was made, either because none is described or because
// the import's body limit is used up.
std::string defaultMediaType(HttpMethod method) {
    const bool bodyless =
        method == HttpMethod::Get || method == HttpMethod::Delete || method == HttpMethod::Head;
    return bodyless ? std::string() : std::string("application/json");
}

// The first entry mentioning json wins wherever it stands, also in forms such as
// application/problem+json. Otherwise the first entry is taken, and nothing when the list has no
// string in front.
std::optional<std::string> preferredMediaType(ApiValue list) {
    for (const ApiValue entry : list.items()) {
        if (entry.isString() && containsNoCase(entry.string(), "json")) return std::string(entry.string());
    }
    if (list.front().isString()) return std::string(list.front().string());
    return std::nullopt;
}

std::optional<RequestBody> openApi3Body(ApiValue operation, const RefResolver& resolver, SampleBudget& budget,
                                        Sample& example) {
    const ApiValue requestBody = operation["requestBody"];
    if (!requestBody) return std::nullopt;
    const ApiValue content = resolver.resolve(requestBody)["content"];
    if (!content.isObject() || content.size() == 0) return std::nullopt;
    ApiValue entry;
    std::string_view mediaType;
    // The outer loop runs over the wishes, not the members, so a JSON entry is preferred even when
    // an XML one is listed before it. With neither, the first entry of the description is used,
    // which exists because empty content was turned away above.
    for (const char* wanted : {"json", "xml"}) {
        for (const auto& [key, value] : content.members()) {
            if (containsNoCase(key, wanted)) {
                mediaType = key;
                entry = value;
                break;
            }
        }
        if (entry) break;
    }
    if (!entry) {
        const auto first = *content.members().begin();
        mediaType = first.first;
        entry = first.second;
    }
    const ApiValue media = resolver.resolve(entry);
    if (!media.isObject()) return RequestBody{std::string(mediaType), ""};
    // The sample still holds the previous operation's body. Without clearing it, an operation with
    // no example would skip the schema below and show the other one's data.
    example.clear();
    if (const ApiValue given = media["example"]) {
        example.assign(given);
    } else if (const ApiValue examples = media["examples"]; examples.isObject() && examples.size() > 0) {
        if (const ApiValue value = resolver.resolve(examples.front())["value"]) example.assign(value);
    }
    // An example written by the API's author goes before a generated one, which is built only when
    // neither example nor examples gave a value.
    if (example.empty()) {
        if (const ApiValue schema = media["schema"]) buildSchemaSample(schema, resolver, budget, example);
    }
    return RequestBody{std::string(mediaType), formatExample(example, mediaType)};
}

std::optional<RequestBody> swagger2Body(ApiValue description, ApiValue operation, const RefResolver& resolver,
                                        SampleBudget& budget, Sample& example) {
    ApiValue bodyParameter;
    for (const ApiValue item : operation["parameters"].items()) {
        const ApiValue parameter = resolver.resolve(item);
        if (parameter["in"].string() == "body") {
            bodyParameter = parameter;
            break;
        }
    }
    if (!bodyParameter) return std::nullopt;
    // The operation's own consumes list replaces the one of the whole description; JSON is assumed
    // when neither names a type.
    std::string mediaType =
        preferredMediaType(operation["consumes"])
            .value_or(preferredMediaType(description["consumes"]).value_or("application/json"));
    example.clear();
    if (const ApiValue schema = bodyParameter["schema"]) {
        // The reference is followed only to look for an example on the schema itself. The
        // generator gets the schema as written and the resolver along with it.
        if (const ApiValue given = resolver.resolve(schema)["example"]) {
            example.assign(given);
        } else {
            buildSchemaSample(schema, resolver, budget, example);
        }
    }
    return RequestBody{mediaType, formatExample(example, mediaType)};
}

}  // namespace

std::optional<ApiDocument> detectOpenApi(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    // XML, such as a WSDL, is recognized by its first visible character and costs no parse.
    if (first != std::string::npos && text[first] == '<') return std::nullopt;
    Result<ApiDocument> parsed = parseApiDocument(std::move(text), 100);
    if (!parsed) return std::nullopt;
    const ApiValue root = parsed->root();
    if (!root.isObject()) return std::nullopt;
    if (root["openapi"].isString()) return std::move(parsed).value();
    const ApiValue swagger = root["swagger"];
    // An unquoted 2.0 in YAML is a number and a quoted one a string, so both forms are accepted.
    if (swagger.string() == "2.0" || (swagger.isNumber() && swagger.number() == 2.0))
        return std::move(parsed).value();
    return std::nullopt;
}

// The order of the result matters: importOpenApi makes the first address the endpoint of each
// request. Servers are used as soon as one of them gives a usable address, and the Swagger 2
// fields are looked at only when none does.
std::vector<std::string> serverUrls(ApiValue description, std::string_view location) {
    std::optional<std::string> base;
    if (isHttpUrl(location)) base = std::string(location);
    std::vector<std::string> urls;
    if (const ApiValue servers = description["servers"]; servers.isArray()) {
        for (const ApiValue server : servers.items()) {
            const ApiValue url = server["url"];
            if (!url.isString()) continue;
            std::string normalized =
                normalizeUrl(substituteVariables(url.string(), server["variables"]), base);
            // Compared after normalizing, so two servers that differ only by a trailing slash, or
            // that become equal once variables are filled in, give one entry.
            if (!normalized.empty() && std::find(urls.begin(), urls.end(), normalized) == urls.end()) {
                urls.push_back(std::move(normalized));
            }
        }
        if (!urls.empty()) return urls;
    }
    const std::string basePath(description["basePath"].string());
    if (const ApiValue host = description["host"]; host.isString()) {
        // The first listed scheme is used, and https when there is none.
        std::string scheme = "https";
        if (const ApiValue first = description["schemes"].front();
            first.isString() && description["schemes"].isArray()) {
            scheme = first.string();
        }
        return {withoutTrailingSlashes(scheme + "://" + std::string(host.string()) + basePath)};
    }
    if (base) {
        // A basePath such as /v1 replaces the path of the location, not just its last part: a
        // description fetched from /docs/api.json gives /v1 on the same host. Without a basePath
        // the root of the host remains.
        std::string url = normalizeUrl(basePath.empty() ? std::string("/") : basePath, base);
        if (!url.empty()) return {url};
    }
    return {};
}

std::vector<Param> readParameters(ApiValue list, const RefResolver& resolver) {
    std::vector<Param> params;
    for (const ApiValue item : list.items()) {
        const ApiValue parameter = resolver.resolve(item);
        const auto [name, in, schema, example, required] =
            pick<5>(parameter, {"name", "in", "schema", "example", "required"});
        // Parameters without a name or place cannot be sent and are dropped. The same goes for
        // places other than path, query and header; a Swagger 2 body parameter is read by
        // swagger2Body instead.
        if (!name.isString() || !in.isString()) continue;
        ParamStyle style;
        if (in.string() == "path") {
            style = ParamStyle::Template;
        } else if (in.string() == "query") {
            style = ParamStyle::Query;
        } else if (in.string() == "header") {
            style = ParamStyle::Header;
        } else {
            continue;
        }
        // OpenAPI 3 keeps default and enum in a schema, Swagger 2 directly on the parameter. With
        // no schema, or one that is not an object, the parameter itself is searched for them.
        const ApiValue resolvedSchema = schema ? resolver.resolve(schema) : parameter;
        const ApiValue source = resolvedSchema.isObject() ? resolvedSchema : parameter;
        ApiValue value = example;
        // Order of preference: the parameter's example, the schema's example, its default, then
        // the first enum value. A sort parameter with only the enum asc, desc therefore starts as
        // asc.
        if (!value) {
            const auto [sourceExample, sourceDefault, sourceEnum] =
                pick<3>(source, {"example", "default", "enum"});
            value = sourceExample ? sourceExample : sourceDefault;
            if (!value && sourceEnum.isArray()) value = sourceEnum.front();
        }
        const bool isRequired = required.boolean();
        // The last flag is set for query and header parameters not marked as required. Path
        // parameters never get it, as the address is incomplete without them.
        params.push_back(Param{std::string(name.string()), value ? valueText(value) : std::string(), style,
                               style != ParamStyle::Template && !isRequired});
    }
    return params;
}

std::string formatExample(const Sample& example, std::string_view mediaType) {
    if (example.empty()) return {};
    if (example.isString() && !containsNoCase(mediaType, "json")) return std::string(example.string());
    return toJson(example, 2);
}

std::optional<RequestBody> requestBodyFor(ApiValue description, ApiValue operation,
                                          const RefResolver& resolver, SampleBudget& budget,
                                          Sample& scratch) {
    // The mere presence of a swagger member decides, as detectOpenApi has already checked the
    // version.
    if (description["swagger"]) return swagger2Body(description, operation, resolver, budget, scratch);
    return openApi3Body(operation, resolver, budget, scratch);
}

Result<OpenApiImport> importOpenApi(ApiValue description, std::string_view location,
                                    const OpenApiLimits& limits) {
    OpenApiImport result;
    model::RestService& service = result.service;
    service.id = model::newId();
    service.name = model::trimmed(std::string(description["info"]["title"].string()));
    // A title of blanks counts as missing, since the name is trimmed first.
    if (service.name.empty()) service.name = model::text("openapi.unnamed");
    service.endpoints = serverUrls(description, location);
    const std::string endpoint = service.endpoints.empty() ? std::string() : service.endpoints.front();

    const RefResolver resolver(description);
    std::size_t bodyBytes = 0;
    Sample sample;  // one for all bodies: its room is reused
    for (const auto& [pathView, rawItem] : description["paths"].members()) {
        // A path item may itself be a reference. One that leads nowhere resolves to an empty map,
        // yields no operations and so no resource.
        const ApiValue item = resolver.resolve(rawItem);
        if (!item.isObject()) continue;
        const std::string path(pathView);
        // One walk over the path's members for its parameters and operations.
        ApiValue pathParameterList;
        // Operations are sorted into slots by method, so the methods of a resource come in the
        // order of model::httpMethods(), whatever order the description has.
        std::array<ApiValue, kMethodCount> operations{};
        for (const auto& [key, value] : item.members()) {
            if (key == "parameters") pathParameterList = value;
            for (std::size_t i = 0; i < kMethodCount; ++i) {
                if (key == operationKeys()[i]) operations[i] = value;
            }
        }
        const std::vector<Param> pathParams = readParameters(pathParameterList, resolver);
        model::RestResource resource;
        resource.id = model::newId();
        resource.name = path;
        resource.path = path;
        // The resource gets only what is declared for the whole path. Path parameters declared by
        // a single operation are added to that operation's request further down.
        resource.params = completedByPlaceholders(templateParams(pathParams), path);

        for (std::size_t i = 0; i < kMethodCount; ++i) {
            const HttpMethod method = model::httpMethods()[i];
            const ApiValue operation = operations[i];
            if (!operation.isObject()) continue;
            const std::vector<Param> operationParams = readParameters(operation["parameters"], resolver);
            std::vector<Param> merged;
            for (const auto& param : pathParams) {
                // An operation's parameter replaces the path's when both name and style agree; a
                // query id and a header id are two different parameters. Example: the path has
                // header lang and path id, the operation has lang and query q. The result is id,
                // the operation's lang, then q.
                const bool redefined = std::any_of(
                    operationParams.begin(), operationParams.end(),
                    [&](const Param& p) { return p.name == param.name && p.style == param.style; });
                if (!redefined) merged.push_back(param);
            }
            merged.insert(merged.end(), operationParams.begin(), operationParams.end());

            model::RestMethod restMethod;
            restMethod.id = model::newId();
            restMethod.name = methodName(operation, method);
            restMethod.method = method;
            // Path parameters belong to the resource, so the method holds just the query and
            // header ones.
            for (const auto& param : merged) {
                if (param.style != ParamStyle::Template) restMethod.params.push_back(param);
            }

            model::RestRequest request;
            request.id = model::newId();
            request.name = "Request 1";
            request.endpoint = endpoint;
            // The request carries a full set of its own: path parameters first, with an empty one
            // for each placeholder nobody described, then those of the method.
            request.params = completedByPlaceholders(templateParams(merged), path);
            request.params.insert(request.params.end(), restMethod.params.begin(), restMethod.params.end());
            std::optional<RequestBody> body;
            // The total is checked before a body is made, so the last one may pass the limit. With
            // 64 MiB allowed and bodies of 40 and 30 MiB, both are made, the total is then 70, and
            // later operations get none. The value budget starts afresh for each operation, so one
            // huge schema does not use up the share of the others.
            if (bodyBytes <= limits.importBodyBytes) {
                SampleBudget budget{limits.sampleValues, false};
                body = requestBodyFor(description, operation, resolver, budget, sample);
                if (budget.shortened) ++result.shortenedBodies;
            } else {
                ++result.shortenedBodies;
            }
            if (body) {
                bodyBytes += body->body.size();
                request.mediaType = std::move(body->mediaType);
                request.body = std::move(body->body);
            } else {
                request.mediaType = defaultMediaType(method);
            }
            request.timeoutMs = 60000;
            restMethod.requests.push_back(std::move(request));
            resource.methods.push_back(std::move(restMethod));
        }
        // Paths without a single operation are left out; if that leaves no resource at all, the
        // import fails below.
        if (!resource.methods.empty()) service.resources.push_back(std::move(resource));
    }
    if (service.resources.empty()) return Error{model::text("openapi.noPaths")};
    return result;
}

}  // namespace quillmar::rest

#include "host/BlockingWork.h"

namespace quillmar::rest {

std::string addToProject(model::Project& project, OpenApiImport imported,
                         const std::optional<model::AuthSettings>& auth) {
    if (auth) {
        for (auto& resource : imported.service.resources) {
            for (auto& method : resource.methods) {
                for (auto& request : method.requests) request.auth = *auth;
            }
        }
    }
    // Copied before the service is moved from, because its id cannot be relied on afterwards.
    std::string id = imported.service.id;
    project.restServices.push_back(std::move(imported.service));
    return id;
}

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<std::optional<Result<OpenApiImport>>> importOpenApiText(std::string text, std::string location) {
    // The captures are moved in and the lambda is mutable so that the text can be moved on to the
    // parser instead of being copied. The outer optional stays empty for text that is not OpenAPI,
    // which keeps that case apart from an import that failed.
    return host::runBlocking([text = std::move(text), location = std::move(location)]() mutable {
        std::optional<Result<OpenApiImport>> result;
        std::optional<ApiDocument> description = detectOpenApi(std::move(text));
        if (description) result = importOpenApi(description->root(), location);
        return result;
    });
}

}  // namespace quillmar::rest
