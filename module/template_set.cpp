/*
 * Reads the number at the start of a request value and maps it to a template set index, falling
 * back to default_set.
 */
#include "module/template_set.h"

#include <algorithm>
#include <climits>

#include "common/number_text.h"
#include "module/state.h"

namespace qs {

long request_number(const char* text) {
  const long long number = read_leading_number(text, c_library_blanks).value;
  return static_cast<long>(std::clamp<long long>(number, LONG_MIN, LONG_MAX));
}

int choose_template_set(const char* look) {
  long set = default_set;
  if (look[0] != '\0') {
    const long number = request_number(look);
    if (number >= 1) set = number - 1;
  }
  // "3" gives index 2; "12" gives 11, outside 0..9, and so default_set.
  if (set < 0 || set > template_set_count - 1 || !sets_selectable) return default_set;
  return static_cast<int>(set);
}

}  // namespace qs
