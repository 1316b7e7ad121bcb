// The last-resort stop of the DOS programs: console, CATASTRO.TXT, exit 90.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/dos_clock.h"
#include "host/dos_files.h"
#include "host/fatal.h"

namespace {

void (*fatal_cleanup)() = nullptr;
void (*fatal_report)(const char* message) = nullptr;

}  // namespace

void set_fatal_cleanup(void (*cleanup)()) { fatal_cleanup = cleanup; }

void set_fatal_report(void (*report)(const char* message)) { fatal_report = report; }

[[noreturn]] void fatal_error(const char* message) { fatal_error_with_detail(message, nullptr); }

[[noreturn]] void fatal_error_with_detail(const char* message, const char* detail) {
  // Run the cleanup once only: a failure inside it must not loop back here.
  if (void (*cleanup)() = fatal_cleanup) {
    fatal_cleanup = nullptr;
    cleanup();
  }
  const char* text = message != nullptr ? message : "";
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  dos_date_time now = clock_now();
  std::string stamp = date_text(pack_dos_date(now)) + " " + time_text(pack_dos_time(now));
  // By DOS name, so an existing catastro.txt of any case is the one appended.
  if (std::FILE* log = open_stream("CATASTRO.TXT", "ab")) {
    std::fprintf(log, "%s: %s\n", stamp.c_str(), text);
    if (detail != nullptr) std::fprintf(log, "  %s\n", detail);
    std::fclose(log);
  }
  if (void (*report)(const char*) = fatal_report) {
    fatal_report = nullptr;
    report(text);
  }
  std::exit(90);
}

[[noreturn]] void out_of_memory() { fatal_error("There is not enough memory to continue."); }
