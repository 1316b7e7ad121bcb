/*
 * Picks the four known fields out of a search URL and returns them decoded and cut to size. Each
 * raw value is shortened before decoding, to bound the work, and again afterwards to its field's
 * own limit.
 */
#include "module/ranked_values.h"

#include <string>

#include "host/text.h"
#include "module/ranked_query.h"

namespace qs {

namespace {

constexpr std::size_t site_limit = 119;  // DomainDat's site_url with its zero
// A value is decoded only as far as it can give a kept query: an escape is
// three bytes for one.
constexpr std::size_t raw_value_limit = 3 * ranked_query_limit + 3;

std::string decoded(std::string_view raw, std::size_t limit) {
  // 3 * 1024 + 3 = 3075 raw bytes hold 1025 escapes, one more than the longest value kept.
  const std::string text = decode_form_value(raw.substr(0, raw_value_limit));
  return std::string(utf8_prefix(text, limit));
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte dropped; while it continues a character, the cut moves back. "aé"
  // with limit 2 gives "a".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

ranked_values ranked_request_values(std::string_view url) {
  ranked_values values;
  struct {
    const char* key;
    std::string* value;
    std::size_t limit;
    bool found;
  } fields[] = {
      {"KeyWord", &values.query, ranked_query_limit, false},
      {"Site", &values.site, site_limit, false},
      {"Look", &values.look, ranked_query_limit, false},
      {"Start", &values.start, ranked_query_limit, false},
  };
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return values;
  std::string_view rest = url.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    // same_text takes a zero-terminated string, which a view into the URL is not.
    const std::string key(pair.substr(0, equals));
    for (auto& field : fields) {
      if (field.found || !same_text(key.c_str(), field.key)) continue;
      *field.value = decoded(pair.substr(equals + 1), field.limit);
      // Set even for an empty value, so "Site=&Site=abc" leaves the site empty.
      field.found = true;
    }
  }
  return values;
}

}  // namespace qs
