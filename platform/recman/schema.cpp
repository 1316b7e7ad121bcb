#include "platform/recman/schema.h"

#include "platform/recman/runs_store.h"

namespace {

std::string numbered(const char* prefix, int number) { return prefix + std::to_string(number); }

std::string value_column(int key) { return numbered("key_", key); }

std::string select_from(int key) {
  return "SELECT pos, " + value_column(key) + " FROM records INDEXED BY " + numbered("index_", key);
}

std::string in_order(int key, const char* direction = "") {
  return " ORDER BY " + value_column(key) + direction + " LIMIT 1";
}

// The unique keys' numbers, in key order.
template <typename Each>
void for_unique_keys(const file_spec& spec, Each each) {
  for (std::size_t k = 0; k < spec.keys.size(); ++k)
    if (!key_in_runs(spec.keys[k])) each(static_cast<int>(k));
}

}  // namespace

std::string schema_sql(const file_spec& spec) {
  std::string sql = "CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for_unique_keys(spec, [&sql](int key) { sql += ", " + value_column(key) + " BLOB NOT NULL"; });
  sql += ");";
  for_unique_keys(spec, [&sql](int key) {
    sql += "CREATE UNIQUE INDEX " + numbered("index_", key) + " ON records(" + value_column(key) + ");";
  });
  return sql + runs_schema_sql();
}

std::string query_equal_sql(int key) { return select_from(key) + " WHERE " + value_column(key) + " = ?1"; }

std::string query_greater_sql(int key) {
  return select_from(key) + " WHERE " + value_column(key) + " > ?1" + in_order(key);
}

std::string query_first_sql(int key) { return select_from(key) + in_order(key); }

std::string query_last_sql(int key) { return select_from(key) + in_order(key, " DESC"); }

std::string insert_sql(const file_spec& spec) {
  std::string names = "data", values = "?1";
  int parameter = 2;
  for_unique_keys(spec, [&](int key) {
    names += ", " + value_column(key);
    values += numbered(", ?", parameter++);
  });
  return "INSERT INTO records(" + names + ", pos) VALUES(" + values + numbered(", ?", parameter) + ")";
}

std::string update_sql(const file_spec& spec) {
  std::string sql = "UPDATE records SET data = ?1";
  int parameter = 2;
  for_unique_keys(spec, [&](int key) { sql += ", " + value_column(key) + numbered(" = ?", parameter++); });
  return sql + numbered(" WHERE pos = ?", parameter);
}
