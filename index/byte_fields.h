// Little-endian numbers and fixed-width text fields inside record byte arrays.
//
// Every record of the index and of the host's files is a plain byte array;
// these helpers are the only way fields are read or written, so that no
// struct layout ever reaches a file and no field is written past its width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

inline std::uint16_t get_u16(const std::uint8_t* bytes, int offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline void put_u16(std::uint8_t* bytes, int offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint32_t get_u32(const std::uint8_t* bytes, int offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline void put_u32(std::uint8_t* bytes, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The text of a field: the bytes before its first zero, at most width of them
// (a full field without a terminator, like the page excerpt, is read whole).
inline std::string_view get_text(const std::uint8_t* bytes, int offset, int width) {
  const char* start = reinterpret_cast<const char*>(bytes + offset);
  const void* zero = std::memchr(start, 0, static_cast<std::size_t>(width));
  std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : static_cast<std::size_t>(width);
  return {start, length};
}

// Stores text cut to width-1 characters, zero-terminated and zero-filled.
inline void put_text(std::uint8_t* bytes, int offset, int width, std::string_view text) {
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(width - 1));
  std::memset(bytes + offset, 0, static_cast<std::size_t>(width));
  std::memcpy(bytes + offset, text.data(), length);
}

// Stores text cut to width characters with no room kept for a terminator;
// zero-filled after the last character (the page excerpt).
inline void put_unterminated_text(std::uint8_t* bytes, int offset, int width, std::string_view text) {
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(width));
  std::memset(bytes + offset, 0, static_cast<std::size_t>(width));
  std::memcpy(bytes + offset, text.data(), length);
}
