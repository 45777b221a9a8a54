/*
 * Takes a snapshot of the process's surroundings as UTF-8 text: a fixed set of named properties
 * and the environment block. Values from the system pass through decodeUtf8Lossy where they may
 * hold arbitrary bytes, so invalid UTF-8 turns into U+FFFD. A lookup that fails yields a fallback
 * or empty text, never an error.
 */
#include "SystemInfo.h"

#include "TextDecoding.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace quillmar::host {
namespace {

// The fallback is consulted only when the first variable is unset; one that is set but empty still
// wins.
std::string firstVariable(const char* name, const char* fallback) {
    if (const char* value = std::getenv(name)) return decodeUtf8Lossy(value);
    if (const char* value = std::getenv(fallback)) return decodeUtf8Lossy(value);
    return {};
}

std::string currentDirectory() {
    // The error_code overload keeps a deleted or unreadable working directory from throwing.
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string() : decodeUtf8Lossy(path.string());
}

std::string temporaryDirectory() {
    std::error_code error;
    const auto path = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : decodeUtf8Lossy(path.string());
}

std::string machineArchitecture() {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return names.machine;
}

}  // namespace

SystemInfo collectSystemInfo() {
    SystemInfo info;
    info.properties["user.home"] = firstVariable("HOME", "USERPROFILE");
    info.properties["user.name"] = firstVariable("USER", "USERNAME");
    info.properties["user.dir"] = currentDirectory();
    info.properties["java.io.tmpdir"] = temporaryDirectory();
    info.properties["os.name"] = "Linux";
    info.properties["os.arch"] = machineArchitecture();
    info.properties["file.separator"] = "/";
    info.properties["line.separator"] = "\n";
    // The block ends with a null pointer, and environ itself may be null.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view line(*entry);
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A and "b=c".
        // Entries without a name are skipped.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        info.env[decodeUtf8Lossy(line.substr(0, eq))] = decodeUtf8Lossy(line.substr(eq + 1));
    }
    return info;
}

}  // namespace quillmar::host
