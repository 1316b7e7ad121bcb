// Charset detection and conversion of page files.
#include "indexer/page_charset.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utf8.h"
#include "host/text.h"

namespace {

// Indexed by the byte less 0x80: 0x93 is entry 19, U+201C. The five bytes without a character of
// their own, such as 0x81, keep their value, so every byte converts.
constexpr std::array<char16_t, 32> windows_1252_high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Outside 0x80 to 0x9F the byte is the code point, as in Latin-1: 0xE9 gives U+00E9.
char32_t windows_1252(unsigned char b) { return b >= 0x80 && b <= 0x9F ? windows_1252_high[b - 0x80] : b; }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// REQUIRES: a needle that is not empty and begins with a lower-case letter or a sign, since only
// the haystack's character is lowered before the first comparison. That comparison spares most
// places the full one.
std::size_t find_blind(std::string_view haystack, std::string_view needle, std::size_t from) {
  const char first = needle[0];
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (lower_char(haystack[i]) == first && same_text(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

namespace {

// ISO-8859-15 is Latin-1 with eight places changed.
char32_t iso_8859_15(unsigned char b) {
  switch (b) {
    case 0xA4:
      return 0x20AC;
    case 0xA6:
      return 0x0160;
    case 0xA8:
      return 0x0161;
    case 0xB4:
      return 0x017D;
    case 0xB8:
      return 0x017E;
    case 0xBC:
      return 0x0152;
    case 0xBD:
      return 0x0153;
    case 0xBE:
      return 0x0178;
    // Bytes 0x80 to 0x9F keep their value too, unlike in windows_1252.
    default:
      return b;
  }
}

enum class text_charset { unknown, utf8, utf16le, utf16be, windows_1252, iso_8859_15 };

// A name that is not listed gives unknown, the same answer as no declaration at all.
text_charset charset_named(std::string_view name) {
  static constexpr std::pair<std::string_view, text_charset> names[] = {
      {"utf-8", text_charset::utf8},
      {"utf8", text_charset::utf8},
      {"iso-8859-1", text_charset::windows_1252},  // browsers read the Latin-1 family as 1252
      {"iso8859-1", text_charset::windows_1252},
      {"latin1", text_charset::windows_1252},
      {"l1", text_charset::windows_1252},
      {"windows-1252", text_charset::windows_1252},
      {"cp1252", text_charset::windows_1252},
      {"us-ascii", text_charset::windows_1252},
      {"ascii", text_charset::windows_1252},
      {"iso-8859-15", text_charset::iso_8859_15},
      {"iso8859-15", text_charset::iso_8859_15},
      {"latin9", text_charset::iso_8859_15},
  };
  for (const auto& [known, charset] : names)
    if (same_text(name, known)) return charset;
  return text_charset::unknown;
}

// Browsers look for the charset in the page's first bytes only.
constexpr std::size_t charset_scan_length = 4096;

// The charset a <meta> tag names, in either form: charset="x", or
// content="text/html; charset=x" beside http-equiv.
text_charset meta_charset(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, charset_scan_length);
  for (std::size_t at = find_blind(head, "<meta"); at != std::string_view::npos;
       at = find_blind(head, "<meta", at + 5)) {
    // Without a closing '>' find gives npos, and min makes the tag run to the end of the scanned
    // bytes.
    const std::size_t end = std::min(head.find('>', at), head.size());
    const std::string_view tag = head.substr(at, end - at);
    for (std::size_t c = find_blind(tag, "charset"); c != std::string_view::npos;
         c = find_blind(tag, "charset", c + 7)) {
      std::size_t i = c + 7;
      while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
      // The word without a '=' after it declares nothing; the search goes on behind it in the same
      // tag.
      if (i == tag.size() || tag[i] != '=') continue;
      ++i;
      while (i < tag.size() && (tag[i] == ' ' || tag[i] == '"' || tag[i] == '\'')) ++i;
      // The name ends at the first character that cannot belong to one. In content="text/html;
      // charset=utf-8" that is the closing quote, which leaves utf-8.
      std::size_t name_end = i;
      while (name_end < tag.size() && (is_ascii_alnum(tag[name_end]) || tag[name_end] == '-' || tag[name_end] == '_' ||
                                       tag[name_end] == '.' || tag[name_end] == ':'))
        ++name_end;
      const text_charset charset = charset_named(tag.substr(i, name_end - i));
      // An unknown name does not end the search: a later declaration may still be one from the
      // table.
      if (charset != text_charset::unknown) return charset;
    }
  }
  return text_charset::unknown;
}

// Declared UTF-8 that is not valid: each bad byte becomes U+FFFD.
std::string repaired_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes.substr(i));
    // No valid sequence begins here. Only one byte is given up, so reading resumes at the very
    // next one: 41 FF 42 becomes A, U+FFFD, B.
    if (length == 0) {
      append_utf8(out, replacement_character);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  // Reads two bytes, so callers check that i + 1 is inside. The casts keep bytes from 0x80 up from
  // turning negative where char is signed.
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(little_endian ? a | b << 8 : b | a << 8);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    // The size test must stand before unit(i + 2), which would otherwise read past the end.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // step below passes the second half.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      i += 2;
    } else {
      // Half a pair on its own has no UTF-8 form and is replaced; the unit after it is then read
      // by itself.
      append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? replacement_character : u);
    }
  }
  if (i < bytes.size()) append_utf8(out, replacement_character);  // an odd last byte
  return out;
}

template <typename ByteToCodePoint>
std::string single_byte_to_utf8(std::string_view bytes, ByteToCodePoint code_point) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char b : bytes) append_utf8(out, code_point(static_cast<unsigned char>(b)));
  return out;
}

}  // namespace

// The result points into either bytes or storage, so both must outlive it. A byte order mark
// decides before any <meta> tag is looked at.
std::string_view page_as_utf8(std::string_view bytes, std::string& storage) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (valid_utf8(bytes)) return bytes;
    return storage = repaired_utf8(bytes);
  }
  if (bytes.starts_with("\xFF\xFE")) return storage = utf16_to_utf8(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return storage = utf16_to_utf8(bytes.substr(2), false);
  const text_charset declared = meta_charset(bytes);
  // A declared single-byte charset wins even over bytes that are valid UTF-8: C3 A9 declared as
  // iso-8859-1 becomes two characters.
  if (declared == text_charset::iso_8859_15) return storage = single_byte_to_utf8(bytes, iso_8859_15);
  if (declared == text_charset::windows_1252) return storage = single_byte_to_utf8(bytes, windows_1252);
  // Covers plain ASCII and undeclared UTF-8 as well, and needs no copy.
  if (valid_utf8(bytes)) return bytes;
  if (declared == text_charset::utf8) return storage = repaired_utf8(bytes);
  // Neither valid UTF-8 nor declared as a known charset: windows_1252 has a code point for each
  // byte, so this last choice cannot fail.
  return storage = single_byte_to_utf8(bytes, windows_1252);
}
