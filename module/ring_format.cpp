#include "module/ring_format.h"

#include <cstdarg>
#include <cstdio>

#include "module/state.h"

namespace qs {

char* next_format_buffer() {
  last_format_buffer = (last_format_buffer + 1) % format_buffer_count;
  char* buffer = format_buffers[last_format_buffer];
  buffer[0] = '\0';
  return buffer;
}

char* ring_format(const char* format, ...) {
  char* buffer = next_format_buffer();
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a long result to the buffer and always terminates it.
  std::vsnprintf(buffer, format_buffer_size, format, args);
  va_end(args);
  return buffer;
}

}  // namespace qs
