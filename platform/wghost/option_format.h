// The compiled option file (.MCV): what the compiler writes and the reader
// loads.
//
// Layout, all numbers little-endian:
//   0  6 bytes  magic "QSMCV\x1A"
//   6  u16      format version (1)
//   8  u32      number of options
//  12  options, each: u8 name length (0..8), name, u8 type letter,
//      u32 text length, text, u32 offset of the value part within the text.
// The file ends exactly after the last option. Decoding checks every length
// against what is left, so a damaged file is refused, never overrun.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct compiled_option {
  std::string name;
  char type = 0;
  std::string text;              // first-language text
  std::size_t value_offset = 0;  // where the value part begins in text
};

std::string encode_option_file(const std::vector<compiled_option>& options);

// None when the bytes are not a whole, consistent option file of this version.
std::optional<std::vector<compiled_option>> decode_option_file(std::string_view bytes);
