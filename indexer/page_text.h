// The page parser's text work on one chunk of a page file: normalising line
// breaks and the few entities the index knows, finding the title, and
// cutting the text outside tags into the excerpt and words.
//
// Pure code: the caller decides what a word becomes (the keyword file).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// A chunk holds at most this many characters; its buffer one more.
inline constexpr std::size_t chunk_characters = 16383;
inline constexpr std::size_t chunk_buffer_size = chunk_characters + 1;

inline constexpr std::size_t excerpt_width = 320;
inline constexpr std::size_t title_characters = 119;
inline constexpr std::size_t keyword_characters = 10;

// The marker that keeps a page out of the index, in any letter case.
inline constexpr const char* no_search_marker = "<!-- NOSEARCH>";

// The first occurrence of pattern in text, letters in any case, or nullptr.
// REQUIRES: pattern's first byte is not a letter (it is found by strchr).
const char* find_pattern(const char* text, const char* pattern);

// True when the chunk carries the marker, in any letter case.
bool has_no_search_marker(const char* text);

// Digits, ASCII letters, "_" and "~", and every byte 0x7F..0xFE.
bool is_word_character(unsigned char c);

// Replaces line feeds, carriage returns and the known entities in place,
// each row of the table throughout before the next. A chunk of 16,382
// characters or more stays as it is (the replace helpers leave such texts
// alone). REQUIRES: text is zero-terminated within size bytes.
void normalise_chunk(char* text, std::size_t size);

// The title a normalised chunk gives, if any: the text after its first
// "<TITLE>" up to its first "</TITLE>" (letters in any case), cut to 119
// characters, when that text is longer than 2 characters.
bool chunk_title(const char* text, std::string& title);

// Turns every "<TITLE>" and "</TITLE>" into a blank, in place.
void blank_title_tags(char* text, std::size_t size);

// The excerpt of a page, filled across its chunks.
struct page_excerpt {
  char text[excerpt_width] = {};
  std::size_t length = 0;
};

// Scans one chunk outside tags: the tag's "<" and contents are skipped, its
// ">" counts like any other character. Every character outside tags goes to
// the excerpt while it has room; every word of at least minimum_length
// characters that a non-word character ends is handed to on_word (a word the
// chunk's end cuts off is dropped).
void scan_chunk(std::string_view chunk, std::size_t minimum_length, page_excerpt& excerpt,
                const std::function<void(std::string_view word)>& on_word);
