/*
 * Builds malformed request URLs from one caller-owned generator, passed by reference so that each
 * call carries on where the last one left off. Both URL builders glue randomly drawn pieces
 * together, and send raw bytes through random_bytes and then escaped before appending them. The
 * sequence of draws is part of the result: adding, dropping or reordering a draw, or changing the
 * length of a table, can change the URLs that follow for the same seed.
 */
#include "tests/robustness/mangled_input.h"

#include <cctype>
#include <iterator>

std::string escaped(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char so that bytes from 0x80 up stay positive, which both isalnum and the
  // digit lookups below need.
  for (unsigned char c : bytes) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low half: byte 0xE9 gives 0xE and 9, hence %E9.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Takes one draw per byte and keeps its low eight bits; a length of 0 takes none. Zero bytes stay
// in the string, so use its size, not a C string length.
std::string random_bytes(std::mt19937& random, std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string mangled_search_url(std::mt19937& random) {
  static const char* const keys[] = {"KeyWord", "keyword", "KEYWORD", "Site", "Index", "Look", "Bogus", ""};
  // These go into the URL as they stand, not through escaped. A stray % can therefore join with
  // the text after it, and a raw & or = can start a new field in the middle of a value.
  static const char* const pieces[] = {"%",
                                       "%4",
                                       "%zz",
                                       "%00",
                                       "%FF",
                                       "%25",
                                       "+",
                                       "&",
                                       "?",
                                       "=",
                                       "==",
                                       "modem",
                                       "club",
                                       "www.example.com",
                                       "www.example.com/club",
                                       "999999999999",
                                       "-1",
                                       "0",
                                       "2",
                                       "9",
                                       "10",
                                       "<script>",
                                       "\"'",
                                       "%3Cb%3E",
                                       "%26",
                                       "%2B"};
  std::string url = random() % 4 ? "/WGScoutex.htm?" : "/wgscoutex.htm?";
  // From 0 to 7 fields; with 0 the URL ends at its question mark.
  const int fields = static_cast<int>(random() % 8);
  for (int f = 0; f < fields; ++f) {
    // One separator in five is a second question mark in place of the ampersand.
    if (f > 0) url += random() % 5 ? "&" : "?";
    url += keys[random() % std::size(keys)];
    url += "=";
    const int parts = static_cast<int>(random() % 6);
    // A value has 0 to 5 parts: about a quarter are escaped bytes, a quarter are runs of x, and
    // half come from the table. With no parts the field is a bare key and equals sign.
    for (int p = 0; p < parts; ++p) {
      switch (random() % 4) {
        case 0:
          url += escaped(random_bytes(random, random() % 12));
          break;
        case 1: {
          // Three times in four the run is 0 to 19 characters, otherwise up to 2999.
          const unsigned limit = random() % 4 ? 20 : 3000;  // its own draw: one order in every build
          url += std::string(random() % limit, 'x');
          break;
        }
        default:
          url += pieces[random() % std::size(pieces)];
          break;
      }
    }
  }
  return url;
}

std::string mangled_ranked_url(std::mt19937& random) {
  // No entry holds a raw ampersand, and escaped never yields one, so everything the loop appends
  // stays inside the single KeyWord value.
  static const char* const syntax[] = {"%22",    "*",
                                       "-",      "(",
                                       ")",      ":",
                                       "%2B",    "+",
                                       "^",      "NEAR",
                                       "AND",    "OR",
                                       "NOT",    "%26",
                                       "%3D",    "%00",
                                       "%FF",    "%C3",
                                       "%C3%BC", "%ED%A0%80",
                                       "%",      "modem",
                                       "club",   "mod",
                                       "harbor", "%22modem+club%22",
                                       "-modem"};
  static const char* const starts[] = {"0", "-1", "5", "10", "999999999999999999999", "x", ""};
  std::string url = "/WGScoutex.htm?KeyWord=";
  const int parts = static_cast<int>(random() % 8);
  for (int p = 0; p < parts; ++p) {
    // Four cases in six fall to the syntax table, so operators often end up side by side.
    switch (random() % 6) {
      case 0:
        url += escaped(random_bytes(random, random() % 16));
        break;
      case 1: {
        const unsigned limit = random() % 4 ? 30 : 10000;  // its own draw: one order in every build
        url += std::string(random() % limit, 'x');
        break;
      }
      default:
        url += syntax[random() % std::size(syntax)];
        break;
    }
  }
  // The optional fields come after the loop, so they follow the complete KeyWord value. Each is
  // decided by its own draw, so any mix of them can occur, including none.
  if (random() % 3 == 0) url += std::string("&Start=") + starts[random() % std::size(starts)];
  if (random() % 5 == 0) url += random() % 2 ? "&Site=www.example.com" : "&Site=nowhere.example";
  if (random() % 5 == 0) url += "&Look=" + std::to_string(random() % 12);
  return url;
}
