// The audit trail: one plain line per entry, on the host console and at the
// end of AUDIT.TXT in the host directory.
#include "platform/wghost/audit_trail.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/dos_clock.h"
#include "host/dos_files.h"
#include "host/host_text.h"

namespace {

// Enough for a busy second of request logging; more is written at once so
// memory stays bounded whatever the load.
constexpr std::size_t gathered_limit = 64 * 1024;

bool deferred = false;
std::string gathered;

// One line per entry, and nothing a terminal would obey: request URLs end
// up here.
void append_one_line(std::string& out, const char* text) {
  if (text == nullptr) return;
  for (const char* at = text; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    out += byte < 0x20 || byte == 0x7F ? ' ' : *at;
  }
}

void write_lines(const std::string& lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  if (std::FILE* trail = open_stream("AUDIT.TXT", "at")) {
    std::fwrite(lines.data(), 1, lines.size(), trail);
    std::fclose(trail);
  }
}

}  // namespace

void flush_audit_trail() {
  std::string lines;
  lines.swap(gathered);
  write_lines(lines);
}

void defer_audit_writes(bool on) {
  static bool flushed_at_exit = false;
  // A fatal error ends the host with exit(): what was gathered is still
  // written.
  if (on && !flushed_at_exit) flushed_at_exit = std::atexit(flush_audit_trail) == 0;
  if (!on) flush_audit_trail();
  deferred = on;
}

void audit_entry(const char* summary, const char* detail) {
  std::string line = date_text(clock_date()) + " " + time_text(clock_time()) + " ";
  append_one_line(line, summary);
  if (detail != nullptr && detail[0] != '\0') {
    line += " -- ";
    append_one_line(line, detail);
  }
  line += '\n';
  if (!deferred) return write_lines(line);
  gathered += line;
  if (gathered.size() >= gathered_limit) flush_audit_trail();
}
