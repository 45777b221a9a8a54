// libFuzzer target for XPath expressions with namespace declarations in front: the first line of
// the input is the expression, the rest an XML document it is evaluated on and written into. Any
// input gives a value or a message, never a crash or a hang. Built only with clang; see CMakeLists.txt.

#include "testing/XPath.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view expression = input.substr(0, newline);
    const std::string_view document = newline == std::string_view::npos ? std::string_view{"<r/>"} : input.substr(newline + 1);
    auto prologue = quillmar::testing::readXPathPrologue(expression);
    if (!prologue) return 0;
    if (auto result = quillmar::testing::evaluateXPath(document, expression, "fuzz"))
        (void)quillmar::testing::xpathValueText(result->value);
    (void)quillmar::testing::writeXmlTarget(document, expression, "v", true);
    return 0;
}
