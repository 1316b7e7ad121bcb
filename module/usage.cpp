/*
 * Keeps the usage counters in usage_record and carries them to and from the generic database.
 * Loading comes first, since it clears the record and builds the key that both loading and saving
 * search by. Counting and the daily reset change memory only, so their results reach the database
 * when save_usage_record runs.
 */
#include "module/usage.h"

#include <cstring>

#include "host/dos_clock.h"
#include "host/dos_date.h"
#include "host/generic_database.h"
#include "host/host_text.h"
#include "host/module.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "module/lifecycle.h"
#include "module/state.h"

namespace qs {

static_assert(usage::record_size == usage_record_size);
static_assert(usage::key_size == generic_key_size);
static_assert(usage::module_name_size == module_name_size);

void load_usage_record() {
  const keyed_file_selection database(generic_database);
  std::memset(usage_record, 0, sizeof usage_record);
  put_text(usage_record, usage::user_id, usage::user_id_size, "Sysop");
  // The length is bounded because a name may fill its field without a terminator.
  put_text(usage_record, usage::module_name, usage::module_name_size,
           std::string_view(module_entry.name, strnlen(module_entry.name, module_name_size)));
  // The key fields must be in place before this lookup.
  if (qeqbtv(usage_record, 0)) {
    // The database hands back a record of whatever length it was stored
    // with; only our 92 bytes are taken from it.
    std::uint8_t stored[generic_record_max] = {};
    read_at_position(stored, record_position(), 0);
    std::memcpy(usage_record, stored, usage::record_size);
  }
}

void count_usage_page(const char* search_word) {
  for (int counter : {usage::use_ever, usage::use_year, usage::use_month, usage::use_day}) {
    put_u32(usage_record, counter, get_u32(usage_record, counter) + 1);
  }
  put_u16(usage_record, usage::use_date, clock_date());
  put_u16(usage_record, usage::use_time, clock_time());
  std::memcpy(usage_record + usage::use_ip, tcpip_client_address(current_channel), 4);
  put_text(usage_record, usage::use_key, usage::use_key_size, search_word);
}

void reset_usage_day(std::uint16_t today) {
  const dos_date_time when = unpack_dos_date_time(today, 0);
  put_u32(usage_record, usage::use_day, 0);
  // The tests are nested: 1 March clears day and month, 1 January the year too; use_ever is left
  // alone.
  if (when.day == 1) {
    put_u32(usage_record, usage::use_month, 0);
    if (when.month == 1) put_u32(usage_record, usage::use_year, 0);
  }
}

void save_usage_record() {
  const keyed_file_selection database(generic_database);
  if (qeqbtv(usage_record, 0)) {
    // The update is given no position, so this read first makes the found record the current one;
    // its data is not wanted.
    read_at_position(nullptr, record_position(), 0);
    update_sized_record(usage_record, usage::record_size);
    if (log_lifecycle) audit_entry("QS_WWW: Stats Updated", "");
  } else {
    // Set only on insertion, so later updates keep the date that was loaded.
    put_u16(usage_record, usage::first_saved, clock_date());
    if (log_lifecycle) audit_entry("QS_WWW: Stats Inserted", "");
    insert_sized_record(usage_record, usage::record_size);
  }
}

}  // namespace qs
