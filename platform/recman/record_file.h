// Inside the record manager: the steps that the record operations of
// keyed_queries.cpp and keyed_writes.cpp share. A handle keeps its current
// key path (key number, key value, position) in memory and asks the database
// afresh at every step for the next (key, position) after it, so deleting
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

// Binds a key value's columns from parameter first on; returns the next
// parameter. The bindings point into value, which must outlive the run.
int bind_key(sqlite3_stmt* statement, int first, const comparable_key& value);
