// Case-blind text helpers of the host library.
//
// Every comparison here folds the ASCII letters A-Z and a-z only; bytes
// 0x80-0xFF, digits and punctuation compare as they are, so the helpers give
// the same answer whatever code page a text is in. Texts are zero-terminated
// (const char*); none of the calls keeps a pointer or allocates, and all are
// safe from any thread.
//
// REQUIRES of every call: each text argument points to a zero-terminated text
// (nullptr is not a text).
#pragma once

#include <cstddef>
#include <optional>

// The upper case of an ASCII letter; any other byte unchanged.
char upper_char(char c);

// The lower case of an ASCII letter; any other byte unchanged.
char lower_char(char c);

// True when a and b are the same text, ASCII letters compared without regard
// to case.
bool same_text(const char* a, const char* b);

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
