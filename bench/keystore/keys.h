// Keyword records and their four keys in comparable form: numbers
// big-endian, words folded a-z to A-Z and closed by a zero byte, so that
// comparing the bytes compares the keys as the keyword file orders them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

inline constexpr int record_size = 19;
inline constexpr int key_count = 4;
inline constexpr int word_width = 11;
using Record = std::array<std::uint8_t, record_size>;

enum class seek { equal, greater, first, last };

// A key value in comparable form, room for the longest (page + word + zero).
struct KeyBytes {
  std::uint8_t length = 0;
  std::uint8_t bytes[20] = {};
};

// Bytes past the length are zero, so the first eight compare as one number.
inline int compare_keys(const KeyBytes& a, const KeyBytes& b) {
  std::uint64_t head_a, head_b;
  std::memcpy(&head_a, a.bytes, 8);
  std::memcpy(&head_b, b.bytes, 8);
  if (head_a != head_b) return __builtin_bswap64(head_a) < __builtin_bswap64(head_b) ? -1 : 1;
  int shared = a.length < b.length ? a.length : b.length;
  int order = std::memcmp(a.bytes, b.bytes, static_cast<std::size_t>(shared));
  return order != 0 ? order : a.length - b.length;
}

inline bool operator==(const KeyBytes& a, const KeyBytes& b) { return compare_keys(a, b) == 0; }

inline std::uint32_t get_u32le(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
inline void put_u32le(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void put_u32be(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
inline std::uint32_t get_u32be(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

namespace key_detail {
inline void add_number(KeyBytes& key, const std::uint8_t* at) {
  put_u32be(key.bytes + key.length, get_u32le(at));
  key.length += 4;
}
inline void add_word(KeyBytes& key, const std::uint8_t* at) {
  for (int i = 0; i < word_width && at[i] != 0; ++i) {
    std::uint8_t c = at[i];
    key.bytes[key.length++] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  }
  key.bytes[key.length++] = 0;
}
}  // namespace key_detail

// Key 0 page, 1 word, 2 page + word (unique), 3 word + site; value holds the
// key's segments one after the other, as the keyed-file calls take them.
inline KeyBytes key_of_value(int key, const std::uint8_t* value) {
  KeyBytes out;
  switch (key) {
    case 0:
      key_detail::add_number(out, value);
      break;
    case 1:
      key_detail::add_word(out, value);
      break;
    case 2:
      key_detail::add_number(out, value);
      key_detail::add_word(out, value + 4);
      break;
    default:
      key_detail::add_word(out, value);
      key_detail::add_number(out, value + word_width);
      break;
  }
  return out;
}

inline KeyBytes key_of_record(int key, const std::uint8_t* record) {
  std::uint8_t value[word_width + 4];
  switch (key) {
    case 0:
      return key_of_value(0, record);
    case 1:
      return key_of_value(1, record + 4);
    case 2:
      return key_of_value(2, record);
    default:
      std::memcpy(value, record + 4, word_width);
      std::memcpy(value + word_width, record + 15, 4);
      return key_of_value(3, value);
  }
}
