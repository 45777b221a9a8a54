#pragma once

#include "model/Exchange.h"
#include "model/ProjectRecords.h"
#include "model/PropertyExpansion.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::rest {

// Sends a REST request with the given HTTP method and resource path (a test step passes its own):
// the endpoint, path, body, parameter values and user headers expanded in one batch against the
// snapshot, the credentials of auth (the effective authentication, or nothing) expanded after
// them, the address built by buildRestUrl, header parameters before the user headers, and
// Content-Type from the media type in front when a body goes out and no header names it. onSent is
// told what goes out before the network call. tls (the project's) is expanded like the texts;
// maxResponseBytes absent: the host's default. Never throws: every failure lands in the exchange's
// error; no SOAP fault is read.
QCoro::Task<model::Exchange> sendRest(model::HttpMethod method, std::string path, model::RestRequest request,
                                      model::ExpansionSnapshot snapshot, model::SendDependencies dependencies,
                                      model::OnSentFunction onSent = {},
                                      std::optional<model::AuthSettings> auth = std::nullopt,
                                      std::optional<model::TlsSettings> tls = std::nullopt,
                                      std::optional<std::uint64_t> maxResponseBytes = std::nullopt);

// A REST request of a project with the records on its path.
struct RestRequestRef {
    const model::RestService* service = nullptr;
    const model::RestResource* resource = nullptr;
    const model::RestMethod* method = nullptr;
    const model::RestRequest* request = nullptr;
};

// The request named by "Service/Resource/Method/Request" (names, as in the tree) or by its id;
// the first match in project order. The pointers live as long as the project is unchanged.
std::optional<RestRequestRef> findRestRequest(const model::Project& project, std::string_view wanted);

// Sends a request of the project as the workspace does: the method node's HTTP method, the
// resource's path, the authentication that applies to the request in that project, the project's
// TLS settings and the machine's answer limit. Everything
// is copied before this returns.
QCoro::Task<model::Exchange> sendProjectRestRequest(const model::Project& project, const RestRequestRef& found,
                                                    model::ExpansionSnapshot snapshot,
                                                    model::SendDependencies dependencies,
                                                    model::OnSentFunction onSent = {});

}  // namespace quillmar::rest
