// Key entries of a sorted run and the blocks they are stored in.
//
// An entry is a key value in comparable form followed by the record's
// position, 4 bytes big-endian, so that the memcmp order of entries is the
// key order with equal values in position order. A tombstone entry cancels
// the entry of the same bytes in every older run.
//
// A block holds entries in order, each kept as the bytes it does not share
// with the entry before it. Every 16th entry is a restart, stored whole and
// listed in the block's trailer, so a seek searches the restarts and then
// decodes at most 16 entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct key_entry {
  std::string bytes;
  bool tombstone = false;
};

std::string entry_bytes(const std::string& key, std::uint32_t position);

// Entries kept in one buffer in the order they were added, so that a batch
// of new records costs no allocation per entry.
class entry_list {
 public:
  void add(std::string_view key, std::uint32_t position);
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
  }
  // The entries' indexes in byte order; entries added in order cost one pass.
  std::vector<std::size_t> sorted_order() const;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};
// The parts of an entry's bytes.
std::string entry_key(std::string_view bytes);
std::uint32_t entry_position(const std::string& bytes);

class entry_block_writer {
 public:
  void add(std::string_view bytes, bool tombstone);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return data_.size() + 2 * restarts_.size() + 2; }
  const std::string& first() const { return first_; }
  // The entry added last, in this block or the one before.
  const std::string& last() const { return previous_; }
  // The block: entries, restart offsets, their count. Valid until the next
  // add, which starts a new block in the same buffers.
  const std::string& finish();

 private:
  std::string data_, first_, previous_;
  std::vector<std::uint16_t> restarts_;
  std::size_t count_ = 0;
};

// Reads a block, whose bytes it shares (a cache may hold them too).
class entry_block_reader {
 public:
  // On the block's first entry. False for bytes that are not a block.
  bool reset(std::shared_ptr<const std::string> data);
  bool valid() const { return valid_; }
  const key_entry& entry() const { return entry_; }
  void next();
  // Moves to the first entry not below target (past target: above it).
  void seek(const std::string& target, bool past);

 private:
  bool decode_at(std::size_t& offset, key_entry& entry) const;
  void start_at_restart(std::size_t index);
  std::size_t restart(std::size_t index) const;
  std::shared_ptr<const std::string> block_;
  const std::string* data_ = nullptr;  // *block_
  std::size_t limit_ = 0, restart_count_ = 0, offset_ = 0, next_restart_ = 0;
  key_entry entry_;
  bool valid_ = false;
};
