// libFuzzer target for the SoapUI import: any text gives a project that writes as a valid project
// file, or a message; never a crash, a hang or a half result.
// Built only with clang; see tests/fuzz/CMakeLists.txt for the commands.

#include "model/ProjectFile.h"
#include "rest/soapui/SoapUiImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto imported = quillmar::rest::importSoapUiProject(text, std::size_t{4} << 20);
    if (!imported) {
        if (imported.error().empty()) std::abort();
        return 0;
    }
    if (imported->imported.size() < 3) std::abort();
    if (!quillmar::model::readProject(quillmar::model::writeProject(imported->project))) std::abort();
    return 0;
}
