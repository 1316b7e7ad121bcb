/*
 * Compares, searches and trims texts byte by byte, folding case through the header's inline
 * functions; substring search repeats the prefix test at each position.
 */
#include "host/text.h"

#include <cstring>

std::string upper_text(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upper_char(c);
  return upper;
}

bool same_text(const char* a, const char* b) {
  // A shorter b stops the loop too, since its zero differs from a's byte; the last comparison is
  // then true only when both texts ended together.
  for (; *a != '\0' && lower_char(*a) == lower_char(*b); ++a, ++b) {
  }
  return lower_char(*a) == lower_char(*b);
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  }
  return true;
}

bool begins_with(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (lower_char(*text) != lower_char(*prefix)) return false;
  }
  return true;
}

std::optional<std::size_t> find_after(const char* text, const char* pattern) {
  const std::size_t length = std::strlen(pattern);
  // The match is tried before the end check, so an empty pattern is found even in an empty text.
  // "key=" in "xKey=1" gives 1 + 4 = 5.
  for (const char* at = text;; ++at) {
    if (begins_with(at, pattern)) return std::size_t(at - text) + length;
    if (*at == '\0') return std::nullopt;
  }
}

bool contains_text(const char* text, const char* pattern) { return find_after(text, pattern).has_value(); }

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // A byte to keep exists here, so the second search succeeds.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view trimmed_end(std::string_view text, std::string_view blanks) {
  const std::size_t last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}
