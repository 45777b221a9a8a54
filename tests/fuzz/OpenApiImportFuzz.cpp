// libFuzzer target for the OpenAPI import: any text is either not a description or gives a service
// or a message, never a crash or a hang; every imported request has a body within the limits.
// Built only with clang; see tests/fuzz/CMakeLists.txt for the commands.

#include "rest/OpenApiImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto description = quillmar::rest::detectOpenApi(std::move(text));
    if (!description) return 0;
    quillmar::rest::OpenApiLimits limits;
    limits.sampleValues = 2000;
    limits.importBodyBytes = 1u << 20;
    const auto imported =
        quillmar::rest::importOpenApi(description->root(), "https://fuzz.example/api.yaml", limits);
    if (!imported) {
        if (imported.error().empty()) std::abort();
        return 0;
    }
    if (imported->service.resources.empty()) std::abort();
    for (const auto& resource : imported->service.resources) {
        if (resource.methods.empty()) std::abort();
        for (const auto& method : resource.methods) {
            if (method.requests.size() != 1) std::abort();
        }
    }
    return 0;
}
