// One walked file: the change test against its page record and, for a new
// or changed file, the parse that stores its keywords and page record.
#pragma once

#include <cstdint>

// path: the file as the walk holds it (DOS form, local drive letter).
// A file whose location fields would not fit their 120-byte fields is
// skipped with a log line rather than stored under a cut path. A file that
// cannot be opened gets no page record; the run goes on.
void index_page(const char* path, std::uint32_t size, std::uint16_t date, std::uint16_t time);
