/*
 * Turns a byte count and a packed DOS date into short display strings, each formatted in a small
 * local buffer and returned as a std::string.
 */
#include "module/hit_forms.h"

#include <cstdio>

namespace qs {

std::string size_for_people(std::uint32_t bytes) {
  constexpr double kilobyte = 1024.0;
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
  } else if (bytes < 1024u * 1024u) {
    // Rounded, but never up to "1024 KB": that is a megabyte.
    const unsigned kilobytes = static_cast<unsigned>(bytes / kilobyte + 0.5);
    // 1,048,064 bytes is 1023.5 KB, which rounds to 1024 and so takes the other branch.
    if (kilobytes < 1024) {
      std::snprintf(text, sizeof text, "%u KB", kilobytes);
    } else {
      std::snprintf(text, sizeof text, "1.0 MB");
    }
  } else if (bytes < 1024u * 1024u * 1024u) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (kilobyte * kilobyte));
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / (kilobyte * kilobyte * kilobyte));
  }
  return text;
}

std::string iso_date(std::uint16_t dos_date) {
  char text[16];
  // 0x5A21 holds 45, 1 and 1, giving 2025-01-01; zero gives 1980-00-00.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1980u + (dos_date >> 9), (dos_date >> 5) & 0xFu, dos_date & 0x1Fu);
  return text;
}

}  // namespace qs
