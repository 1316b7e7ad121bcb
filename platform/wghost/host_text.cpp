// Response-head line ends, the audit trail and decimal numbers.
#include "host/host_text.h"

#include <cstdio>
#include <string>

#include "host/dos_clock.h"
#include "host/dos_files.h"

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

namespace {

// One line per entry, and nothing a terminal would obey: request URLs end
// up here.
std::string one_line(const char* text) {
  std::string line = text != nullptr ? text : "";
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return line;
}

}  // namespace

void audit_entry(const char* summary, const char* detail) {
  std::string line = date_text(clock_date()) + " " + time_text(clock_time()) + " " + one_line(summary);
  const std::string rest = one_line(detail);
  if (!rest.empty()) line += " -- " + rest;
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (std::FILE* trail = open_stream("AUDIT.TXT", "at")) {
    std::fputs(line.c_str(), trail);
    std::fclose(trail);
  }
}

std::string long_text(std::uint32_t value) { return std::to_string(value); }
