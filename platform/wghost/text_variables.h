// The host's registry of text variables (host/textvars.h), and the one
// step of expansion that formatting shares.
#pragma once

#include <cstddef>
#include <string>

constexpr char text_reference_mark = '\x01';

// When text starts with a complete reference (0x01 'N' format-byte name
// 0x01) to a registered name, appends the routine's value to out and
// returns the reference's length; otherwise appends nothing, returns 0.
std::size_t put_text_reference(const char* text, std::string& out);

// Forgets every registered variable (host shutdown, tests).
void clear_text_variables();
