// The ranked search's query, from the form's bytes to terms. The work is
// bounded whatever a visitor sends: the text is cut, and so are the terms
// and the words of a phrase.
#include "module/ranked_query.h"

#include "common/utf8.h"

namespace {

constexpr std::size_t longest_query = 1000;  // bytes; a query may be 200 characters and more
constexpr std::size_t most_terms = 32;
constexpr std::size_t most_phrase_words = 64;
constexpr std::size_t shortest_prefix = 3;  // code points; a shorter one matches too much of the index

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A C1 control: U+0080 .. U+009F, in UTF-8 C2 80 .. C2 9F.
bool is_c1_control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// Bytes that separate terms: blanks and controls (decode_form_value leaves
// no other control, but a query may come from elsewhere).
bool is_separator(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

// A letter or digit; every byte beyond ASCII counts, as the engine decides
// which of those characters make words.
bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool has_word_byte(std::string_view s) {
  for (const char c : s)
    if (is_word_byte(c)) return true;
  return false;
}

bool is_wrapping(char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '"':
    case '\'':
      return true;
    default:
      return false;
  }
}

struct query_word {
  std::string_view text;
  bool prefix = false;
};

// A word as typed, without the brackets and quotes around it; a '*' at its
// end (inside or outside those) marks a prefix.
query_word clean_word(std::string_view text) {
  query_word word;
  for (bool changed = true; changed && !text.empty();) {
    changed = false;
    while (!text.empty() && is_wrapping(text.front())) text.remove_prefix(1), changed = true;
    while (!text.empty() && is_wrapping(text.back())) text.remove_suffix(1), changed = true;
    while (!text.empty() && text.back() == '*') text.remove_suffix(1), word.prefix = changed = true;
  }
  word.text = text;
  return word;
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The query cut to at most longest_query bytes, not inside a character.
std::string_view bounded(std::string_view query) {
  if (query.size() <= longest_query) return query;
  std::size_t cut = longest_query;
  while (cut > 0 && (static_cast<unsigned char>(query[cut]) & 0xC0) == 0x80) --cut;
  return query.substr(0, cut);
}

// The words of a phrase's text, as far as they hold a letter or digit; a '*'
// on the last makes the phrase a prefix.
fulltext_term phrase_term(std::string_view text) {
  fulltext_term term;
  std::size_t i = 0;
  while (term.words.size() < most_phrase_words) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const query_word word = clean_word(text.substr(i, end - i));
    i = end;
    if (!has_word_byte(word.text)) continue;
    term.words.emplace_back(word.text);
    term.prefix = word.prefix;
  }
  return term;
}

}  // namespace

std::string decode_form_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      bytes.push_back(' ');
    } else if (value[i] == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
               hex_value(value[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(value[i]);
    }
  }
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::string_view rest = std::string_view(bytes).substr(i);
    const std::size_t length = utf8_sequence_length(rest);
    if (length == 0 || (length == 1 && is_separator(rest[0])) || is_c1_control(rest.substr(0, length))) {
      text.push_back(' ');
      i += length == 0 ? 1 : length;
    } else {
      text.append(rest.substr(0, length));
      i += length;
    }
  }
  return text;
}

fulltext_query parse_ranked_query(std::string_view query) {
  query = bounded(query);
  fulltext_query parsed;
  std::size_t i = 0;
  while (parsed.terms.size() < most_terms) {
    while (i < query.size() && is_separator(query[i])) ++i;
    if (i == query.size()) break;
    bool excluded = false;
    if (query[i] == '-' && i + 1 < query.size() && !is_separator(query[i + 1])) {
      excluded = true;
      ++i;
    }
    fulltext_term term;
    if (query[i] == '"') {
      // An unclosed quote runs to the end.
      const std::size_t close = std::min(query.find('"', i + 1), query.size());
      term = phrase_term(query.substr(i + 1, close - i - 1));
      i = std::min(close + 1, query.size());
      for (; i < query.size() && query[i] == '*'; ++i) term.prefix = true;  // "a phrase"*
    } else {
      std::size_t end = i;
      while (end < query.size() && !is_separator(query[end])) ++end;
      const query_word word = clean_word(query.substr(i, end - i));
      i = end;
      if (has_word_byte(word.text)) {
        term.words.emplace_back(word.text);
        term.prefix = word.prefix;
      }
    }
    if (term.words.empty()) continue;
    if (code_points(term.words.back()) < shortest_prefix) term.prefix = false;
    term.excluded = excluded;
    parsed.terms.push_back(std::move(term));
  }
  return parsed;
}
