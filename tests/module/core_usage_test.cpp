/*
 * Runs the module's usage counters through start and stop cycles of the test host and checks them
 * in the global byte record qs::usage_record. The persistence test depends on its order: the first
 * cycle inserts the record, and each later start must load what the previous cycle left. The
 * longer-record test puts its own record into the database between starting the host and starting
 * the module. The reset test needs no host and works on the record directly.
 */
#include <cstring>

#include "host/dos_clock.h"
#include "host/dos_date.h"
#include "host/generic_database.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "module/state.h"
#include "module/text_variables.h"
#include "module/usage.h"
#include "tests/module/core_host.h"

namespace {

// The field constants are byte offsets into the record, so a counter is the 32-bit value that
// begins there.
std::uint32_t counter(int field) { return get_u32(qs::usage_record, field); }

using Usage = CoreHost;

TEST_F(Usage, FirstStartCountsFromZeroThenInsertsAndUpdates) {
  start();
  for (int field : {qs::usage::use_ever, qs::usage::use_year, qs::usage::use_month, qs::usage::use_day}) {
    EXPECT_EQ(counter(field), 0u);
  }
  EXPECT_EQ(get_text(qs::usage_record, qs::usage::user_id, 30), "Sysop");
  EXPECT_EQ(get_text(qs::usage_record, qs::usage::module_name, 25), "QS_WWW");

  // The address goes into the current channel's slot before the page is counted, because
  // count_usage_page takes only the word and must find the visitor's address there.
  const std::uint8_t address[4] = {192, 168, 1, 20};
  std::memcpy(tcpip_channels + current_channel * tcpip_record_size + tcpip_address_offset, address, 4);
  qs::count_usage_page("tenletters");
  EXPECT_EQ(counter(qs::usage::use_ever), 1u);
  EXPECT_EQ(counter(qs::usage::use_day), 1u);
  // Ten letters is the longest word kept whole; LongSearchWordIsCutToTen covers the eleventh.
  EXPECT_EQ(get_text(qs::usage_record, qs::usage::use_key, 11), "tenletters");
  EXPECT_EQ(std::memcmp(qs::usage_record + qs::usage::use_ip, address, 4), 0);
  EXPECT_STREQ(qs::text_variable_value("QS_USE_IP"), "192.168.1.20");
  EXPECT_STREQ(qs::text_variable_value("QS_USE_EVER"), "1");
  EXPECT_EQ(get_u16(qs::usage_record, qs::usage::use_date), clock_date());
  stop();

  start();
  EXPECT_EQ(counter(qs::usage::use_ever), 1u);
  const std::uint16_t first_saved = get_u16(qs::usage_record, qs::usage::first_saved);
  EXPECT_EQ(first_saved, clock_date());
  qs::count_usage_page("again");
  // Pretend the first save was long ago: an update must keep it.
  put_u16(qs::usage_record, qs::usage::first_saved, 0x2021);
  stop();

  start();
  EXPECT_EQ(counter(qs::usage::use_ever), 2u);
  // 0x2021 is 1 January 1996 as a packed DOS date: 16 << 9 | 1 << 5 | 1.
  EXPECT_EQ(get_u16(qs::usage_record, qs::usage::first_saved), 0x2021);
  EXPECT_EQ(get_text(qs::usage_record, qs::usage::use_key, 11), "again");
  stop();

  // Three cycles leave one insert and two updates in the audit trail, although the last cycle
  // counts no page.
  int inserted = 0, updated = 0;
  for (const std::string& line : audit_lines()) {
    inserted += line.find("QS_WWW: Stats Inserted") != std::string::npos;
    updated += line.find("QS_WWW: Stats Updated") != std::string::npos;
  }
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(updated, 2);
}

// A record stored longer than ours (another version, a damaged file) loads
// its first 92 bytes and nothing past the buffer.
TEST_F(Usage, LongerStoredRecordLoadsItsFirstBytes) {
  start_host();
  // The 0xEE filler would show up in any field read from the wrong place. The 55 zeroed bytes span
  // the 30-byte user name and the 25-byte module name, so both texts end in zeros, not filler.
  std::vector<std::uint8_t> stored(4000, 0xEE);
  std::memset(stored.data(), 0, 55);
  std::memcpy(stored.data(), "Sysop", 5);
  std::memcpy(stored.data() + 30, "QS_WWW", 6);
  put_u32(stored.data(), qs::usage::use_ever, 41);
  // insert_sized_record names no file and writes to the selected one, so the selection must come
  // first and be undone before the module starts.
  select_keyed_file(generic_database);
  insert_sized_record(stored.data(), static_cast<int>(stored.size()));
  reselect_keyed_file();
  start_module();
  EXPECT_EQ(counter(qs::usage::use_ever), 41u);
}

TEST_F(Usage, LongSearchWordIsCutToTen) {
  start();
  qs::count_usage_page("elevenchars");
  EXPECT_EQ(get_text(qs::usage_record, qs::usage::use_key, 11), "elevenchar");
}

// Day 1 of a month clears the month, and only 1 January clears the year too: 3/1 leaves the year
// at 5, while 1/2 clears nothing but the day.
TEST(UsageReset, DayMonthAndYearByTheDate) {
  struct {
    int month, day;
    bool month_cleared, year_cleared;
  } cases[] = {{1, 1, true, true}, {3, 1, true, false}, {3, 2, false, false}, {1, 2, false, false}};
  for (const auto& c : cases) {
    // The record is global, so each case refills what the previous one cleared.
    for (int field : {qs::usage::use_year, qs::usage::use_month, qs::usage::use_day})
      put_u32(qs::usage_record, field, 5);
    qs::reset_usage_day(pack_dos_date({2027, c.month, c.day}));
    EXPECT_EQ(counter(qs::usage::use_day), 0u);
    EXPECT_EQ(counter(qs::usage::use_month), c.month_cleared ? 0u : 5u) << c.month << "/" << c.day;
    EXPECT_EQ(counter(qs::usage::use_year), c.year_cleared ? 0u : 5u) << c.month << "/" << c.day;
  }
}

}  // namespace
