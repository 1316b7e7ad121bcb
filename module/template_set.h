// The template set of a request and the numbers that request values carry.
#pragma once

namespace qs {

// The number at the start of a request value, as the old C library's atoi
// reads it (leading blanks, an optional sign, digits; anything else ends it),
// clamped to the range of long so that a long run of digits cannot overflow.
// An empty value or one that does not start with a number gives 0.
long request_number(const char* text);

// The template set index 0..9 for a Look value: the value's number minus 1
// when the value is not empty and its number is at least 1; otherwise, or
// when that index lies outside 0..9 or sets are not selectable (option 25),
// default_set.
int choose_template_set(const char* look);

}  // namespace qs
