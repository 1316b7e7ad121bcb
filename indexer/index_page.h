// One walked file: the change test against its page record and, for a new
// or changed file, the parse that stores its keywords and page record.
#pragma once

#include <cstdint>
#include <string>

#include "indexer/page_parse.h"

class page_read_ahead;

// path: the file as the walk holds it (DOS form, local drive letter).
// A file whose location fields would not fit their 120-byte fields is
// skipped with a log line rather than stored under a cut path. A file that
// cannot be opened gets no page record; the run goes on. With a read-ahead,
// the page's parse (and the change test's lookup) may come from it; what is
// stored and shown is the same either way.
void index_page(const std::string& path, std::uint32_t size, std::uint16_t date, std::uint16_t time,
                page_read_ahead* ahead = nullptr);

// The parse of the run's pages: option 5, option 8, and the bytes of the
// full-text entry when the run keeps that file.
parse_settings page_parse_settings();
