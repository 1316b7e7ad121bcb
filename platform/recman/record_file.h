// Inside the record manager: the steps that the record operations of
// keyed_queries.cpp and keyed_writes.cpp share. A handle keeps its current
// key path (key number, key value, position) in memory; a step goes on from
// the runs' cursor while nothing was written since it was made, and else
// asks afresh for the next (key, position) after the path, so deleting
// records never disturbs a walk. Statements are prepared once per handle and
// reset right after use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "platform/recman/keyed_file_handle.h"

// The current file, for a record operation: fatal (status 3) without one or
// for a full-text file; it joins its snapshot (keyed_file.cpp).
keyed_file& current_file(const char* operation);

// The stored bytes of the record at position; false when none stands there.
// Fatal for a record shorter than the file's record length.
bool fetch_record(keyed_file& file, std::int64_t position, std::vector<std::uint8_t>& data, const char* operation);

// A read-only handle outside a read session reads the runs of one call in
// one snapshot, as a writer may merge them between two statements.
class call_snapshot {
 public:
  explicit call_snapshot(keyed_file& file);
  ~call_snapshot();
  call_snapshot(const call_snapshot&) = delete;
  call_snapshot& operator=(const call_snapshot&) = delete;

 private:
  keyed_file& file_;
  bool opened_;
};
