/*
 * Replaces markup characters by entities, either in a fixed buffer that append_html keeps within
 * bounds, or in a std::string that grows and cuts nothing. Both ways look characters up in
 * entity_of, so they escape alike.
 */
#include "module/html_escape.h"

#include <cstring>

namespace qs {

namespace {

const char* entity_of(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t append_html(char* out, std::size_t used, std::size_t size, const char* text, std::size_t length,
                        bool escape) {
  for (std::size_t i = 0; i < length; ++i) {
    const char* entity = escape ? entity_of(text[i]) : nullptr;
    const std::size_t width = entity ? std::strlen(entity) : 1;
    // With size 8 and used 3, a five-character entity stops the loop, while a four-character one
    // fits, its zero at index 7. Stopping, not skipping, keeps the result an unbroken beginning of
    // the text.
    if (used + width >= size) break;  // room for the zero, never half an entity
    if (entity) {
      std::memcpy(out + used, entity, width);
    } else {
      out[used] = text[i];
    }
    used += width;
  }
  out[used] = '\0';
  return used;
}

char* escape_html(const char* text, char* out, std::size_t size) {
  append_html(out, 0, size, text, std::strlen(text), true);
  return out;
}

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (const char* entity = entity_of(c)) {
      out += entity;
    } else {
      out += c;
    }
  }
}

std::string html_escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace qs
