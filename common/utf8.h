// UTF-8 as the system reads and writes it: one sequence at a time, with
// overlong forms, surrogates and code points above U+10FFFF refused.
//
// Pure code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t replacement_character = 0xFFFD;

// Appends the UTF-8 form of code point c. REQUIRES: c <= U+10FFFF.
void append_utf8(std::string& out, char32_t c);

// The length of the valid UTF-8 sequence at the start of s; 0 when there is
// none (also for an empty s).
std::size_t utf8_sequence_length(std::string_view s);

// The code point of the valid sequence of the given length at the start of s.
char32_t utf8_code_point(std::string_view s, std::size_t length);

bool valid_utf8(std::string_view s);
