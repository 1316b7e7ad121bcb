// Reading a decimal number at the start of a text, the one way every reader
// of numbers in the system does it: a request value, a set number on a
// command line, a numeric option.
//
// The readers differ only in which bytes count as blanks before (and, for an
// option, after) the number and in what they make of text that follows it;
// the sign, the digits and what a number too large becomes are the same for
// all of them.
#pragma once

#include <string_view>

// What the C library's atoi skips: blank, tab, line feed, vertical tab, form
// feed, carriage return.
inline constexpr std::string_view c_library_blanks = " \t\n\v\f\r";

struct leading_number {
  long long value = 0;  // 0 when there are no digits
  bool has_digits = false;
  std::string_view rest;  // the text after what was read
};

// Skips bytes of `blanks`, then reads an optional "+" or "-" and the decimal
// digits that follow; the first other byte ends the number. A number beyond
// the range of long long becomes its nearest end (LLONG_MAX or LLONG_MIN),
// so that no run of digits can overflow.
leading_number read_leading_number(std::string_view text, std::string_view blanks);
