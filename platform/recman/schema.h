// The SQL of one keyed file. Records are rows of a table whose rowid is the
// position, with one column per unique key holding its value in comparable
// form under a unique index, so that the database refuses a duplicate. The
// keys that allow duplicates are sorted runs (runs_store.h). Positions are
// handed out by the writer from keyed_file.next_position (kept with the
// specification block and stored at each commit), so they are never reused
// without the cost of an AUTOINCREMENT sequence update per insert.
// keyed_file.record_count is kept the same way, so counting the records
// reads one row.
#pragma once

#include <string>

#include "platform/recman/key_spec.h"

// Whether the key lives in sorted runs, or in the records table.
inline bool key_in_runs(const key_spec& key) { return key.duplicates; }

// The database's page size: a block of the runs fits one of its cells.
inline constexpr int keyed_page_size = 16384;

// The statements that create the tables and indexes of a new file.
std::string schema_sql(const file_spec& spec);

// Queries on unique key key_number; each selects the position, then the
// value, bound as ?1.
std::string query_equal_sql(int key_number);
std::string query_greater_sql(int key_number);
std::string query_first_sql(int key_number);
std::string query_last_sql(int key_number);

// Version of this layout, kept as the database's user_version: a file of
// another version is refused at open.
inline constexpr int keyed_format_version = 4;

// Record writes: the data binds as ?1, then the unique keys' values in key
// order, then the position.
std::string insert_sql(const file_spec& spec);
std::string update_sql(const file_spec& spec);
