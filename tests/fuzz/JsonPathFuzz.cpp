// libFuzzer target for JSONPath: the first line of the input is a path (parsed without the cache, so
// memory stays flat), the rest a JSON document it is evaluated on and written into. Any input gives
// matches or a message, never a crash or a hang. Built only with clang; see CMakeLists.txt.

#include "testing/JsonPath.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    const std::string_view document = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    auto parsed = quillmar::testing::parseJsonPath(path);
    if (!parsed) return 0;
    (void)quillmar::testing::isDefinitePath(**parsed);
    auto root = quillmar::testing::parseJson(document, "fuzz");
    if (!root) return 0;
    auto matches = quillmar::testing::jsonPathQuery(*root, **parsed);
    if (matches)
        for (const auto& match : *matches) (void)quillmar::testing::jsonText(match.value);
    return 0;
}
