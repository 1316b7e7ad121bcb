// Response-head line ends and decimal numbers. (The audit trail:
// audit_trail.cpp.)
#include "host/host_text.h"

#include <string>

std::uint16_t host_text_word = 1;

std::string head_text_step(const char* text, std::uint16_t mode) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* at = text; *at != '\0'; ++at) {
    if (mode == host_text_word && *at == '\n' && (at == text || at[-1] != '\r')) out += '\r';
    out += *at;
  }
  return out;
}

std::string long_text(std::uint32_t value) { return std::to_string(value); }
