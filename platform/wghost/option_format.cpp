/*
 * Turns a list of options into one byte string and back. Encoding appends the fields one byte at a
 * time, so the result does not depend on the machine's byte order. Decoding walks the same fields
 * in the same order through byte_reader, whose failed flag stays set, so several reads can share
 * one check. A change to either side needs the same change in the other.
 */
#include "platform/wghost/option_format.h"

#include <cstdint>

namespace {

constexpr std::string_view magic{"QSMCV\x1A", 6};
constexpr std::uint16_t format_version = 1;
constexpr std::size_t max_name = 8;

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Reads fields front to back; any read past the end marks the whole decode failed.
struct byte_reader {
  std::string_view bytes;
  std::size_t at = 0;
  bool failed = false;

  bool has(std::size_t n) {
    // Subtracting keeps this free of overflow: at never passes the size, while at + n could wrap
    // for a huge n.
    if (bytes.size() - at < n) failed = true;
    return !failed;
  }
  std::uint32_t number(int width) {
    if (!has(width)) return 0;
    std::uint32_t v = 0;
    // The byte goes through an unsigned type first, since a signed char such as 0xFF would spread
    // ones into the higher bytes.
    for (int i = 0; i < width; ++i) v |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    at += width;
    return v;
  }
  std::string text(std::size_t n) {
    if (!has(n)) return {};
    std::string s(bytes.substr(at, n));
    at += n;
    return s;
  }
};

}  // namespace

std::string encode_option_file(const std::vector<compiled_option>& options) {
  std::string out(magic);
  put_u16(out, format_version);
  put_u32(out, static_cast<std::uint32_t>(options.size()));
  for (const compiled_option& o : options) {
    out += static_cast<char>(o.name.size());
    out += o.name;
    out += o.type;
    put_u32(out, static_cast<std::uint32_t>(o.text.size()));
    out += o.text;
    put_u32(out, static_cast<std::uint32_t>(o.value_offset));
  }
  return out;
}

std::optional<std::vector<compiled_option>> decode_option_file(std::string_view bytes) {
  byte_reader in{bytes};
  if (in.text(magic.size()) != magic || in.failed) return std::nullopt;
  if (in.number(2) != format_version) return std::nullopt;
  std::uint32_t count = in.number(4);
  // Each option takes at least 10 bytes: refuse a count the file cannot hold
  // before reserving anything for it.
  if (in.failed || count > (bytes.size() - in.at) / 10) return std::nullopt;
  std::vector<compiled_option> options(count);
  for (compiled_option& o : options) {
    std::size_t name_length = in.number(1);
    if (name_length > max_name) return std::nullopt;
    o.name = in.text(name_length);
    o.type = static_cast<char>(in.number(1));
    // The length is checked against what is left before the copy, so a huge one fails without
    // allocating for it.
    o.text = in.text(in.number(4));
    o.value_offset = in.number(4);
    // An offset equal to the text size is allowed and means an empty value.
    if (in.failed || o.value_offset > o.text.size()) return std::nullopt;
  }
  if (in.at != bytes.size()) return std::nullopt;
  return options;
}
