// A set of key values, open addressing: the batch's key 2 values, asked at
// every insert, so no node per value as in std::unordered_set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "keys.h"

// The table is empty or a power of two in size, and used slots stay at or below half of it, so a
// probe run ends at an empty slot. An erased slot does not end a run, since keys stored past it
// must still be found.
class KeySet {
 public:
  bool contains(const KeyBytes& key) const {
    if (slots_.empty()) return false;
    for (std::size_t at = hash(key) & mask();; at = (at + 1) & mask()) {
      if (state_[at] == empty) return false;
      if (state_[at] == full && slots_[at] == key) return true;
    }
  }
  void insert(const KeyBytes& key) {
    // With 1024 slots the 513th used slot is refused, as 513 * 2 > 1024, and the table doubles
    // first.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    // No equal key is looked for: a value inserted twice takes two slots and needs two erases.
    std::size_t at = hash(key) & mask();
    while (state_[at] == full) at = (at + 1) & mask();
    if (state_[at] == empty) ++used_;
    slots_[at] = key;
    state_[at] = full;
  }
  void erase(const KeyBytes& key) {
    if (slots_.empty()) return;
    for (std::size_t at = hash(key) & mask();; at = (at + 1) & mask()) {
      if (state_[at] == empty) return;
      if (state_[at] == full && slots_[at] == key) {
        state_[at] = erased;
        return;
      }
    }
  }
  void clear() {
    std::fill(state_.begin(), state_.end(), empty);
    used_ = 0;
  }

 private:
  enum : std::uint8_t { empty, full, erased };
  static std::size_t hash(const KeyBytes& key) {
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < key.length; ++i) h = (h ^ key.bytes[i]) * 1099511628211ull;
    // The mask keeps low bits only, so higher ones are mixed in.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::size_t mask() const { return slots_.size() - 1; }
  void grow() {
    std::vector<KeyBytes> old_slots = std::move(slots_);
    std::vector<std::uint8_t> old_state = std::move(state_);
    slots_.assign(old_slots.empty() ? 1024 : old_slots.size() * 2, KeyBytes{});
    state_.assign(slots_.size(), empty);
    // Reinserting counts the full slots again and drops the erased ones.
    used_ = 0;
    for (std::size_t i = 0; i < old_slots.size(); ++i)
      if (old_state[i] == full) insert(old_slots[i]);
  }
  std::vector<KeyBytes> slots_;
  std::vector<std::uint8_t> state_;
  std::size_t used_ = 0;  // full or erased
};
