// A keyed file's records as blocks of consecutive positions (record_block.h):
// the block a handle read last, kept for the snapshot it was read in, and
// the blocks a writer changed, written by its next commit inside the
// commit's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/recman/engine_owners.h"
#include "platform/recman/record_block.h"

struct keyed_file;

struct record_store {
  int per_block = 1;
  std::map<std::int64_t, record_block> changed;
  // Blocks a commit wrote, kept for their buffers: a batch of new records
  // then costs no allocation per record.
  std::vector<record_block> spare;
  std::int64_t read_number = -1;  // the block in read_data; -1 none
  bool read_found = false;        // whether the file holds that block
  std::string read_data;
  // A read-only file's records by position, kept across snapshots while the
  // file's data version stays kept_version (no commit since): searches read
  // the same records again and again.
  std::unordered_map<std::int64_t, std::string> kept;
  std::size_t kept_bytes = 0;
  unsigned kept_version = 0;
  std::string scratch;  // a record on its way to the caller's buffer
  owned_statement block_read, block_put, block_drop;
};

// The schema of the records, for a new file.
const char* records_schema_sql();
void prepare_records(keyed_file& file);
// At each new snapshot or write transaction: another program may have
// written since.
inline void forget_read_block(record_store& records) { records.read_number = -1; }

// The record at position into record; false when none stands there.
bool read_record(keyed_file& file, std::int64_t position, std::string& record, const char* operation);
// A writer's record at position, new or in place of the one there.
void put_record(keyed_file& file, std::int64_t position, const std::uint8_t* record, int length, const char* operation);
// Removes the record at position; false when none stands there.
bool drop_record(keyed_file& file, std::int64_t position, const char* operation);
// Inside the commit's transaction.
void write_changed_blocks(keyed_file& file, const char* operation);
