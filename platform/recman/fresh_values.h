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
    place({tag_of(value), position});
    ++count_;
  }

  // Starts loading the slot where value's search begins: a large batch's
  // table is mostly out of the core's cache, and an insert has other keys'
  // values to work out before its check.
  void prefetch(std::string_view value) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[tag_of(value) & mask()]);
  }

  // Calls each(position) for every position added under value's hash until
  // each returns true; true then.
  template <typename Each>
  bool any_of(std::string_view value, Each each) const {
    if (slots_.empty()) return false;
    const std::uint32_t tag = tag_of(value);
    for (std::size_t at = tag & mask(); slots_[at].tag != 0; at = (at + 1) & mask())
      if (slots_[at].tag == tag && each(slots_[at].position)) return true;
    return false;
  }

 private:
  // Eight bytes, so that the table of a large batch stays in a core's
  // cache: the probe of a slot is most of an insert's check. The tag is
  // 32 bits of the value's hash (never 0) and says where its slot goes.
  struct slot {
    std::uint32_t tag = 0;  // 0: unused
    std::uint32_t position = 0;
  };

  static std::uint32_t tag_of(std::string_view value) {
    const auto tag = static_cast<std::uint32_t>(std::hash<std::string_view>{}(value));
    return tag != 0 ? tag : 1;
  }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(slot kept) {
    std::size_t at = kept.tag & mask();
    while (slots_[at].tag != 0) at = (at + 1) & mask();
    slots_[at] = kept;
  }

  void grow() {
    std::vector<slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    for (const slot& kept : old)
      if (kept.tag != 0) place(kept);
  }

  std::vector<slot> slots_;
  std::size_t count_ = 0;
};
