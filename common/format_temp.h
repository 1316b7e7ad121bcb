// Short-lived formatted texts, printf style, for joining names and numbers
// on the way to a status line, a log line or a path.
//
// Results rotate through four static buffers of format_temp_size bytes; a
// result stays valid (and may be changed in place within its length) until
// four further calls. A result longer than format_temp_size - 1 characters
// is cut to that length. Not for use by two threads.
//
// REQUIRES: format is the program's own constant text, never text from
// outside (a page, a request, an option); outside text goes in as a "%s"
// argument.
#pragma once

#include <cstddef>

inline constexpr std::size_t format_temp_size = 16380;

char* format_temp(const char* format, ...) __attribute__((format(printf, 1, 2)));
