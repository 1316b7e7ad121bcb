// The shared clock: host time, shifted once by DOS_CLOCK when it is set.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/dos_clock.h"
#include "host/dos_date.h"

namespace {

// Reads "YYYY-MM-DD HH:MM:SS" as local time; false for anything else,
// including fields that are out of range (mktime would quietly roll them).
bool parse_clock_start(const char* text, std::time_t& start) {
  int year, month, day, hour, minute, second;
  char tail;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6) return false;
  std::tm fields = calendar_fields(dos_date_time{year, month, day, hour, minute, second});
  start = std::mktime(&fields);
  return start != static_cast<std::time_t>(-1) && fields.tm_year == year - 1900 && fields.tm_mon == month - 1 &&
         fields.tm_mday == day && fields.tm_hour == hour && fields.tm_min == minute && fields.tm_sec == second;
}

// Seconds to add to the host's time, fixed at the first reading.
std::time_t clock_offset() {
  static const std::time_t offset = [] {
    const char* text = std::getenv("DOS_CLOCK");
    std::time_t start;
    if (text == nullptr || !parse_clock_start(text, start)) return std::time_t{0};
    return start - std::time(nullptr);
  }();
  return offset;
}

const char* const month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

dos_date_time clock_now() { return local_date_time(std::time(nullptr) + clock_offset()); }

std::uint16_t clock_date() { return pack_dos_date(clock_now()); }

std::uint16_t clock_time() { return pack_dos_time(clock_now()); }

std::string date_text(std::uint16_t date) {
  dos_date_time when = unpack_dos_date_time(date, 0);
  const char* month = when.month >= 1 && when.month <= 12 ? month_names[when.month - 1] : "???";
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%s-%02d", when.day, month, when.year % 100);
  return text;
}

std::string time_text(std::uint16_t time) {
  dos_date_time when = unpack_dos_date_time(0, time);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return text;
}
