// The positions of a writer's batch of new records by a hash of a unique
// key's value: an insert's check for a duplicate finds the few records whose
// value may be its own in one probe of a flat table, and compares their
// values read from the records themselves (a record changed or deleted since
// holds no longer the value it was found under).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class fresh_values {
 public:
  void add(std::string_view value, std::uint32_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(hash_of(value), position);
    ++count_;
  }

  // Calls each(position) for every position added under value's hash until
  // each returns true; true then.
  template <typename Each>
  bool any_of(std::string_view value, Each each) const {
    if (slots_.empty()) return false;
    const std::uint64_t hash = hash_of(value);
    for (std::size_t at = hash & mask(); slots_[at].used; at = (at + 1) & mask())
      if (slots_[at].hash == hash && each(slots_[at].position)) return true;
    return false;
  }

 private:
  struct slot {
    std::uint64_t hash = 0;
    std::uint32_t position = 0;
    bool used = false;
  };

  static std::uint64_t hash_of(std::string_view value) { return std::hash<std::string_view>{}(value); }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::uint64_t hash, std::uint32_t position) {
    std::size_t at = hash & mask();
    while (slots_[at].used) at = (at + 1) & mask();
    slots_[at] = {hash, position, true};
  }

  void grow() {
    std::vector<slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    for (const slot& kept : old)
      if (kept.used) place(kept.hash, kept.position);
  }

  std::vector<slot> slots_;
  std::size_t count_ = 0;
};
