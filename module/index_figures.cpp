#include "module/index_figures.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "host/dos_clock.h"
#include "host/dos_find.h"
#include "index/keyed_file.h"
#include "module/state.h"

namespace qs {

namespace {

// What the keyword file's directory entry says; the indexer's last commit
// and close change it.
struct entry_stamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint32_t size = 0;
  bool operator==(const entry_stamp&) const = default;
};

entry_stamp last_seen;

// The entry's time has a two-second step, and the indexer closes the page
// file just after the keyword file: figures read at a change may lack what
// follows it in the same step, which leaves the entry as it was. So for a
// while after each change the figures are read at every call, until any
// later change would show in the entry.
constexpr auto settling_time = std::chrono::seconds(4);
std::chrono::steady_clock::time_point last_change;

bool find_stamp(entry_stamp& stamp) {
  const std::string path = std::string(index_directory) + "\\QS_WWWK.DAT";
  file_find found;
  if (!find_file(found, path.c_str(), 0)) return false;
  stamp = {found.date, found.time, found.size};
  return true;
}

std::uint32_t records_in(keyed_file* file) {
  const keyed_file_selection selection(file);
  return count_records();
}

}  // namespace

void read_index_figures(bool keyword_file_created) {
  const bool found = find_stamp(last_seen);
  if (found && !keyword_file_created) {
    index_date = last_seen.date;
    index_time = last_seen.time;
  } else {
    index_date = clock_date();
    index_time = clock_time();
  }
  keyword_count = records_in(keyword_file);
  page_count = records_in(page_file);
}

void refresh_index_figures() {
  entry_stamp now;
  if (keyword_file == nullptr || !find_stamp(now)) return;
  const auto at = std::chrono::steady_clock::now();
  if (now != last_seen)
    last_change = at;
  else if (at - last_change >= settling_time)
    return;
  read_index_figures(false);
}

}  // namespace qs
