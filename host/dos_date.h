// Packed DOS date and time: the 16-bit forms stored in page records, search
// state, the usage record and the logs.
//
// date = day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15;
// time = seconds/2 in bits 0-4, minutes in bits 5-10, hours in bits 11-15.
// Pure helpers: no state, safe from any thread.
#pragma once

#include <cstdint>
#include <ctime>

// A calendar instant broken into its fields (month 1-12, day 1-31).
struct dos_date_time {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Packs the date part. Years before 1980 become 1980-01-01 and years after
// 2107 become 2107-12-31, since the year field cannot hold them; other
// fields are masked to their bit widths.
std::uint16_t pack_dos_date(const dos_date_time& when);

// Packs the time part; the seconds are halved (an odd second rounds down).
// An instant clamped by pack_dos_date gets 00:00:00 or 23:59:58 to match.
std::uint16_t pack_dos_time(const dos_date_time& when);

// Unpacks a date and a time into one instant (seconds always even).
dos_date_time unpack_dos_date_time(std::uint16_t date, std::uint16_t time);

// The local calendar instant of a host time stamp.
dos_date_time local_date_time(std::time_t when);

// The instant's fields as the C library takes them (std::mktime makes the
// local time stamp of it), daylight saving time left to the library.
inline std::tm calendar_fields(const dos_date_time& when) {
  std::tm fields{};
  fields.tm_year = when.year - 1900;
  fields.tm_mon = when.month - 1;
  fields.tm_mday = when.day;
  fields.tm_hour = when.hour;
  fields.tm_min = when.minute;
  fields.tm_sec = when.second;
  fields.tm_isdst = -1;
  return fields;
}
