#include "module/template_set.h"

#include <climits>

#include "module/state.h"

namespace qs {

long request_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int choose_template_set(const char* look) {
  long set = default_set;
  if (look[0] != '\0') {
    const long number = request_number(look);
    if (number >= 1) set = number - 1;
  }
  if (set < 0 || set > template_set_count - 1 || !sets_selectable) return default_set;
  return static_cast<int>(set);
}

}  // namespace qs
