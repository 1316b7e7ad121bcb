// Time limit and ESC of an indexer run.
#include "indexer/time_limit.h"

#include "host/dos_clock.h"
#include "host/keyboard.h"

namespace {

constexpr int escape_key = 27;

// Until the options are read the limit is 0 minutes, so a run that never
// read them reports its time as spent.
int limit_start_minute = 0;
int limit_minutes = 0;
// Set once by ESC and never cleared: a run that saw ESC ends as one.
bool escape_seen = false;

}  // namespace

int minutes_left(int start_minute, int limit, int now_minute) {
  int elapsed = ((now_minute - start_minute) % minutes_per_day + minutes_per_day) % minutes_per_day;
  return limit - elapsed;
}

int minute_of_day() {
  dos_date_time now = clock_now();
  return now.hour * 60 + now.minute;
}

void start_time_limit(int limit) {
  limit_start_minute = minute_of_day();
  limit_minutes = limit;
}

int time_left() {
  if (key_waiting() && read_key() == escape_key) escape_seen = true;
  if (escape_seen) return -1;
  return minutes_left(limit_start_minute, limit_minutes, minute_of_day());
}

bool esc_pressed() { return escape_seen; }
