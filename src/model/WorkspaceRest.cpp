// The REST request operations of the workspace store (Parts 1.2 and 4.1).
#include "Workspace.h"

#include "TextHelpers.h"

#include "Messages.h"
#include "PropertyScopes.h"
#include "RestUrl.h"

#include <algorithm>

namespace quillmar::model {
namespace {

std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The endpoint without its http:// or https:// (any case).
std::string withoutScheme(const std::string& endpoint) {
    const std::size_t at = endpoint.find("://");
    return at == std::string::npos ? endpoint : endpoint.substr(at + 3);
}

std::vector<std::string> requestNames(const RestMethod& method) {
    std::vector<std::string> names;
    for (const RestRequest& request : method.requests) names.push_back(request.name);
    return names;
}

// Returns the number of requests when the id is absent, so the result may be used as an index only
// for a request known to be in this method. Both callers pass the id of a node they have just
// resolved.
std::size_t requestPosition(const RestMethod& method, const std::string& requestId) {
    auto found = std::find_if(method.requests.begin(), method.requests.end(),
                              [&](const RestRequest& request) { return request.id == requestId; });
    return static_cast<std::size_t>(found - method.requests.begin());
}

// An absent id gives the size of the list, which is not a valid index. Callers take the id from a
// method of this same resource, and read it before anything is appended to the list.
std::size_t methodPosition(const RestResource& resource, const std::string& methodId) {
    auto found = std::find_if(resource.methods.begin(), resource.methods.end(),
                              [&](const RestMethod& method) { return method.id == methodId; });
    return static_cast<std::size_t>(found - resource.methods.begin());
}

// The position of the resource's first method of that HTTP method; a new method named after it
// (without defaults) is appended when there is none. Appending may move the other methods: hold
// positions, not references, across this call.
std::size_t findOrCreateMethod(RestResource& resource, HttpMethod httpMethod) {
    // The first match wins, so with two GET methods in the resource the later one is not picked
    // here.
    for (std::size_t i = 0; i < resource.methods.size(); ++i) {
        if (resource.methods[i].method == httpMethod) return i;
    }
    RestMethod method;
    method.id = newId();
    method.name = std::string(httpMethodName(httpMethod));
    method.method = httpMethod;
    resource.methods.push_back(std::move(method));
    return resource.methods.size() - 1;
}

// The target method for a request that lives in the method at ownPosition: that one when it has
// the HTTP method, else found or created.
std::size_t targetMethod(RestResource& resource, std::size_t ownPosition, HttpMethod httpMethod) {
    // The request's own method is tested first because a resource can hold several methods with
    // the same HTTP method. A request in the second of two GET methods stays there when GET is
    // asked for, whereas a plain search would pick the first.
    if (resource.methods[ownPosition].method == httpMethod) return ownPosition;
    return findOrCreateMethod(resource, httpMethod);
}

// A new request for the method: "Request N" with N from the request count + 1 up to the
// first free name, the endpoint, the resource's and then the method's parameter defaults, no
// headers, application/json for methods with a body, an empty body and the default timeout.
RestRequest newRestRequest(const RestResource& resource, const RestMethod& method, std::string endpoint) {
    RestRequest request;
    request.id = newId();
    const std::vector<std::string> taken = requestNames(method);
    // Starting from the count alone can hit a used name after deletions or renames: with "Request
    // 1" and "Request 3" present, n starts at 3, which is taken, and ends at 4. The loop ends
    // because the taken names are finite.
    for (std::size_t n = method.requests.size() + 1;; ++n) {
        request.name = "Request " + std::to_string(n);
        if (std::find(taken.begin(), taken.end(), request.name) == taken.end()) break;
    }
    request.endpoint = std::move(endpoint);
    // The order matters to applyParam, which changes only the first entry with a matching name and
    // style. If resource and method both define such a parameter, both entries are kept and the
    // resource's one receives the value.
    request.params = resource.params;
    request.params.insert(request.params.end(), method.params.begin(), method.params.end());
    const HttpMethod verb = method.method;
    if (verb == HttpMethod::Post || verb == HttpMethod::Put || verb == HttpMethod::Patch) {
        request.mediaType = "application/json";
    }
    request.timeoutMs = 60000;
    return request;
}

// Sets the value of the request's parameter with the same name and style, or appends a copy.
void applyParam(RestRequest& request, const Param& param) {
    // Name and style together identify a parameter, so a template "id" and a query "id" stay
    // separate. A match keeps its place in the list and its other fields; only the value is taken
    // over.
    for (Param& own : request.params) {
        if (own.name == param.name && own.style == param.style) {
            own.value = param.value;
            return;
        }
    }
    request.params.push_back(param);
}

RestService& findOrCreateService(Project& project, const std::string& endpoint) {
    const std::string wanted = withoutTrailingSlashes(endpoint);
    for (RestService& service : project.restServices) {
        for (const std::string& candidate : service.endpoints) {
            if (withoutTrailingSlashes(candidate) == wanted) return service;
        }
    }
    RestService service;
    service.id = newId();
    service.name = withoutScheme(endpoint);
    service.endpoints = {endpoint};
    project.restServices.push_back(std::move(service));
    return project.restServices.back();
}

// A resource is matched on its exact path, so "/a" and "/a/" are two resources. The reference
// returned lasts until the service's resource list changes.
RestResource& findOrCreateResource(RestService& service, const FullUrl& url) {
    for (RestResource& resource : service.resources) {
        if (resource.path == url.path) return resource;
    }
    RestResource resource;
    resource.id = newId();
    resource.name = url.path.empty() ? "/" : url.path;
    resource.path = url.path;
    // Only template parameters become defaults of the resource, as they belong to its path. The
    // others reach just the request being added, through applyParam. An existing resource was
    // returned above, so its defaults are not altered by a new URL.
    for (const Param& param : url.params) {
        if (param.style == ParamStyle::Template) resource.params.push_back(param);
    }
    service.resources.push_back(std::move(resource));
    return service.resources.back();
}

// The endpoint a request added to the resource starts with: that of its first request in any
// method, else the service's first endpoint, else empty.
std::string endpointForNewRequest(const RestService& service, const RestResource& resource) {
    // Methods without requests are passed over, so an empty first method does not hide an endpoint
    // used by a later one.
    for (const RestMethod& method : resource.methods) {
        if (!method.requests.empty()) return method.requests.front().endpoint;
    }
    return service.endpoints.empty() ? std::string() : service.endpoints.front();
}

}  // namespace

// Builds the chain service, resource, method, request from the top down, reusing each level that
// already matches. Parsing comes first, so a malformed URL returns its error before any record is
// touched.
Result<std::string> Workspace::addRestFromUrl(const std::string& url, HttpMethod method,
                                              const std::optional<std::string>& nodeId) {
    Result<FullUrl> parsed = parseFullUrl(url);
    if (!parsed) return Error{parsed.error()};

    std::string projectId;
    // An id that is no longer known is treated like a missing one: projectId stays empty and
    // targetProject() decides where the request goes.
    if (nodeId) {
        if (std::optional<Node> found = node(*nodeId)) projectId = found->project->id;
    }
    if (projectId.empty()) projectId = targetProject().project.id;
    auto target = editable(projectId);
    if (!target) return Error{text("common.unknownError")};  // cannot happen: the project is open

    RestService& service = findOrCreateService(*target->first.project, parsed->endpoint);
    RestResource& resource = findOrCreateResource(service, *parsed);
    // The index is worked out by a call that may append to the same list, and the reference is
    // bound only to the finished list. Nothing below appends to methods, so restMethod holds for
    // the rest of the edit.
    RestMethod& restMethod = resource.methods[findOrCreateMethod(resource, method)];
    RestRequest request = newRestRequest(resource, restMethod, parsed->endpoint);
    // The defaults are already in the request, and the URL's values go over them. With a default
    // template "id" of 1 and a URL giving 7, the entry stays in place with value 7; a parameter
    // without a default is appended.
    for (const Param& param : parsed->params) applyParam(request, param);

    const std::vector<std::string> expand{projectId, service.id, resource.id, restMethod.id};
    // Copied before the request is moved into the list, because a moved-from string has no
    // dependable content.
    std::string id = request.id;
    restMethod.requests.push_back(std::move(request));
    markChanged(*target->second);
    for (const std::string& expandId : expand) toggle(expandId, true);
    select(id);
    return id;
}

std::optional<std::string> Workspace::addRestRequest(const std::string& resourceId, HttpMethod method,
                                                     const std::string& name) {
    auto target = editable(resourceId);
    if (!target || target->first.kind != NodeKind::RestResource) return std::nullopt;
    RestResource& resource = *target->first.restResource;
    std::string endpoint = endpointForNewRequest(*target->first.restService, resource);

    RestMethod& restMethod = resource.methods[findOrCreateMethod(resource, method)];
    RestRequest request = newRestRequest(resource, restMethod, std::move(endpoint));
    // The "Request N" name from newRestRequest is replaced here. A blank name falls back to
    // "Request", and either one is made unique among the names in the chosen method.
    const std::string wanted = trimmed(name);
    request.name = uniqueName(wanted.empty() ? std::string("Request") : wanted, requestNames(restMethod));

    std::string id = request.id;
    restMethod.requests.push_back(std::move(request));
    markChanged(*target->second);
    toggle(resourceId, true);
    select(id);
    return id;
}

std::optional<std::string> Workspace::duplicateRestRequest(const std::string& requestId,
                                                           std::optional<HttpMethod> method,
                                                           std::optional<std::string> name) {
    auto target = editable(requestId);
    if (!target || target->first.kind != NodeKind::RestRequest) return std::nullopt;
    RestResource& resource = *target->first.restResource;
    // Copied before a method can be created: appending to the resource's methods may move them,
    // and the node's restMethod and restRequest pointers would then dangle. For the same reason
    // the method's id is turned into a position first.
    RestRequest copy = *target->first.restRequest;
    const std::size_t own = methodPosition(resource, target->first.restMethod->id);
    const std::size_t into = method ? targetMethod(resource, own, *method) : own;
    RestMethod& targetMethodRecord = resource.methods[into];

    std::string wanted;
    // No name gives the localized copy name, while a blank one asks for the original name. Within
    // the same method the original is among the taken names, so uniqueName still has to tell the
    // two apart.
    if (!name) {
        wanted = text("common.copyName", {{"name", copy.name}});
    } else {
        wanted = trimmed(*name);
        if (wanted.empty()) wanted = copy.name;
    }
    copy.id = newId();
    copy.name = uniqueName(wanted, requestNames(targetMethodRecord));
    std::string id = copy.id;
    auto& requests = targetMethodRecord.requests;
    // In its own method the copy goes directly after the original: a request at position 1 gets
    // its copy at 2. In another method there is no such neighbour, so it goes last.
    if (into == own) {
        const std::size_t position = requestPosition(targetMethodRecord, requestId);
        requests.insert(requests.begin() + static_cast<std::ptrdiff_t>(position + 1), std::move(copy));
    } else {
        requests.push_back(std::move(copy));
    }
    markChanged(*target->second);
    select(id);
    return id;
}

bool Workspace::moveRestRequestToMethod(const std::string& requestId, HttpMethod method) {
    auto target = editable(requestId);
    if (!target || target->first.kind != NodeKind::RestRequest) return false;
    // Besides refusing a move that changes nothing, this guarantees that own and into differ
    // below, so the source and target lists are separate.
    if (target->first.restMethod->method == method) return false;
    RestResource& resource = *target->first.restResource;
    const std::size_t own = methodPosition(resource, target->first.restMethod->id);
    const std::size_t into = findOrCreateMethod(resource, method);

    // References into the methods are taken only after findOrCreateMethod, which may have moved
    // them. The position in own is still right, because a new method is added at the end.
    auto& from = resource.methods[own].requests;
    const std::size_t position = requestPosition(resource.methods[own], requestId);
    // Taken out before the erase, which destroys the element. The source method remains even when
    // this was its last request, and the request keeps its id, so it can be selected by it
    // afterwards.
    RestRequest moved = std::move(from[position]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(position));
    RestMethod& targetMethodRecord = resource.methods[into];
    moved.name = uniqueName(moved.name, requestNames(targetMethodRecord));
    targetMethodRecord.requests.push_back(std::move(moved));
    const std::string methodId = targetMethodRecord.id;

    markChanged(*target->second);
    toggle(methodId, true);
    select(requestId);
    return true;
}

}  // namespace quillmar::model
