// The record blocks of a keyed file (record_store.h) in its records table.
#include "platform/recman/record_store.h"

#include <sqlite3.h>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// Enough for the blocks of a commit of short records, little beside the
// batch they held.
inline constexpr std::size_t most_spare_blocks = 4096;

std::int64_t block_of(const record_store& records, std::int64_t position) { return position / records.per_block; }
int slot_of(const record_store& records, std::int64_t position) {
  return static_cast<int>(position % records.per_block);
}

// The stored bytes of block number, through the read block; false when the
// file has no such block.
bool stored_block(keyed_file& file, std::int64_t number, const char* operation) {
  record_store& records = file.records;
  if (records.read_number == number) return records.read_found;
  sqlite3_stmt* read = records.block_read.get();
  sqlite3_bind_int64(read, 1, number);
  int result = sqlite3_step(read);
  records.read_found = result == SQLITE_ROW;
  if (records.read_found) {
    const char* bytes = static_cast<const char*>(sqlite3_column_blob(read, 0));
    records.read_data.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
  }
  sqlite3_reset(read);
  if (!records.read_found && result != SQLITE_DONE) {
    records.read_number = -1;
    keyed_engine_fatal(operation, result, file.db.get(), file.path);
  }
  records.read_number = number;
  return records.read_found;
}

// The records a read-only file keeps, in bytes: a handful of open files
// stay well inside the host's memory.
inline constexpr std::size_t kept_budget = 256 * 1024;
inline constexpr std::size_t kept_entry_cost = 64;  // the table's own bytes per record

// The data version of the snapshot a read-only file reads in. False for a
// writer's file, and before the snapshot's first statement, which takes it.
bool snapshot_version(keyed_file& file, unsigned& version) {
  if (!file.read_only || sqlite3_txn_state(file.db.get(), "main") == SQLITE_TXN_NONE) return false;
  return sqlite3_file_control(file.db.get(), "main", SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK;
}

void forget_kept(record_store& records) {
  records.kept.clear();
  records.kept_bytes = 0;
}

// Whether the kept records hold for this snapshot; they are forgotten once
// a commit changed the file.
bool kept_records_current(keyed_file& file) {
  unsigned version = 0;
  if (!snapshot_version(file, version)) return false;
  if (version != file.records.kept_version) {
    forget_kept(file.records);
    file.records.kept_version = version;
  }
  return true;
}

// REQUIRES: kept_records_current(file) in this snapshot.
void keep_record(keyed_file& file, std::int64_t position, const std::string& record) {
  record_store& records = file.records;
  const std::size_t cost = record.size() + kept_entry_cost;
  if (records.kept_bytes + cost > kept_budget) forget_kept(records);
  if (records.kept.emplace(position, record).second) records.kept_bytes += cost;
}

// The writer's changed copy of block number, decoded from the file at first.
record_block& changed_block(keyed_file& file, std::int64_t number, const char* operation) {
  record_store& records = file.records;
  auto found = records.changed.find(number);
  if (found != records.changed.end()) return found->second;
  record_block block;
  if (!records.spare.empty()) {
    block = std::move(records.spare.back());
    records.spare.pop_back();
  }
  block.reset(records.per_block);
  if (stored_block(file, number, operation) && !decode_record_block(records.read_data, records.per_block, block))
    keyed_fatal(operation, status::io_error, file.path);
  return records.changed.emplace(number, std::move(block)).first->second;
}

}  // namespace

const char* records_schema_sql() { return "CREATE TABLE records(block INTEGER PRIMARY KEY, data BLOB NOT NULL);"; }

void prepare_records(keyed_file& file) {
  record_store& records = file.records;
  records.per_block = records_per_block(file.spec.record_length, file.spec.variable_length);
  records.block_read = prepare(file, "SELECT data FROM records WHERE block = ?1");
  records.block_put = prepare(file, "INSERT OR REPLACE INTO records(block, data) VALUES(?1, ?2)");
  records.block_drop = prepare(file, "DELETE FROM records WHERE block = ?1");
}

bool read_record(keyed_file& file, std::int64_t position, std::string& record, const char* operation) {
  record_store& records = file.records;
  if (position < 0) return false;
  const std::int64_t number = block_of(records, position);
  const int slot = slot_of(records, position);
  const bool keeping = kept_records_current(file);
  if (keeping) {
    auto kept = records.kept.find(position);
    if (kept != records.kept.end()) {
      record = kept->second;
      return true;
    }
  }
  auto changed = records.changed.find(number);
  if (changed != records.changed.end()) {
    if (!changed->second.present[static_cast<std::size_t>(slot)]) return false;
    record = changed->second.slots[static_cast<std::size_t>(slot)];
    return true;
  }
  if (!stored_block(file, number, operation)) return false;
  bool damaged = false;
  bool found = find_in_record_block(records.read_data, slot, record, damaged);
  if (damaged) keyed_fatal(operation, status::io_error, file.path);
  if (found && keeping) keep_record(file, position, record);
  return found;
}

void put_record(keyed_file& file, std::int64_t position, const std::uint8_t* record, int length,
                const char* operation) {
  record_block& block = changed_block(file, block_of(file.records, position), operation);
  const auto slot = static_cast<std::size_t>(slot_of(file.records, position));
  block.slots[slot].assign(reinterpret_cast<const char*>(record), static_cast<std::size_t>(length));
  block.present[slot] = true;
}

bool drop_record(keyed_file& file, std::int64_t position, const char* operation) {
  if (position < 0) return false;
  record_block& block = changed_block(file, block_of(file.records, position), operation);
  const auto slot = static_cast<std::size_t>(slot_of(file.records, position));
  if (!block.present[slot]) return false;
  block.present[slot] = false;
  block.slots[slot].clear();
  return true;
}

void write_changed_blocks(keyed_file& file, const char* operation) {
  record_store& records = file.records;
  for (auto& [number, block] : records.changed) {
    if (block.empty()) {
      sqlite3_bind_int64(records.block_drop.get(), 1, number);
      run_simple(file, records.block_drop.get(), operation);
      continue;
    }
    const std::string data = encode_record_block(block);
    sqlite3_stmt* put = records.block_put.get();
    sqlite3_bind_int64(put, 1, number);
    sqlite3_bind_blob(put, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    run_simple(file, put, operation);
    if (records.spare.size() < most_spare_blocks) records.spare.push_back(std::move(block));
  }
  records.changed.clear();
  // The read block may be one the commit replaced.
  forget_read_block(records);
}
