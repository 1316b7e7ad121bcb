// The sorted-run store's byte formats: key entries in blocks with their
// shared prefixes left out, and records in blocks of neighbouring positions,
// each kept as the bytes that differ from the record before it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "keys.h"

// One key entry; a tombstone cancels the entry of the same key and position
// in an older run.
struct Entry {
  KeyBytes key;
  std::uint32_t position = 0;
  bool tombstone = false;
};

// Order by key, then position; the tombstone flag does not take part.
inline int compare_entries(const Entry& a, const Entry& b) {
  int order = compare_keys(a.key, b.key);
  if (order != 0) return order;
  return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}
inline bool entry_less(const Entry& a, const Entry& b) {
  int order = compare_entries(a, b);
  return order != 0 ? order < 0 : (!a.tombstone && b.tombstone);
}

// An entry as the blocks table orders them: the key's bytes, the position
// big-endian (keys of one key number never are a prefix of one another).
std::string entry_bytes(const Entry& entry);

// Entries appended one after the other into a block. Every 16th entry is
// a restart: stored whole, its offset listed in the block's trailer, so a
// seek searches the restarts and decodes at most 16 entries after one.
class BlockWriter {
 public:
  void add(const Entry& entry);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return data_.size() + 2 * restarts_.size() + 2; }
  std::string finish() const;  // the block: entries, restart offsets, their count
  const Entry& first() const { return first_; }
  void clear();

 private:
  std::string data_;
  std::vector<std::uint16_t> restarts_;
  std::size_t count_ = 0;
  Entry first_, previous_;
};

class BlockReader {
 public:
  void reset(std::string data);  // on the block's first entry
  bool valid() const { return valid_; }
  const Entry& entry() const { return entry_; }
  void next();
  // Moves to the first entry for which before() is false (entries in order).
  template <typename Before>
  void seek(Before before) {
    std::size_t low = 0, high = restart_count_;  // restarts below low: before() true
    while (low < high) {
      std::size_t middle = (low + high) / 2;
      if (before(entry_at_restart(middle)))
        low = middle + 1;
      else
        high = middle;
    }
    start_at_restart(low == 0 ? 0 : low - 1);
    while (valid_ && before(entry_)) next();
  }

 private:
  std::size_t restart(std::size_t index) const;
  Entry entry_at_restart(std::size_t index) const;
  void start_at_restart(std::size_t index);
  std::string data_;
  std::size_t limit_ = 0, restart_count_ = 0, offset_ = 0, next_restart_ = 0;
  Entry entry_;
  bool valid_ = false;
};

using PositionedRecord = std::pair<std::uint32_t, Record>;
std::string encode_records(std::uint32_t first, const std::vector<PositionedRecord>& records);
void decode_records(std::uint32_t first, const std::uint8_t* data, std::size_t size,
                    std::vector<PositionedRecord>& out);
