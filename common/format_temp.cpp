/*
 * Formats with vsnprintf, which cuts and terminates the text, into the slot next names, moving
 * next on first.
 */
#include "common/format_temp.h"

#include <cstdarg>
#include <cstdio>

char* format_temp(const char* format, ...) {
  static char results[4][format_temp_size];
  static unsigned next = 0;
  char* result = results[next];
  next = (next + 1) % 4;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(result, format_temp_size, format, arguments);
  va_end(arguments);
  return result;
}
