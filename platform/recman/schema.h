// The SQL of one keyed file. Records are kept in blocks of consecutive
// positions (record_store.h); every key is sorted runs (runs_store.h), a
// unique key's duplicates refused by the record writes. Positions are
// handed out by the writer from keyed_file.next_position (kept with the
// specification block and stored at each commit), so they are never reused
// without the cost of an AUTOINCREMENT sequence update per insert.
// keyed_file.record_count is kept the same way, so counting the records
// reads one row.
#pragma once

#include <string>

// The database's page size: a block of the runs fits one of its cells.
inline constexpr int keyed_page_size = 16384;

// The statement that creates the table of the specification block and the
// writer's counters, the first of a new file's tables.
const char* keyed_file_table_sql();

// The statements that create the other tables of a new file.
std::string schema_sql();

// Version of this layout, kept as the database's user_version: a file of
// another version is refused at open.
inline constexpr int keyed_format_version = 5;
