// Unsigned numbers in 7-bit groups, low group first, as the record
// manager's block formats store lengths and counts.
#pragma once

#include <cstdint>
#include <string>

inline void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// False when the bytes end before the number does.
inline bool get_varint(const std::string& data, std::size_t limit, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at < limit; shift += 7) {
    auto byte = static_cast<std::uint8_t>(data[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}
