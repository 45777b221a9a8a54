#pragma once

#include "SoapUiImport.h"
#include "SoapUiXml.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pieces of one conversion, shared by the files of the SoapUI import.
namespace quillmar::rest::soapui {

struct Context {
    model::Project project;  // built in document order; later parts look up earlier ones
    SoapUiTally tally;
    // Set by a part that ends the whole import (a malformed request-header setting); the rest of
    // the conversion still runs but its result is dropped.
    std::optional<std::string> abort;
};

// Adds one to the count of type, keeping the order in which types were first met.
void tallyType(std::vector<std::pair<std::string, long long>>& counts, const std::string& type);

// The authentication a credentials element gives, or nothing; unsupportedType receives a type
// that has no counterpart.
std::optional<model::AuthSettings> readCredentials(xmlNodePtr credentials, std::string* unsupportedType = nullptr);

// The seven methods in any case, else GET.
model::HttpMethod httpMethodOf(std::string_view text);
model::ParamStyle paramStyleOf(std::string_view text);

// Requests of SoapUI call, request and restRequest elements (also an httprequest step's config).
model::SoapRequest readSoapRequest(xmlNodePtr element, const std::string& defaultEndpoint, Context& context);
model::RestRequest readRestRequest(xmlNodePtr element, const std::string& defaultEndpoint,
                                   std::vector<model::Param> params, Context& context);

std::vector<model::Property> readProperties(xmlNodePtr owner);

model::TestSuite readTestSuite(xmlNodePtr element, Context& context);
model::Assertion readAssertion(xmlNodePtr element, Context& context);
model::MockService readMockService(xmlNodePtr element, bool rest, Context& context);

// The imported and skipped lines of a finished conversion.
void writeReport(const Context& context, SoapUiImport& result);

}  // namespace quillmar::rest::soapui
