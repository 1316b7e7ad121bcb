// Case-blind and blank-trimming text helpers of the host library.
//
// Every comparison here folds the ASCII letters A-Z and a-z only; bytes
// 0x80-0xFF, digits and punctuation compare as they are, so the helpers give
// the same answer whatever code page a text is in. Texts are zero-terminated
// (const char*) or views of a known length; none of the calls keeps a pointer,
// only upper_text allocates (the text it returns), and all are safe from any
// thread.
//
// REQUIRES of every call: each const char* argument points to a
// zero-terminated text (nullptr is not a text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The upper case of an ASCII letter; any other byte unchanged. Inline: the
// case-blind comparisons call these for every byte.
inline char upper_char(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The lower case of an ASCII letter; any other byte unchanged.
inline char lower_char(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A copy of text with its ASCII letters upper-cased.
std::string upper_text(std::string_view text);

// True when a and b are the same text, ASCII letters compared without regard
// to case.
bool same_text(const char* a, const char* b);

// The same for texts of a known length, which may hold zeros: equal lengths
// and equal bytes but for the case of ASCII letters.
bool same_text(std::string_view a, std::string_view b);

// True when text starts with prefix (case-blind); the empty prefix starts
// every text.
bool begins_with(const char* text, const char* prefix);

// True when pattern occurs anywhere in text (case-blind); the empty pattern
// occurs in every text.
bool contains_text(const char* text, const char* pattern);

// The offset just past the first occurrence of pattern in text (case-blind),
// counted from the start of text; none when pattern does not occur. The
// occurrence itself starts at the result minus the length of pattern. The
// empty pattern is found at offset 0.
std::optional<std::size_t> find_after(const char* text, const char* pattern);

// text without the bytes of `blanks` at its start and its end.
std::string_view trimmed(std::string_view text, std::string_view blanks);

// text without the bytes of `blanks` at its end.
std::string_view trimmed_end(std::string_view text, std::string_view blanks);
