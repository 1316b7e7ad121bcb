// Record operations that write: inserts, updates and deletes, each inside
// the writer's open write transaction.
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "index/keyed_file.h"
#include "platform/recman/record_file.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

void check_record_length(const keyed_file& file, int length, const char* operation) {
  // Never longer than the caller's buffers: a later read would overrun them.
  bool fits = file.spec.variable_length
                  ? length >= file.spec.record_length && length <= std::min(largest_record, file.buffer_length)
                  : length == file.spec.record_length;
  if (!fits) keyed_fatal(operation, status::record_length_error, file.path);
}

// Runs an insert or update statement: the record, its key columns, then its
// position. The bindings point into record and columns, which outlive the run.
void write_row(keyed_file& file, sqlite3_stmt* statement, const std::uint8_t* record, int length,
               const comparable_key& columns, std::int64_t position, const char* operation) {
  sqlite3_bind_blob(statement, 1, record, length, SQLITE_STATIC);
  int next = bind_key(statement, 2, columns);
  sqlite3_bind_int64(statement, next, position);
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
}

}  // namespace

void insert_record(const void* buffer) {
  keyed_file& file = current_file("INSERT");
  insert_sized_record(buffer, file.spec.record_length);
}

void insert_sized_record(const void* buffer, int length) {
  keyed_file& file = current_file("INSERT");
  check_record_length(file, length, "INSERT");
  begin_writing(file, "INSERT");
  const auto* record = static_cast<const std::uint8_t*>(buffer);
  // Bound without copying: columns outlives the statement's run.
  comparable_key columns = columns_from_record(file.spec, record);
  write_row(file, file.insert.get(), record, length, columns, file.next_position, "INSERT");
  // The new record becomes current on the key path in use.
  file.position = file.next_position++;
  ++file.record_count;
  file.key_value = key_from_columns(file.spec.keys[file.key_number], columns);
  file.positioned = true;
}

void update_sized_record(const void* buffer, int length) {
  keyed_file& file = current_file("UPDATE");
  check_record_length(file, length, "UPDATE");
  if (!file.positioned) keyed_fatal("UPDATE", status::no_current_record, file.path);
  begin_writing(file, "UPDATE");
  std::vector<std::uint8_t> old;
  if (!fetch_record(file, file.position, old, "UPDATE")) keyed_fatal("UPDATE", status::no_current_record, file.path);
  const auto* record = static_cast<const std::uint8_t*>(buffer);
  for (const key_spec& key : file.spec.keys) {
    if (!key.modifiable && key_from_record(file.spec, key, old.data()) != key_from_record(file.spec, key, record))
      keyed_fatal("UPDATE", status::key_not_modifiable, file.path);
  }
  comparable_key columns = columns_from_record(file.spec, record);
  write_row(file, file.update.get(), record, length, columns, file.position, "UPDATE");
  file.key_value = key_from_columns(file.spec.keys[file.key_number], columns);
}

void delete_record() {
  keyed_file& file = current_file("DELETE");
  if (!file.positioned) keyed_fatal("DELETE", status::no_current_record, file.path);
  begin_writing(file, "DELETE");
  sqlite3_bind_int64(file.remove.get(), 1, file.position);
  run_simple(file, file.remove.get(), "DELETE");
  if (sqlite3_changes(file.db.get()) == 0) keyed_fatal("DELETE", status::no_current_record, file.path);
  --file.record_count;
  // The path keeps the deleted record's key and position: a step goes on
  // with the record after it.
}
