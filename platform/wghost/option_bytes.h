// Whole-file reads and all-or-nothing writes for option and message files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The bytes of the file at a DOS path; none when it cannot be opened or read.
std::optional<std::string> read_file_bytes(const char* path);

// Writes bytes to a DOS path through a temporary file beside it that is
// renamed over the target only when complete. False on any failure (the
// target is then as it was).
bool write_file_replacing(const char* path, std::string_view bytes);

// Renames one DOS path to another; false on failure.
bool rename_path(const char* from, const char* to);
