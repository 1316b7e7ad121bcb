// Record operations that read: key queries, steps along a key path, reads by
// position and the record count.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "index/keyed_file.h"
#include "platform/recman/record_file.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

comparable_column column_at(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_INTEGER)
    return {true, sqlite3_column_int64(statement, index), {}};
  const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
  int length = sqlite3_column_bytes(statement, index);
  return {false, 0, bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string()};
}

// Runs a key query; on a hit the file is positioned on it along key_number.
bool run_key_query(keyed_file& file, sqlite3_stmt* statement, int key_number, const char* operation) {
  int result = sqlite3_step(statement);
  bool found = result == SQLITE_ROW;
  if (found) {
    file.key_number = key_number;
    file.position = sqlite3_column_int64(statement, 0);
    file.key_value.clear();
    int columns = static_cast<int>(file.spec.keys[key_number].segments.size());
    for (int c = 1; c <= columns; ++c) file.key_value.push_back(column_at(statement, c));
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
  return found;
}

void check_key_number(const keyed_file& file, int key_number, const char* operation) {
  if (key_number < 0 || key_number >= static_cast<int>(file.spec.keys.size()))
    keyed_fatal(operation, status::invalid_key_number, file.path);
}

// The key value a query without a key buffer uses: the current record's.
bool kept_key_value(keyed_file& file, int key_number, comparable_key& value) {
  if (!file.positioned) return false;
  if (key_number == file.key_number) {
    value = file.key_value;
    return true;
  }
  std::vector<std::uint8_t> data;
  if (!fetch_record(file, file.position, data, "QUERY")) return false;
  value = key_from_record(file.spec, file.spec.keys[key_number], data.data());
  return true;
}

}  // namespace

int bind_key(sqlite3_stmt* statement, int first, const comparable_key& value) {
  for (const comparable_column& column : value) {
    if (column.is_integer)
      sqlite3_bind_int64(statement, first++, column.integer);
    else
      sqlite3_bind_blob(statement, first++, column.bytes.data(), static_cast<int>(column.bytes.size()), SQLITE_STATIC);
  }
  return first;
}

bool fetch_record(keyed_file& file, std::int64_t position, std::vector<std::uint8_t>& data, const char* operation) {
  sqlite3_stmt* read = file.read.get();
  sqlite3_bind_int64(read, 1, position);
  int result = sqlite3_step(read);
  bool found = result == SQLITE_ROW;
  if (found) {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 0));
    data.assign(bytes, bytes + sqlite3_column_bytes(read, 0));
  }
  sqlite3_reset(read);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
  // The keys are read from the record: one shorter than the file's record
  // length (a damaged file) must not be read past its end.
  if (found && data.size() < static_cast<std::size_t>(file.spec.record_length))
    keyed_fatal(operation, status::record_length_error, file.path);
  return found;
}

bool query_key(const void* key, int key_number, key_query how) {
  keyed_file& file = current_file("QUERY");
  check_key_number(file, key_number, "QUERY");
  key_statements& statements = file.keys[key_number];
  sqlite3_stmt* statement = nullptr;
  comparable_key value;
  switch (how) {
    case key_query::first:
      statement = statements.first.get();
      break;
    case key_query::last:
      statement = statements.last.get();
      break;
    case key_query::equal:
    case key_query::greater:
      statement = how == key_query::equal ? statements.equal.get() : statements.greater.get();
      if (key != nullptr)
        value = key_from_buffer(file.spec, file.spec.keys[key_number], static_cast<const std::uint8_t*>(key));
      else if (!kept_key_value(file, key_number, value))
        return false;
      bind_key(statement, 1, value);
      break;
  }
  // A query that finds nothing leaves no current record to step from.
  file.positioned = run_key_query(file, statement, key_number, "QUERY");
  return file.positioned;
}

bool query_step() {
  keyed_file& file = current_file("QUERY-NP");
  if (!file.positioned) return false;
  sqlite3_stmt* statement = file.keys[file.key_number].step.get();
  int next = bind_key(statement, 1, file.key_value);
  sqlite3_bind_int64(statement, next, file.position);
  // At the end the path stays on the last record, so a later step ends too.
  return run_key_query(file, statement, file.key_number, "QUERY-NP");
}

std::uint32_t record_position() {
  keyed_file& file = current_file("ABSOLUTE");
  if (!file.positioned) keyed_fatal("ABSOLUTE", status::no_current_record, file.path);
  return static_cast<std::uint32_t>(file.position);
}

bool read_at_position(void* buffer, std::uint32_t position, int key_number) {
  keyed_file& file = current_file("GET-ABSOLUTE");
  check_key_number(file, key_number, "GET-ABSOLUTE");
  if (!fetch_record(file, position, file.own_buffer, "GET-ABSOLUTE")) return false;
  if (buffer != nullptr) {
    std::size_t length = std::min(file.own_buffer.size(), static_cast<std::size_t>(file.buffer_length));
    std::memcpy(buffer, file.own_buffer.data(), length);
  }
  file.key_number = key_number;
  file.key_value = key_from_record(file.spec, file.spec.keys[key_number], file.own_buffer.data());
  file.position = position;
  file.positioned = true;
  return true;
}

bool restore_position(void* buffer, std::uint32_t position, int key_number) {
  return read_at_position(buffer, position, key_number);
}

// A writer's count is the one it keeps; otherwise the stored one, so a
// reader's start reads one row, not the whole file.
std::uint32_t count_records() {
  keyed_file& file = current_file("STAT");
  if (file.in_transaction) return static_cast<std::uint32_t>(file.record_count);
  sqlite3_stmt* count = file.count.get();
  int result = sqlite3_step(count);
  std::int64_t records = result == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
  sqlite3_reset(count);
  if (result != SQLITE_ROW) keyed_engine_fatal("STAT", result, file.db.get(), file.path);
  return static_cast<std::uint32_t>(records);
}
