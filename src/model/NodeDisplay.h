#pragma once

#include "NodeIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

// How every navigation element shows a node.
struct NodeDisplay {
    std::string id;
    std::string label;
    std::string icon;  // a name of the icon set: "project", "request", "globe", ...
    NodeKind kind = NodeKind::Project;
    std::optional<std::string> badge;   // "SOAP 1.2", "REST", ":8088", "200"
    std::optional<std::string> method;  // REST requests: the HTTP method
    std::optional<std::string> detail;  // REST requests with a generic name: the method's name
    bool disabled = false;              // suites, cases and steps switched off
    friend bool operator==(const NodeDisplay&, const NodeDisplay&) = default;
};

NodeDisplay displayOf(const Node& node);

// Whether a REST request's name says nothing: empty, "Request", a number, or "Request" and a
// number, in any case and with any spaces.
bool isGenericRequestName(std::string_view name);

// The ids of a node's children as navigation lists them (REST methods are no level of their own
// under a resource; a test case lists its steps, then its load tests).
std::vector<std::string> navigationChildren(const Node& node);

// The ids from the project down to the node (REST requests: service, resource, method, request).
std::vector<std::string> nodePath(const Node& node);

}  // namespace quillmar::model
