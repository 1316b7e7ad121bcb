// The change test's question to the page file: the record stored under a
// walked file's location. The writer asks it for the page the walk is at and,
// a little ahead, for the pages the read-ahead may hand to the workers; an
// answer stays good until the page file next changes.
#pragma once

#include <cstdint>
#include <optional>

#include "index/records.h"
#include "indexer/page_path.h"

// The page record stored under the location (key 2); none when there is
// none. Leaves the current keyed file as it found it.
std::optional<PageDat> stored_page(const page_location& location);

// True when the record describes the file as the walk found it.
bool same_file(const PageDat& page, std::uint32_t size, std::uint16_t date, std::uint16_t time);

// Counts the walk's changes to the page file, so that an earlier answer of
// stored_page is known to be still current while the count stands.
std::uint64_t page_file_changes();
void note_page_file_change();
