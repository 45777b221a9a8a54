#include "OpenApiImport.h"

#include "model/Messages.h"
#include "model/RestUrl.h"
#include "model/TextHelpers.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace quillmar::rest {
namespace {

using model::HttpMethod;
using model::Param;
using model::ParamStyle;

const ApiValue* member(const ApiValue& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

const std::string* stringMember(const ApiValue& map, const char* key) {
    const ApiValue* value = member(map, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

std::string valueText(const ApiValue& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, ApiValue::error_handler_t::replace);
}

// An absolute http(s) address, or any address without a base, only loses its trailing slashes;
// a relative one is resolved against the base first.
std::string normalizeUrl(const std::string& url, const std::optional<std::string>& base) {
    if (!base || isHttpUrl(url)) return withoutTrailingSlashes(url);
    const QUrl baseUrl(QString::fromStdString(*base));
    const QUrl relative(QString::fromStdString(url.empty() ? std::string("/") : url));
    if (!baseUrl.isValid() || !relative.isValid()) return url;
    const QUrl resolved = baseUrl.resolved(relative);
    if (!resolved.isValid()) return url;
    return withoutTrailingSlashes(resolved.toString().toStdString());
}

std::string substituteVariables(const std::string& url, const ApiValue* variables) {
    std::string out;
    std::size_t from = 0;
    while (from < url.size()) {
        const std::size_t open = url.find('{', from);
        const std::size_t close = open == std::string::npos ? std::string::npos : url.find('}', open + 1);
        if (close == std::string::npos) break;
        out.append(url, from, open - from);
        const std::string name = url.substr(open + 1, close - open - 1);
        const ApiValue* variable = variables ? member(*variables, name.c_str()) : nullptr;
        const ApiValue* fallback = variable && variable->is_object() ? member(*variable, "default") : nullptr;
        if (fallback) {
            out += valueText(*fallback);
        } else {
            out.append(url, open, close - open + 1);
        }
        from = close + 1;
    }
    out.append(url, std::min(from, url.size()));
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
        const bool known = std::any_of(params.begin(), params.end(), [&](const Param& p) { return p.name == name; });
        if (!known) params.push_back(Param{name, "", ParamStyle::Template, false});
    }
    return params;
}

std::string methodName(const ApiValue& operation, HttpMethod method) {
    for (const char* key : {"operationId", "summary"}) {
        if (const std::string* text = stringMember(operation, key)) {
            std::string name = model::trimmed(*text);
            if (!name.empty()) return name;
        }
    }
    return std::string(model::httpMethodName(method));
}

std::string defaultMediaType(HttpMethod method) {
    const bool bodyless = method == HttpMethod::Get || method == HttpMethod::Delete || method == HttpMethod::Head;
    return bodyless ? std::string() : std::string("application/json");
}

std::optional<std::string> preferredMediaType(const ApiValue* list) {
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    for (const auto& entry : *list) {
        if (entry.is_string() && containsNoCase(entry.get<std::string>(), "json")) return entry.get<std::string>();
    }
    if (list->front().is_string()) return list->front().get<std::string>();
    return std::nullopt;
}

std::optional<RequestBody> openApi3Body(const ApiValue& operation, const RefResolver& resolver, SampleBudget& budget) {
    const ApiValue* requestBody = member(operation, "requestBody");
    if (!requestBody) return std::nullopt;
    const ApiValue& resolvedBody = resolver.resolve(*requestBody);
    const ApiValue* content = member(resolvedBody, "content");
    if (!content || !content->is_object() || content->empty()) return std::nullopt;
    const ApiValue* entry = nullptr;
    std::string mediaType;
    for (const char* wanted : {"json", "xml"}) {
        for (const auto& [key, value] : content->items()) {
            if (containsNoCase(key, wanted)) {
                mediaType = key;
                entry = &value;
                break;
            }
        }
        if (entry) break;
    }
    if (!entry) {
        mediaType = content->begin().key();
        entry = &content->begin().value();
    }
    const ApiValue& media = resolver.resolve(*entry);
    if (!media.is_object()) return RequestBody{mediaType, ""};
    std::optional<ApiValue> example;
    if (const ApiValue* given = member(media, "example")) {
        example = *given;
    } else if (const ApiValue* examples = member(media, "examples"); examples && examples->is_object() &&
                                                                     !examples->empty()) {
        const ApiValue& first = resolver.resolve(examples->begin().value());
        if (const ApiValue* value = member(first, "value")) example = *value;
    }
    if (!example) {
        if (const ApiValue* schema = member(media, "schema")) example = schemaSample(*schema, resolver, budget);
    }
    return RequestBody{mediaType, formatExample(example, mediaType)};
}

std::optional<RequestBody> swagger2Body(const ApiValue& description, const ApiValue& operation,
                                        const RefResolver& resolver, SampleBudget& budget) {
    const ApiValue* parameters = member(operation, "parameters");
    if (!parameters || !parameters->is_array()) return std::nullopt;
    const ApiValue* bodyParameter = nullptr;
    for (const auto& item : *parameters) {
        const ApiValue& parameter = resolver.resolve(item);
        const std::string* in = stringMember(parameter, "in");
        if (in && *in == "body") {
            bodyParameter = &parameter;
            break;
        }
    }
    if (!bodyParameter) return std::nullopt;
    std::string mediaType = preferredMediaType(member(operation, "consumes"))
                                .value_or(preferredMediaType(member(description, "consumes")).value_or("application/json"));
    std::optional<ApiValue> example;
    if (const ApiValue* schema = member(*bodyParameter, "schema")) {
        const ApiValue& resolved = resolver.resolve(*schema);
        if (const ApiValue* given = member(resolved, "example")) {
            example = *given;
        } else {
            example = schemaSample(*schema, resolver, budget);
        }
    }
    return RequestBody{mediaType, formatExample(example, mediaType)};
}

}  // namespace

std::optional<ApiValue> detectOpenApi(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first != std::string_view::npos && text[first] == '<') return std::nullopt;
    Result<ApiValue> parsed = parseApiDocument(text, 100);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    if (stringMember(*parsed, "openapi")) return std::move(parsed).value();
    if (const ApiValue* swagger = member(*parsed, "swagger")) {
        const bool two = (swagger->is_string() && swagger->get<std::string>() == "2.0") ||
                         (swagger->is_number() && swagger->get<double>() == 2.0);
        if (two) return std::move(parsed).value();
    }
    return std::nullopt;
}

std::vector<std::string> serverUrls(const ApiValue& description, std::string_view location) {
    std::optional<std::string> base;
    if (isHttpUrl(location)) base = std::string(location);
    std::vector<std::string> urls;
    if (const ApiValue* servers = member(description, "servers"); servers && servers->is_array()) {
        for (const auto& server : *servers) {
            const std::string* url = stringMember(server, "url");
            if (!url) continue;
            std::string normalized = normalizeUrl(substituteVariables(*url, member(server, "variables")), base);
            if (!normalized.empty() && std::find(urls.begin(), urls.end(), normalized) == urls.end()) {
                urls.push_back(std::move(normalized));
            }
        }
        if (!urls.empty()) return urls;
    }
    const std::string* basePath = stringMember(description, "basePath");
    if (const std::string* host = stringMember(description, "host")) {
        const ApiValue* schemes = member(description, "schemes");
        std::string scheme = "https";
        if (schemes && schemes->is_array() && !schemes->empty() && schemes->front().is_string()) {
            scheme = schemes->front().get<std::string>();
        }
        return {withoutTrailingSlashes(scheme + "://" + *host + (basePath ? *basePath : std::string()))};
    }
    if (base) {
        std::string url = normalizeUrl(basePath ? *basePath : std::string("/"), base);
        if (!url.empty()) return {url};
    }
    return {};
}

std::vector<Param> readParameters(const ApiValue& list, const RefResolver& resolver) {
    std::vector<Param> params;
    if (!list.is_array()) return params;
    for (const auto& item : list) {
        const ApiValue& parameter = resolver.resolve(item);
        const std::string* name = stringMember(parameter, "name");
        const std::string* in = stringMember(parameter, "in");
        if (!name || !in) continue;
        ParamStyle style;
        if (*in == "path") {
            style = ParamStyle::Template;
        } else if (*in == "query") {
            style = ParamStyle::Query;
        } else if (*in == "header") {
            style = ParamStyle::Header;
        } else {
            continue;
        }
        const ApiValue* schema = member(parameter, "schema");
        const ApiValue& resolvedSchema = schema ? resolver.resolve(*schema) : parameter;
        const ApiValue& source = resolvedSchema.is_object() ? resolvedSchema : parameter;
        const ApiValue* value = member(parameter, "example");
        if (!value) value = member(source, "example");
        if (!value) value = member(source, "default");
        if (!value) {
            const ApiValue* values = member(source, "enum");
            if (values && values->is_array() && !values->empty()) value = &values->front();
        }
        const ApiValue* required = member(parameter, "required");
        const bool isRequired = required && required->is_boolean() && required->get<bool>();
        params.push_back(Param{*name, value ? valueText(*value) : std::string(), style,
                               style != ParamStyle::Template && !isRequired});
    }
    return params;
}

std::string formatExample(const std::optional<ApiValue>& example, std::string_view mediaType) {
    if (!example) return {};
    if (example->is_string() && !containsNoCase(mediaType, "json")) return example->get<std::string>();
    return example->dump(2, ' ', false, ApiValue::error_handler_t::replace);
}

std::optional<RequestBody> requestBodyFor(const ApiValue& description, const ApiValue& operation,
                                          const RefResolver& resolver, SampleBudget& budget) {
    if (description.is_object() && description.contains("swagger")) {
        return swagger2Body(description, operation, resolver, budget);
    }
    return openApi3Body(operation, resolver, budget);
}

Result<OpenApiImport> importOpenApi(const ApiValue& description, std::string_view location,
                                    const OpenApiLimits& limits) {
    OpenApiImport result;
    model::RestService& service = result.service;
    service.id = model::newId();
    const ApiValue* info = member(description, "info");
    const std::string* title = info ? stringMember(*info, "title") : nullptr;
    service.name = title ? model::trimmed(*title) : std::string();
    if (service.name.empty()) service.name = model::text("openapi.unnamed");
    service.endpoints = serverUrls(description, location);
    const std::string endpoint = service.endpoints.empty() ? std::string() : service.endpoints.front();

    const RefResolver resolver(description);
    std::size_t bodyBytes = 0;
    const ApiValue* paths = member(description, "paths");
    if (paths && paths->is_object()) {
        for (const auto& [path, rawItem] : paths->items()) {
            const ApiValue& item = resolver.resolve(rawItem);
            if (!item.is_object()) continue;
            const ApiValue* pathParameterList = member(item, "parameters");
            const std::vector<Param> pathParams =
                pathParameterList ? readParameters(*pathParameterList, resolver) : std::vector<Param>();
            model::RestResource resource;
            resource.id = model::newId();
            resource.name = path;
            resource.path = path;
            resource.params = completedByPlaceholders(templateParams(pathParams), path);

            for (const HttpMethod method : model::httpMethods()) {
                const std::string key = lowerAscii(model::httpMethodName(method));
                const ApiValue* operation = member(item, key.c_str());
                if (!operation || !operation->is_object()) continue;
                const ApiValue* operationParameterList = member(*operation, "parameters");
                const std::vector<Param> operationParams =
                    operationParameterList ? readParameters(*operationParameterList, resolver) : std::vector<Param>();
                std::vector<Param> merged;
                for (const auto& param : pathParams) {
                    const bool redefined = std::any_of(operationParams.begin(), operationParams.end(), [&](const Param& p) {
                        return p.name == param.name && p.style == param.style;
                    });
                    if (!redefined) merged.push_back(param);
                }
                merged.insert(merged.end(), operationParams.begin(), operationParams.end());

                model::RestMethod restMethod;
                restMethod.id = model::newId();
                restMethod.name = methodName(*operation, method);
                restMethod.method = method;
                for (const auto& param : merged) {
                    if (param.style != ParamStyle::Template) restMethod.params.push_back(param);
                }

                model::RestRequest request;
                request.id = model::newId();
                request.name = "Request 1";
                request.endpoint = endpoint;
                request.params = completedByPlaceholders(templateParams(merged), path);
                request.params.insert(request.params.end(), restMethod.params.begin(), restMethod.params.end());
                std::optional<RequestBody> body;
                if (bodyBytes <= limits.importBodyBytes) {
                    SampleBudget budget{limits.sampleValues, false};
                    body = requestBodyFor(description, *operation, resolver, budget);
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
            if (!resource.methods.empty()) service.resources.push_back(std::move(resource));
        }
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
    std::string id = imported.service.id;
    project.restServices.push_back(std::move(imported.service));
    return id;
}

// A plain function, so that the lambda is not built inside a coroutine (see BlockingWork.h).
QCoro::Task<std::optional<Result<OpenApiImport>>> importOpenApiText(std::string text, std::string location) {
    return host::runBlocking([text = std::move(text), location = std::move(location)]() {
        std::optional<Result<OpenApiImport>> result;
        std::optional<ApiValue> description = detectOpenApi(text);
        if (description) result = importOpenApi(*description, location);
        return result;
    });
}

}  // namespace quillmar::rest
