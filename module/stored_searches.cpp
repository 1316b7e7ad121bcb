#include "module/stored_searches.h"

#include <span>

#include "host/dos_date.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/state.h"

namespace qs {

namespace {

constexpr long long seconds_per_day = 24 * 60 * 60;

// The host's files share one commit interval: committing only after a change
// leaves the host's own commit point its turn in the ticks without one.
bool uncommitted = false;

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
long long days_since_epoch(int year, int month, int day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

long long seconds_of(std::uint16_t date, std::uint16_t time) {
  const dos_date_time when = unpack_dos_date_time(date, time);
  return days_since_epoch(when.year, when.month, when.day) * seconds_per_day + when.hour * 3600 + when.minute * 60 +
         when.second;
}

}  // namespace

void store_search_state() {
  const keyed_file_selection searches(search_state_file);
  insert_record(search_state);
  StoreDat oldest{};
  while (count_records() > stored_search_limit && query_key(oldest.data(), storedat::key_search, key_query::first)) {
    delete_record();
  }
  uncommitted = true;
}

void remove_day_old_searches(std::uint16_t date, std::uint16_t time) {
  const long long now = seconds_of(date, time);
  const keyed_file_selection searches(search_state_file);
  StoreDat stored{};
  // Numbers grow with time: the walk stops at the first search young enough.
  if (query_key(stored.data(), storedat::key_search, key_query::first)) {
    do {
      if (!read_at_position(stored.data(), record_position(), storedat::key_search)) break;
      const long long age =
          now - seconds_of(get_u16(stored.data(), storedat::date), get_u16(stored.data(), storedat::time));
      if (age <= seconds_per_day) break;
      delete_record();
      uncommitted = true;
    } while (query_step());
  }
}

void commit_stored_searches() {
  if (!uncommitted || search_state_file == nullptr) return;
  keyed_commit_point(std::span<keyed_file* const>(&search_state_file, 1));
  uncommitted = false;
}

}  // namespace qs
