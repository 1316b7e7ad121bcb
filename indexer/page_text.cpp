// Chunk normalisation, title and scan of the page parser.
#include "indexer/page_text.h"

#include <cstring>

#include "common/replace.h"
#include "host/text.h"

namespace {

struct replacement {
  const char* old_text;
  const char* new_text;
};

// After the line breaks, in this order: a later row never sees what an
// earlier one removed.
constexpr replacement entities[] = {
    {"&lt;", " "},     {"&gt;", " "},     {"&amp;", " "},   {"&nbsp;", " "},   {"&quot;", " "},   {"&trade;", " "},
    {"&eacute;", "e"}, {"&egrave;", "e"}, {"&eguml;", "e"}, {"&oacute;", "o"}, {"&ograve;", "o"}, {"&oguml;", "o"},
    {"&aacute;", "a"}, {"&agrave;", "a"}, {"&aguml;", "a"}, {"&iacute;", "i"}, {"&igrave;", "i"}, {"&iguml;", "i"},
    {"&uacute;", "u"}, {"&ugrave;", "u"}, {"&uguml;", "u"},
};

constexpr const char* title_open = "<TITLE>";
constexpr const char* title_close = "</TITLE>";

struct word_character_table {
  bool is_word[256] = {};
  constexpr word_character_table() {
    const char* listed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    for (const char* c = listed; *c != 0; ++c) is_word[static_cast<unsigned char>(*c)] = true;
    for (int c = 0x7F; c <= 0xFE; ++c) is_word[c] = true;
  }
};
constexpr word_character_table word_characters;

}  // namespace

bool is_word_character(unsigned char c) { return word_characters.is_word[c]; }

const char* find_pattern(const char* text, const char* pattern) {
  for (const char* at = std::strchr(text, pattern[0]); at != nullptr; at = std::strchr(at + 1, pattern[0]))
    if (begins_with(at, pattern)) return at;
  return nullptr;
}

namespace {

// Replaces every occurrence of a pattern by one blank, left to right. For
// the patterns used here this is what the replace loop does: each has its
// first byte nowhere else in it, so no two occurrences overlap, and a blank
// is in none of them, so a replacement never makes a new occurrence; the text
// only shrinks, so it never reaches the replace limit.
void replace_by_blank(char* text, const char* pattern) {
  std::size_t length = std::strlen(pattern);
  char* write = text;
  const char* read = text;
  for (const char* at = find_pattern(read, pattern); at != nullptr; at = find_pattern(read, pattern)) {
    std::size_t kept = static_cast<std::size_t>(at - read);
    std::memmove(write, read, kept);
    write += kept;
    *write++ = ' ';
    read = at + length;
  }
  if (write != read) std::memmove(write, read, std::strlen(read) + 1);
}

// Most rows find nothing in most chunks (many hold no "&" at all): only a
// row that occurs costs a replace pass.
void replace_every(char* text, std::size_t size, const char* old_text, const char* new_text) {
  if (std::strcmp(new_text, " ") == 0)
    replace_by_blank(text, old_text);
  else if (find_pattern(text, old_text) != nullptr)
    replace_all(text, size, old_text, new_text);
}

}  // namespace

void normalise_chunk(char* text, std::size_t size) {
  if (std::strlen(text) >= replace_limit) return;
  // Line breaks first: one byte for one, so no new match can arise and a
  // byte swap does what replacing them one by one would.
  for (char* c = text; *c != 0; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
  for (const replacement& row : entities) replace_every(text, size, row.old_text, row.new_text);
}

bool has_no_search_marker(const char* text) { return find_pattern(text, no_search_marker) != nullptr; }

bool chunk_title(const char* text, std::string& title) {
  const char* open_at = find_pattern(text, title_open);
  const char* close_at = find_pattern(text, title_close);
  if (open_at == nullptr || close_at == nullptr) return false;
  std::string_view chunk(text);
  std::size_t open = static_cast<std::size_t>(open_at - text) + std::strlen(title_open);
  std::size_t close_start = static_cast<std::size_t>(close_at - text);
  // The chunk is ended where "</TITLE>" begins; a close tag before the open
  // one leaves the text after "<TITLE>" running to the end of the chunk.
  std::string_view after = close_start >= open ? chunk.substr(open, close_start - open) : chunk.substr(open);
  if (after.size() <= 2) return false;
  title.assign(after.substr(0, title_characters));
  return true;
}

void blank_title_tags(char* text, std::size_t size) {
  if (std::strlen(text) >= replace_limit) return;
  replace_every(text, size, title_open, " ");
  replace_every(text, size, title_close, " ");
}

void scan_chunk(std::string_view chunk, std::size_t minimum_length, page_excerpt& excerpt,
                const std::function<void(std::string_view word)>& on_word) {
  bool in_tag = false;
  std::size_t word_start = 0, word_length = 0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    char c = chunk[i];
    if (c == '<') in_tag = true;
    if (c == '>') in_tag = false;
    if (in_tag) continue;
    if (excerpt.length < excerpt_width) excerpt.text[excerpt.length++] = c;
    if (is_word_character(static_cast<unsigned char>(c))) {
      // A tag always ends with ">", which ends the word before it, so a
      // word's characters lie together in the chunk.
      if (word_length++ == 0) word_start = i;
      continue;
    }
    if (word_length >= minimum_length) on_word(chunk.substr(word_start, word_length));
    word_length = 0;
  }
}
