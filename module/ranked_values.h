// The values of a ranked search URL, taken from its query string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qs {

// A query is kept to this many bytes (cut at a character boundary).
inline constexpr std::size_t ranked_query_limit = 1024;

struct ranked_values {
  std::string query;  // KeyWord, decoded as a form sends it, at most ranked_query_limit bytes
  std::string site;   // Site, decoded, at most 119 bytes
  std::string look;   // Look, decoded
  std::string start;  // Start, decoded
};

// The text after the URL's first "?", split at "&" into key=value pairs;
// the keys KeyWord, Site, Look and Start are matched case-blind, the first
// occurrence of each counts, values are decoded by decode_form_value. Any
// URL gives values: what is missing is empty.
ranked_values ranked_request_values(std::string_view url);

// The first bytes of text, at most limit of them, without cutting a UTF-8
// character. REQUIRES: text is valid UTF-8.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

}  // namespace qs
