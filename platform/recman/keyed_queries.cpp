// Record operations that read: key queries and steps along a key path (all
// through the key's runs), reads by position and the record count.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "index/keyed_file.h"
#include "platform/recman/record_file.h"
#include "platform/recman/schema.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// The file positioned on the runs' cursor along key_number.
bool on_cursor(keyed_file& file, int key_number, bool found) {
  if (!found) return false;
  const std::string& entry = file.runs.cursor.current;
  file.key_number = key_number;
  file.key_value = entry_key(entry);
  file.position = entry_position(entry);
  return true;
}

bool query_runs(keyed_file& file, int key_number, key_query how, const key_bytes& value) {
  runs_state& runs = file.runs;
  switch (how) {
    case key_query::first:
      return on_cursor(file, key_number, runs_seek(file, key_number, std::string(), false));
    case key_query::last:
      return on_cursor(file, key_number, runs_last(file, key_number));
    case key_query::greater:
      return on_cursor(file, key_number, runs_seek(file, key_number, entry_bytes(value, UINT32_MAX), true));
    case key_query::equal:
      break;
  }
  bool found = runs_seek(file, key_number, entry_bytes(value, 0), false) && entry_key(runs.cursor.current) == value;
  return on_cursor(file, key_number, found);
}

void check_key_number(const keyed_file& file, int key_number, const char* operation) {
  if (key_number < 0 || key_number >= static_cast<int>(file.spec.keys.size()))
    keyed_fatal(operation, status::invalid_key_number, file.path);
}

// The key value a query without a key buffer uses: the current record's.
bool kept_key_value(keyed_file& file, int key_number, key_bytes& value) {
  if (!file.positioned) return false;
  if (key_number == file.key_number) {
    value = file.key_value;
    return true;
  }
  std::vector<std::uint8_t> data;
  if (!fetch_record(file, file.position, data, "QUERY")) return false;
  value = key_from_record(file.spec, file.spec.keys[static_cast<std::size_t>(key_number)], data.data());
  return true;
}

const key_spec& key_of(const keyed_file& file, int key_number) {
  return file.spec.keys[static_cast<std::size_t>(key_number)];
}

}  // namespace

call_snapshot::call_snapshot(keyed_file& file) : file_(file), opened_(!file.snapshot && !file.in_transaction) {
  if (opened_) open_snapshot(file_);
}

// Ends the snapshot without a fatal stop, which a destructor must not make:
// a read transaction that fails to end holds nothing the next call needs.
call_snapshot::~call_snapshot() {
  if (opened_ && file_.snapshot) {
    file_.snapshot = false;
    sqlite3_reset(file_.commit.get());
    sqlite3_step(file_.commit.get());
    sqlite3_reset(file_.commit.get());
  }
}

bool fetch_record(keyed_file& file, std::int64_t position, std::vector<std::uint8_t>& data, const char* operation) {
  std::string& record = file.records.scratch;
  bool found = read_record(file, position, record, operation);
  if (found) data.assign(record.begin(), record.end());
  // The keys are read from the record: one shorter than the file's record
  // length (a damaged file) must not be read past its end.
  if (found && data.size() < static_cast<std::size_t>(file.spec.record_length))
    keyed_fatal(operation, status::record_length_error, file.path);
  return found;
}

bool query_key(const void* key, int key_number, key_query how) {
  keyed_file& file = current_file("QUERY");
  check_key_number(file, key_number, "QUERY");
  call_snapshot snapshot(file);
  key_bytes value;
  if (how == key_query::equal || how == key_query::greater) {
    if (key != nullptr)
      value = key_from_buffer(file.spec, key_of(file, key_number), static_cast<const std::uint8_t*>(key));
    else if (!kept_key_value(file, key_number, value))
      return false;
  }
  // A query that finds nothing leaves no current record to step from.
  file.positioned = query_runs(file, key_number, how, value);
  return file.positioned;
}

bool query_step() {
  keyed_file& file = current_file("QUERY-NP");
  if (!file.positioned) return false;
  call_snapshot snapshot(file);
  // At the end the path stays on the last record, so a later step ends too.
  const std::string path = entry_bytes(file.key_value, static_cast<std::uint32_t>(file.position));
  run_cursor& cursor = file.runs.cursor;
  bool on_path = cursor.positioned && cursor.key == file.key_number && cursor.current == path;
  bool found = on_path ? runs_next(file) : runs_seek(file, file.key_number, path, true);
  return on_cursor(file, file.key_number, found);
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
  file.key_value = key_from_record(file.spec, key_of(file, key_number), file.own_buffer.data());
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
