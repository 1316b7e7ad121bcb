// Removing ANSI escape sequences from option texts meant for plain output.
#include "host/options.h"

void strip_ansi(char* text) {
  constexpr char escape = 27;
  char* out = text;
  for (const char* in = text; *in;) {
    if (*in != escape) {
      *out++ = *in++;
      continue;
    }
    ++in;
    if (*in == '[') {
      // Parameters and intermediates (0x20-0x3F), then one final byte (0x40-0x7E).
      ++in;
      while (*in >= 0x20 && *in <= 0x3F) ++in;
      if (*in >= 0x40 && *in <= 0x7E) ++in;
    } else if (*in) {
      ++in;
    }
  }
  *out = '\0';
}
