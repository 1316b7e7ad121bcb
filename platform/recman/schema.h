// The SQL of one keyed file: a table of records whose position is the rowid,
// one column per distinct key segment, and one index per key. Column and
// index names are built from numbers only. Positions are handed out by the
// writer from keyed_file.next_position (kept with the specification block and
// stored at each commit), so they are never reused without the cost of an
// AUTOINCREMENT sequence update per insert. keyed_file.record_count is kept
// the same way, so counting the records reads one row.
#pragma once

#include <string>

#include "platform/recman/key_spec.h"

// The statements that create the tables and indexes of a new file.
std::string schema_sql(const file_spec& spec);

// Key-only queries on key key_number; each selects the position, then the
// key's columns. The key's values bind as ?1..?n, a position after them.
std::string query_equal_sql(const file_spec& spec, int key_number);
std::string query_greater_sql(const file_spec& spec, int key_number);
std::string query_first_sql(const file_spec& spec, int key_number);
std::string query_last_sql(const file_spec& spec, int key_number);
// The next (key value, position) after the current one, the position bound
// as ?n+1: the next record of the same value, or else the first of a greater
// value. Two index seeks in one statement: the database seeks (key,
// position) only this way, where one row-value comparison would scan every
// equal key before the position.
std::string query_step_sql(const file_spec& spec, int key_number);

// Version of this layout, kept as the database's user_version: a file of
// another version is refused at open.
inline constexpr int keyed_format_version = 3;

// Record writes: the data binds as ?1, then the columns in
// file_spec::columns order, then the position.
std::string insert_sql(const file_spec& spec);
std::string update_sql(const file_spec& spec);
