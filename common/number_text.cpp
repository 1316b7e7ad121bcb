/*
 * Reads blanks, sign and digits in one forward pass, gathering an unsigned magnitude that is
 * clamped as it grows and given its sign at the end.
 */
#include "common/number_text.h"

#include <climits>

leading_number read_leading_number(std::string_view text, std::string_view blanks) {
  std::size_t at = text.find_first_not_of(blanks);
  if (at == std::string_view::npos) at = text.size();
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // The magnitude stops growing one past LLONG_MAX, which is LLONG_MIN's.
  constexpr unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + 1;
  unsigned long long magnitude = 0;
  const std::size_t digits_start = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const unsigned digit = static_cast<unsigned>(text[at] - '0');
    // Tested before multiplying, so nothing wraps: after 922337203685477580, a digit 8 gives
    // exactly limit and a 9 is clamped to it.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  leading_number number;
  number.has_digits = at > digits_start;
  number.rest = text.substr(at);
  if (negative) {
    // Limit does not fit in long long, so it cannot be converted and negated.
    number.value = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  } else {
    number.value = magnitude >= limit ? LLONG_MAX : static_cast<long long>(magnitude);
  }
  return number;
}
