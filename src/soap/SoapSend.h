#pragma once

#include "model/Exchange.h"
#include "model/ProjectRecords.h"
#include "model/PropertyExpansion.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar::soap {

// What a SOAP send takes from the interface and operation, and the authentication that applies.
struct SoapSendContext {
    model::SoapVersion soapVersion = model::SoapVersion::Soap11;
    std::string soapAction;  // used as written, never expanded
    std::optional<model::AuthSettings> auth;
    std::optional<model::TlsSettings> tls;  // the project's
    // Largest answer body accepted; absent: the host's default; 0: no limit.
    std::optional<std::uint64_t> maxResponseBytes;
};

// The automatic headers of a SOAP version, in sending order.
std::vector<std::pair<std::string, std::string>> soapHeaders(model::SoapVersion version,
                                                             std::string_view soapAction);

// The fault of a SOAP 1.1 or 1.2 response body; nothing when the body is not a fault envelope.
std::optional<model::SoapFault> readSoapFault(std::string_view body);

// Sends a SOAP request: placeholders expanded against the snapshot, automatic headers (replaced by
// user headers of the same name), authentication, the fault read from the answer. onSent is told
// what goes out before the network call. Never throws: every failure lands in the exchange's error.
QCoro::Task<model::Exchange> sendSoap(model::SoapRequest request, SoapSendContext context,
                                      model::ExpansionSnapshot snapshot, model::SendDependencies dependencies,
                                      model::OnSentFunction onSent = {});

}  // namespace quillmar::soap
