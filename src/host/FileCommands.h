#pragma once

#include "Result.h"

#include <cstddef>
#include <string>

// Blocking file access for read_text_file and write_text_file; callers run these on the blocking pool.
namespace quillmar::host {

// Bytes of room that file texts get past their end: JSON readers that read a little past the text
// (to use vector instructions) then need no copy of it.
inline constexpr std::size_t kFileReadPadding = 64;

// The whole file, which must be UTF-8 (a byte order mark is kept). Failure: "path: description".
Result<std::string> readTextFile(const std::string& path);

// Replaces the file in one step through ".name.tmp" beside it; the old content survives any failure.
Result<void> writeTextFile(const std::string& path, const std::string& content);

// The whole file as bytes; failure: the operating system's description alone.
Result<std::string> readFileBytes(const std::string& path);

}  // namespace quillmar::host
