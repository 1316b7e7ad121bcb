// The change test's question to the page file: the record stored under a
// walked file's location. The writer asks it for the page the walk is at and,
// a little ahead, for the pages the read-ahead may hand to the workers; an
// answer stays good until the page file next changes.
//
// The sweep has just read every page record of the tree when the walk asks
// for them one by one, so it hands over what the change test reads of them
// (keep_swept_page) and the walk's questions are answered without the file.
// Only this run changes the page file, and it changes a location only after
// asking for it, so each kept record answers once and the next question
// about its location goes to the file again.
#pragma once

#include <cstdint>
#include <optional>

#include "index/records.h"
#include "indexer/page_path.h"

// What the change test reads of a page record.
struct change_test_fields {
  std::uint32_t page_number = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

// Those fields of the page record stored under the location (key 2); none
// when there is none. Leaves the current keyed file as it found it.
std::optional<change_test_fields> stored_fields(const page_location& location);

// True when the record's fields describe the file as the walk found it.
bool same_file(const change_test_fields& fields, std::uint32_t size, std::uint16_t date, std::uint16_t time);

// Counts the walk's changes to the page file, so that an earlier answer of
// stored_fields is known to be still current while the count stands.
std::uint64_t page_file_changes();
void note_page_file_change();

// The sweep's hand-over, in the order it reads the page file (location
// order, then position). REQUIRES: every record of the run's tree that the
// sweep reads and leaves in the file is kept, and nothing else. Past a tree
// too large to hold, or at records sharing a page number (a removal would
// take them away together), nothing is kept, and the walk asks the file.
void keep_swept_page(const PageDat& page);
// The sweep removed the page it is at and, with_subtree, the pages below its
// directory: kept records may be gone, and nothing more is kept.
void note_sweep_removal(std::uint32_t page_number, bool with_subtree);
// Drops what was kept: before the sweep and after the walk.
void forget_swept_pages();
