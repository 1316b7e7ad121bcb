// Record operations that write: inserts, updates and deletes, each inside
// the writer's open write transaction. A unique key's value is checked
// before anything is written, so that a refused duplicate leaves the file
// untouched.
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "index/keyed_file.h"
#include "platform/recman/record_file.h"
#include "platform/recman/schema.h"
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

// Every key's value of a record, in key order: the unique keys' first, each
// one's check in the batch started while the others are worked out.
std::vector<key_bytes> key_values(keyed_file& file, const std::uint8_t* record) {
  std::vector<key_bytes> values(file.spec.keys.size());
  for (bool unique : {true, false})
    for (std::size_t k = 0; k < values.size(); ++k) {
      const key_spec& key = file.spec.keys[k];
      if (key.duplicates == unique) continue;
      values[k] = key_from_record(file.spec, key, record);
      if (unique) file.runs.batches[k].unique_fresh.prefetch(values[k]);
    }
  return values;
}

// Fatal (INSERT or UPDATE ERROR 5) when a unique key's new value is another
// record's already; old_values null for an insert.
void refuse_duplicates(keyed_file& file, const std::vector<key_bytes>& values, const std::vector<key_bytes>* old_values,
                       const char* operation) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (file.spec.keys[k].duplicates || (old_values != nullptr && (*old_values)[k] == values[k])) continue;
    if (runs_value_taken(file, static_cast<int>(k), values[k], operation))
      keyed_fatal(operation, status::duplicate_key, file.path);
  }
}

std::uint32_t position_of(const keyed_file& file) { return static_cast<std::uint32_t>(file.position); }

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
  std::vector<key_bytes> values = key_values(file, record);
  refuse_duplicates(file, values, nullptr, "INSERT");
  put_record(file, file.next_position, record, length, "INSERT");
  const auto position = static_cast<std::uint32_t>(file.next_position);
  for (std::size_t k = 0; k < values.size(); ++k) runs_add_fresh(file, static_cast<int>(k), values[k], position);
  // The new record becomes current on the key path in use.
  file.position = file.next_position++;
  ++file.record_count;
  file.key_value = std::move(values[static_cast<std::size_t>(file.key_number)]);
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
  std::vector<key_bytes> old_values = key_values(file, old.data()), values = key_values(file, record);
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!file.spec.keys[k].modifiable && old_values[k] != values[k])
      keyed_fatal("UPDATE", status::key_not_modifiable, file.path);
  refuse_duplicates(file, values, &old_values, "UPDATE");
  put_record(file, file.position, record, length, "UPDATE");
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (old_values[k] == values[k]) continue;
    runs_remove(file, static_cast<int>(k), entry_bytes(old_values[k], position_of(file)));
    runs_add(file, static_cast<int>(k), entry_bytes(values[k], position_of(file)));
  }
  file.key_value = std::move(values[static_cast<std::size_t>(file.key_number)]);
}

void delete_record() {
  keyed_file& file = current_file("DELETE");
  if (!file.positioned) keyed_fatal("DELETE", status::no_current_record, file.path);
  begin_writing(file, "DELETE");
  std::vector<std::uint8_t> old;
  if (!fetch_record(file, file.position, old, "DELETE")) keyed_fatal("DELETE", status::no_current_record, file.path);
  if (!drop_record(file, file.position, "DELETE")) keyed_fatal("DELETE", status::no_current_record, file.path);
  for (std::size_t k = 0; k < file.spec.keys.size(); ++k)
    runs_remove(file, static_cast<int>(k),
                entry_bytes(key_from_record(file.spec, file.spec.keys[k], old.data()), position_of(file)));
  --file.record_count;
  // The path keeps the deleted record's key and position: a step goes on
  // with the record after it.
}
