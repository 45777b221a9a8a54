#pragma once

#include "ProjectRecords.h"
#include "host/Result.h"

#include <string>
#include <string_view>

// The project file: one YAML document under the header comment "# Quillmar-Projekt". Both
// directions are pure functions; opening and saving files belongs to the workspace.
namespace quillmar::model {

// The format version this program writes and the newest it reads.
inline constexpr int kProjectFormatVersion = 1;

// Reads a project file. Stops at the first fault with one message in the current language that
// names the place of the fault; nothing of the file is used then. Never throws.
Result<Project> readProject(std::string_view text);

// The project file text for a project. The same project always gives the same text.
std::string writeProject(const Project& project);

}  // namespace quillmar::model
