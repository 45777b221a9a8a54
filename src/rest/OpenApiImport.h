#pragma once

#include "ApiDocument.h"
#include "OpenApiRefs.h"
#include "SchemaSample.h"
#include "host/Result.h"
#include "model/ProjectRecords.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// OpenAPI 3 and Swagger 2.0 descriptions, as JSON or YAML, become one REST service: one resource
// per path, one method per operation, one ready-to-send request per method.
namespace quillmar::rest {

// The parsed description when the text is an OpenAPI or Swagger 2.0 description, else nothing
// (the text then goes to the WSDL import). Texts starting with '<' are never parsed. The text is
// taken over and freed once read (see parseApiDocument).
std::optional<ApiDocument> detectOpenApi(std::string text);

// Bounds on the generated request bodies. Past importBodyBytes, further operations get empty
// bodies; both cuts count in OpenApiImport::shortenedBodies.
struct OpenApiLimits {
    std::size_t sampleValues = 20000;         // values in one generated body
    std::size_t importBodyBytes = 64u << 20;  // body text of the whole import
};

struct OpenApiImport {
    model::RestService service;
    std::size_t shortenedBodies = 0;  // bodies cut by the limits
};

// The service of a description fetched from location (a URL or file path), or openapi.noPaths.
Result<OpenApiImport> importOpenApi(ApiValue description, std::string_view location,
                                    const OpenApiLimits& limits = {});

// The base addresses: OpenAPI 3 servers with their variables, else Swagger 2's scheme, host and
// basePath, else the basePath against an http(s) location.
std::vector<std::string> serverUrls(ApiValue description, std::string_view location);

// Parameters of a parameters list: path, query and header ones, with example or default values.
std::vector<model::Param> readParameters(ApiValue list, const RefResolver& resolver);

struct RequestBody {
    std::string mediaType;
    std::string body;
};

// The body of an operation from its requestBody (OpenAPI 3) or body parameter (Swagger 2);
// scratch holds the generated sample (handed in so that its room serves many bodies).
std::optional<RequestBody> requestBodyFor(ApiValue description, ApiValue operation,
                                          const RefResolver& resolver, SampleBudget& budget, Sample& scratch);

// The body text of an example: strings as they are unless the media type is JSON, else JSON
// with a two-space indent; empty for an empty sample.
std::string formatExample(const Sample& example, std::string_view mediaType);

}  // namespace quillmar::rest

#include <QCoroTask>

namespace quillmar::rest {

// Appends the imported service to the project; with auth, every request gets a copy of it.
// Returns the service's id.
std::string addToProject(model::Project& project, OpenApiImport imported,
                         const std::optional<model::AuthSettings>& auth = std::nullopt);

// Detection and import of a fetched text on the blocking pool (large descriptions take a while):
// nothing when the text is not OpenAPI, else the import's result.
QCoro::Task<std::optional<Result<OpenApiImport>>> importOpenApiText(std::string text, std::string location);

}  // namespace quillmar::rest
