#include "indexer/run_log.h"

#include <cstdio>

#include "host/dos_clock.h"
#include "host/dos_files.h"

void log_line(const char* text) {
  std::FILE* log = open_stream(run_log_name, "ab");
  if (log == nullptr) return;
  // One reading, so date and time belong to the same instant.
  dos_date_time now = clock_now();
  print_stream(log, "%s, %s: %s\n", date_text(pack_dos_date(now)).c_str(), time_text(pack_dos_time(now)).c_str(), text);
  std::fclose(log);
}
