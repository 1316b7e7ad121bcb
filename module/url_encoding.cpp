/*
 * Percent-encodes text in one shared loop, to which each encoder passes its own test for the bytes
 * that stay. The attribute test is a table lookup shared by attribute_safe and
 * attribute_safe_already, so the two cannot disagree.
 */
#include "module/url_encoding.h"

#include <array>
#include <cstring>

namespace qs {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool unsafe_in_link(unsigned char c) { return c <= ' ' || c >= 0x7F || std::strchr("\"<>\\^`{|}%#", c) != nullptr; }

// A table: every byte of every hit's link is looked up here.
constexpr std::array<bool, 256> attribute_unsafe = [] {
  std::array<bool, 256> unsafe{};
  for (int c = 0; c < 256; ++c) {
    unsafe[c] = c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
  }
  return unsafe;
}();

bool unsafe_in_attribute(unsigned char c) { return attribute_unsafe[c]; }

void append_escape(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += '%';
  // High half first: 0xE9 becomes %E9.
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

template <typename Keep>
std::string encoded(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    // Where char is signed, a byte from 0x80 up would be negative, failing the range tests and
    // indexing outside the table.
    const auto c = static_cast<unsigned char>(byte);
    if (keep(c)) {
      out += byte;
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

}  // namespace

std::string form_encoded(std::string_view value) { return encoded(value, unreserved); }

// Expects an address not yet encoded: "%" is itself escaped, so "%20" would become "%2520".
std::string link_encoded(std::string_view url) {
  return encoded(url, [](unsigned char c) { return !unsafe_in_link(c); });
}

// Keeps "%", so a second pass changes nothing.
std::string attribute_safe(std::string_view piece) {
  return encoded(piece, [](unsigned char c) { return !unsafe_in_attribute(c); });
}

bool attribute_safe_already(std::string_view piece) {
  for (const char byte : piece) {
    if (unsafe_in_attribute(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}

}  // namespace qs
