// libFuzzer target for the cURL command reader: any input gives a parsed command or a message, never
// a crash; what it reads, toCurl writes as a command that reads back as the same request.
// Built only with clang; see tests/fuzz/CMakeLists.txt for the commands.

#include "rest/CurlExport.h"
#include "rest/CurlParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = quillmar::rest::parseCurl(text);
    if (!parsed) {
        if (parsed.error().empty()) std::abort();
        return 0;
    }
    const quillmar::model::SentRequest sent{parsed->method, parsed->url, parsed->headers, parsed->body, {}};
    auto again = quillmar::rest::parseCurl(quillmar::rest::toCurl(sent));
    if (!again) std::abort();
    if (again->method != sent.method || again->url != sent.url || again->headers != sent.headers ||
        again->body != sent.body) {
        std::abort();
    }
    return 0;
}
