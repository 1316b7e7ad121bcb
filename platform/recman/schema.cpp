// Queries name their index (INDEXED BY) so that every key walk is an index
// range scan whatever the planner's statistics say; equal keys come out in
// rowid order because every index entry ends with the rowid.
#include "platform/recman/schema.h"

namespace {

// Built by appending: GCC 12 warns falsely about "literal" + std::string.
std::string numbered(const char* prefix, int number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

std::string column_name(int column) { return numbered("c", column); }

std::string column(const file_spec& spec, int key, int segment) {
  return column_name(spec.keys[key].segments[segment].column);
}

std::string index_name(int key) { return numbered("key_", key); }

// The key's columns in segment order, comma-separated, each name followed by
// suffix (" DESC" for a descending walk).
std::string column_list(const file_spec& spec, int key, const char* suffix = "") {
  std::string list;
  for (std::size_t s = 0; s < spec.keys[key].segments.size(); ++s) {
    if (s > 0) list += ", ";
    list += column(spec, key, static_cast<int>(s)) + suffix;
  }
  return list;
}

std::string parameters(int from, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ", ";
    list += numbered("?", from + i);
  }
  return list;
}

std::string select_from(const file_spec& spec, int key) {
  return "SELECT pos, " + column_list(spec, key) + " FROM records INDEXED BY " + index_name(key);
}

std::string in_key_order(const file_spec& spec, int key) {
  return " ORDER BY " + column_list(spec, key) + ", pos LIMIT 1";
}

int segment_count(const file_spec& spec, int key) { return static_cast<int>(spec.keys[key].segments.size()); }

}  // namespace

std::string schema_sql(const file_spec& spec) {
  std::string sql = "CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (std::size_t c = 0; c < spec.columns.size(); ++c) sql += ", " + column_name(static_cast<int>(c));
  sql += ");";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    int key = static_cast<int>(k);
    sql += spec.keys[k].duplicates ? "CREATE INDEX " : "CREATE UNIQUE INDEX ";
    sql += index_name(key) + " ON records(" + column_list(spec, key) + ");";
  }
  return sql;
}

namespace {

std::string equal_condition(const file_spec& spec, int key) {
  std::string sql;
  for (int s = 0; s < segment_count(spec, key); ++s) {
    if (s > 0) sql += " AND ";
    sql += column(spec, key, s) + numbered(" = ?", s + 1);
  }
  return sql;
}

}  // namespace

std::string query_equal_sql(const file_spec& spec, int key) {
  return select_from(spec, key) + " WHERE " + equal_condition(spec, key) + in_key_order(spec, key);
}

std::string query_step_sql(const file_spec& spec, int key) {
  std::string same_value = select_from(spec, key) + " WHERE " + equal_condition(spec, key) +
                           numbered(" AND pos > ?", segment_count(spec, key) + 1) + " ORDER BY pos LIMIT 1";
  // The compound stops at its first row, so the second seek runs only at
  // the end of a run of equal values.
  return "SELECT * FROM (" + same_value + ") UNION ALL SELECT * FROM (" + query_greater_sql(spec, key) + ") LIMIT 1";
}

std::string query_greater_sql(const file_spec& spec, int key) {
  return select_from(spec, key) + " WHERE (" + column_list(spec, key) + ") > (" +
         parameters(1, segment_count(spec, key)) + ")" + in_key_order(spec, key);
}

std::string query_first_sql(const file_spec& spec, int key) { return select_from(spec, key) + in_key_order(spec, key); }

std::string query_last_sql(const file_spec& spec, int key) {
  return select_from(spec, key) + " ORDER BY " + column_list(spec, key, " DESC") + ", pos DESC LIMIT 1";
}

std::string insert_sql(const file_spec& spec) {
  std::string names = "data", values = "?1";
  for (std::size_t c = 0; c < spec.columns.size(); ++c) {
    names += ", " + column_name(static_cast<int>(c));
    values += numbered(", ?", static_cast<int>(c) + 2);
  }
  return "INSERT INTO records(" + names + ", pos) VALUES(" + values +
         numbered(", ?", static_cast<int>(spec.columns.size()) + 2) + ")";
}

std::string update_sql(const file_spec& spec) {
  std::string sql = "UPDATE records SET data = ?1";
  for (std::size_t c = 0; c < spec.columns.size(); ++c)
    sql += ", " + column_name(static_cast<int>(c)) + numbered(" = ?", static_cast<int>(c) + 2);
  return sql + numbered(" WHERE pos = ?", static_cast<int>(spec.columns.size()) + 2);
}
