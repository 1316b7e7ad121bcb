// Records of consecutive positions stored together, one row per block.
//
// A block holds the records of positions number * per_block to
// (number + 1) * per_block - 1 that exist. Each is kept as its slot's
// distance from the slot before, its length, and the bytes that differ from
// the record before it in the block: fields that repeat from record to
// record (a page number, a site, the zeros after a text) cost almost
// nothing. Reading one record decodes the block up to its slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Slots per block for a file's records: several short records share a row;
// a file of variable-length records keeps one per row.
int records_per_block(int record_length, bool variable_length);

// A block decoded whole, for a writer that changes it.
struct record_block {
  explicit record_block(int per_block = 0)
      : slots(static_cast<std::size_t>(per_block)), present(static_cast<std::size_t>(per_block), false) {}
  std::vector<std::string> slots;  // per_block of them
  std::vector<bool> present;
  bool empty() const;
  // Empty again, per_block slots, keeping the buffers it had.
  void reset(int per_block);
};

std::string encode_record_block(const record_block& block);
// False for bytes that are not a block of per_block slots.
bool decode_record_block(const std::string& data, int per_block, record_block& block);
// The record in slot of an encoded block; false when the slot is empty (or
// the bytes are not a block: damaged is true then).
bool find_in_record_block(const std::string& data, int slot, std::string& record, bool& damaged);
