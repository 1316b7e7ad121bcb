// Packing and unpacking of DOS dates and times, with the 1980-2107 clamp.
#include "host/dos_date.h"

#include <ctime>
#include <optional>

namespace {

constexpr int first_year = 1980;
constexpr int last_year = 2107;

}  // namespace

std::uint16_t pack_dos_date(const dos_date_time& when) {
  if (when.year < first_year) return (0 << 9) | (1 << 5) | 1;
  if (when.year > last_year) return ((last_year - first_year) << 9) | (12 << 5) | 31;
  return static_cast<std::uint16_t>(((when.year - first_year) << 9) | ((when.month & 0x0F) << 5) | (when.day & 0x1F));
}

std::uint16_t pack_dos_time(const dos_date_time& when) {
  if (when.year < first_year) return 0;
  if (when.year > last_year) return (23 << 11) | (59 << 5) | 29;
  return static_cast<std::uint16_t>(((when.hour & 0x1F) << 11) | ((when.minute & 0x3F) << 5) |
                                    ((when.second / 2) & 0x1F));
}

dos_date_time unpack_dos_date_time(std::uint16_t date, std::uint16_t time) {
  dos_date_time when;
  when.year = first_year + (date >> 9);
  when.month = (date >> 5) & 0x0F;
  when.day = date & 0x1F;
  when.hour = time >> 11;
  when.minute = (time >> 5) & 0x3F;
  when.second = (time & 0x1F) * 2;
  return when;
}

dos_date_time local_date_time(std::time_t when) {
  // The files of a tree share their times by the second, and the clock asks
  // many times a second: the last answer of this thread is kept. The C
  // library takes a new zone from tzset, which sets these globals.
  struct last_answer {
    std::time_t when = 0;
    const char* names[2] = {nullptr, nullptr};
    long offset = 0;
    int daylight_saving = 0;
    std::optional<dos_date_time> fields;
  };
  thread_local last_answer last;
  if (last.fields && last.when == when && last.names[0] == tzname[0] && last.names[1] == tzname[1] &&
      last.offset == timezone && last.daylight_saving == daylight)
    return *last.fields;
  std::tm fields{};
  localtime_r(&when, &fields);
  dos_date_time result;
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  last = {when, {tzname[0], tzname[1]}, timezone, daylight, result};
  return result;
}
