// Usage statistics: the result pages answered with at least one hit (ever,
// this year, this month, today) and the last of them, kept in memory in
// qs::usage_record and in one record of the host's generic database.
//
// usage_record, 92 bytes, little-endian; its first 55 bytes are key 0 of the
// generic database.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qs {

namespace usage {
inline constexpr int user_id = 0;  // 30 bytes, "Sysop"
inline constexpr int user_id_size = 30;
inline constexpr int module_name = 30;  // 25 bytes, the module record's name
inline constexpr int module_name_size = 25;
inline constexpr int key_size = 55;
inline constexpr int first_saved = 55;  // packed date, 0 until first saved
inline constexpr int use_ever = 57;     // 32-bit counters
inline constexpr int use_year = 61;
inline constexpr int use_month = 65;
inline constexpr int use_day = 69;
inline constexpr int use_date = 73;  // packed date of the last counted page
inline constexpr int use_time = 75;  // packed time
inline constexpr int use_key = 77;   // 11 bytes: search word
inline constexpr int use_key_size = 11;
inline constexpr int use_ip = 88;  // 4 bytes, first octet first
inline constexpr int record_size = 92;
}  // namespace usage

// Start-up: builds the key ("Sysop", module name) and loads the stored record
// over it when the database holds one; otherwise the counters stay 0.
// REQUIRES: the module record's name is set.
void load_usage_record();

// One result page with at least one hit: the four counters grow by 1, the
// date, time, the current channel's client address and the search word
// (at most 10 characters) are remembered. Nothing is written to the database.
void count_usage_page(const char* search_word);

// Daily cleanup with the date of that moment (packed DOS date): today's
// counter to 0; on the 1st of a month also the month's, and on 1 January
// also the year's.
void reset_usage_day(std::uint16_t today);

// Shutdown: updates the stored record ("QS_WWW: Stats Updated") or inserts it
// with first_saved = today ("QS_WWW: Stats Inserted"); the audit entry only
// when log_lifecycle is on.
void save_usage_record();

}  // namespace qs
