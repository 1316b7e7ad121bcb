#include "common/replace.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/text.h"

bool replace_first(char* text, std::size_t size, const char* old_text, const char* new_text) {
  const std::size_t length = std::strlen(text);
  const std::size_t old_length = std::strlen(old_text);
  if (length >= replace_limit || old_length == 0) return false;
  const auto after = find_after(text, old_text);
  if (!after) return false;
  const std::size_t new_length = std::strlen(new_text);
  if (length - old_length + new_length >= size) return false;
  char* at = text + (*after - old_length);
  std::memmove(at + new_length, text + *after, length - *after + 1);
  std::memcpy(at, new_text, new_length);
  return true;
}

bool replace_first(char* text, const char* old_text, const char* new_text) {
  return replace_first(text, SIZE_MAX, old_text, new_text);
}

namespace {

// A case-blind matcher of one pattern: the classic prefix-function automaton
// over lower-cased bytes.
struct pattern_matcher {
  std::string pattern;
  std::vector<std::size_t> fallback;  // longest proper border of pattern[0..i]

  explicit pattern_matcher(const char* text) {
    for (; *text != '\0'; ++text) pattern.push_back(lower_char(*text));
    fallback.assign(pattern.size(), 0);
    for (std::size_t i = 1, state = 0; i < pattern.size(); ++i) {
      while (state > 0 && pattern[i] != pattern[state]) state = fallback[state - 1];
      if (pattern[i] == pattern[state]) ++state;
      fallback[i] = state;
    }
  }

  // REQUIRES: state < pattern.size().
  std::size_t step(std::size_t state, char c) const {
    c = lower_char(c);
    while (state > 0 && c != pattern[state]) state = fallback[state - 1];
    return c == pattern[state] ? state + 1 : state;
  }
};

}  // namespace

// The repeated replace-from-the-start, done in one pass. `done` is the part
// of the text already known to hold no match; the rest is `pushed_back`
// (replacement text still to be looked at, top = next byte) followed by the
// unread source. A match completed at the end of `done` is the first match of
// the whole text, since every match has the same length; replacing it and
// reading the new text again finds matches that begin inside or before it.
std::size_t replace_all(char* text, std::size_t size, const char* old_text, const char* new_text) {
  const std::size_t old_length = std::strlen(old_text);
  const std::size_t new_length = std::strlen(new_text);
  const std::size_t length = std::strlen(text);
  // Most rows of a table find nothing in most texts: answer those quickly.
  if (old_length == 0 || length >= replace_limit || !contains_text(text, old_text)) return 0;
  const pattern_matcher matcher(old_text);
  // Replacing the old text by itself would match the same place forever.
  const bool replaces_itself = same_text(old_text, new_text);

  std::string done;
  done.reserve(length + 1);
  std::vector<std::size_t> states{0};  // states[i]: matcher state after done[0..i)
  states.reserve(length + 2);
  std::string pushed_back;
  std::size_t read = 0;
  std::size_t replacements = 0;
  while (true) {
    char c;
    if (!pushed_back.empty()) {
      c = pushed_back.back();
      pushed_back.pop_back();
    } else if (read < length) {
      c = text[read++];
    } else {
      break;
    }
    done.push_back(c);
    states.push_back(matcher.step(states.back(), c));
    if (states.back() < old_length) continue;

    const std::size_t current = done.size() + pushed_back.size() + (length - read);
    if (current >= replace_limit || current - old_length + new_length >= size) break;
    done.resize(done.size() - old_length);
    states.resize(states.size() - old_length);
    ++replacements;
    if (replaces_itself) {
      done.append(new_text);
      break;
    }
    for (std::size_t i = new_length; i-- > 0;) pushed_back.push_back(new_text[i]);
  }
  if (replacements == 0) return 0;

  done.append(pushed_back.rbegin(), pushed_back.rend());
  done.append(text + read, length - read);
  std::memcpy(text, done.c_str(), done.size() + 1);
  return replacements;
}
