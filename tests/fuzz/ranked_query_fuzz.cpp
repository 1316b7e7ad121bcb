// The ranked search's query parser on arbitrary form values: decoded as a
// browser's form value, then cut into terms. The decoded text is valid
// UTF-8 without control characters, and every term keeps a word.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "module/ranked_query.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// Valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF) and no byte
// below 0x20.
bool is_clean_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) return false;
    std::size_t length = byte < 0x80                   ? 1
                         : byte >= 0xC2 && byte < 0xE0 ? 2
                         : byte >= 0xE0 && byte < 0xF0 ? 3
                         : byte >= 0xF0 && byte < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string decoded = decode_form_value(std::string_view(reinterpret_cast<const char*>(data), size));
  check(is_clean_utf8(decoded));
  const fulltext_query query = parse_ranked_query(decoded);
  for (const fulltext_term& term : query.terms) {
    check(!term.words.empty());
    for (const std::string& word : term.words) check(!word.empty() && is_clean_utf8(word));
  }
  return 0;
}
