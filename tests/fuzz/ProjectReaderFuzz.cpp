// libFuzzer target for the project file reader: any input gives a project or a message, never a
// crash; what it reads, the writer writes in a form that reads back and writes the same again.
// Built only with clang; see tests/fuzz/CMakeLists.txt for the commands.

#include "model/ProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = quillmar::model::readProject(text);
    if (!project) {
        if (project.error().empty()) std::abort();
        return 0;
    }
    const std::string written = quillmar::model::writeProject(*project);
    auto again = quillmar::model::readProject(written);
    if (!again) std::abort();
    if (quillmar::model::writeProject(*again) != written) std::abort();
    return 0;
}
