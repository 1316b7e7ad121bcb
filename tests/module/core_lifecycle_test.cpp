/*
 * Starts and stops the module over index files prepared on disk, then checks its global settings,
 * the files, the web hook and the audit trail. Files, and a hook set by a test, must be in place
 * before the module's entry, because that is when they are taken up. The index figures test
 * instead changes the files while the module runs and calls the idle routine to have them read
 * again. The three suite names are aliases of the one fixture, CoreHost.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "host/dos_clock.h"
#include "host/dos_find.h"
#include "host/web.h"
#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/lifecycle.h"
#include "module/state.h"
#include "tests/module/core_host.h"

namespace {

// The tests compare only its address; the returned 7 plays no part.
int stand_in_hook(const char*) { return 7; }

std::uint32_t records_in(const std::filesystem::path& path, int record_length) {
  keyed_open_mode(-2);
  keyed_file* file = open_keyed_file(path.c_str(), record_length);
  // The call names no file and counts in the one just opened, so it has to stand between open and
  // close.
  const std::uint32_t count = count_records();
  close_keyed_file(file);
  // The mode is a global setting: without this reset, later opens would inherit -2.
  keyed_open_mode(0);
  return count;
}

// A keyword file holding `count` records, as an indexer run leaves it.
void write_keyword_file(const std::filesystem::path& path, int count) {
  create_index_file(path.c_str(), keyword_file_spec());
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  for (int i = 0; i < count; ++i) {
    KeyDat record{};
    // Page numbers run from 0 and all records share one keyword, so they differ only by page.
    put_u32(record.data(), keydat::page_number, static_cast<std::uint32_t>(i));
    put_text(record.data(), keydat::keyword, keydat::keyword_width, "word");
    insert_record(record.data());
  }
  close_keyed_file(file);
}

bool between(std::uint16_t date, std::uint16_t time, std::uint16_t date0, std::uint16_t time0, std::uint16_t date1,
             std::uint16_t time1) {
  // The date fills the high 16 bits and the time the low 16, so one comparison orders both even
  // across midnight: date 0x5A21 at time 0 is later than date 0x5A20 at time 0xBF7D. Both ends
  // count as between.
  const auto stamp = [](std::uint16_t d, std::uint16_t t) { return std::uint32_t{d} << 16 | t; };
  return stamp(date0, time0) <= stamp(date, time) && stamp(date, time) <= stamp(date1, time1);
}

// Adds records to a file of the index as an indexer run does, and closes it.
template <typename Record>
void add_records(const std::filesystem::path& path, std::uint32_t count, std::uint32_t first_page) {
  // The file must already exist, since nothing here creates it. With first_page 1 and count 2 the
  // records get pages 1 and 2.
  keyed_open_mode(0);
  keyed_file* file = open_keyed_file(path.c_str(), static_cast<int>(Record{}.size()));
  for (std::uint32_t i = 0; i < count; ++i) {
    Record record{};
    put_u32(record.data(), 0, first_page + i);  // the page number leads both records
    insert_record(record.data());
  }
  close_keyed_file(file);
}

using StartUp = CoreHost;

TEST_F(StartUp, WithoutIndexCreatesEmptyFilesAndTakesTheStartTime) {
  // A search state left by an earlier run is discarded.
  const std::filesystem::path leftover = root / "IDX" / "QS_WWWS.DAT";
  create_index_file(leftover.c_str(), search_state_file_spec());
  keyed_file* old = open_keyed_file(leftover.c_str(), storedat::size);
  StoreDat saved{};
  put_u32(saved.data(), storedat::search_number, 2);
  insert_record(saved.data());
  close_keyed_file(old);

  // Clock readings on both sides of the start bracket the time the module takes, so the check does
  // not depend on how long starting lasts.
  const std::uint16_t date0 = clock_date(), time0 = clock_time();
  start();
  const std::uint16_t date1 = clock_date(), time1 = clock_time();

  EXPECT_EQ(qs::keyword_count, 0u);
  EXPECT_EQ(qs::page_count, 0u);
  EXPECT_TRUE(between(qs::index_date, qs::index_time, date0, time0, date1, time1));
  EXPECT_TRUE(std::filesystem::is_directory(root / "WWW" / "QS_WWW"));
  // The leftover file held search number 2; a 1 here shows that the numbering did not continue
  // from it.
  EXPECT_EQ(qs::last_search_number, 1u);
  // The files are counted only after the module has closed them.
  stop();
  EXPECT_EQ(records_in(root / "IDX" / "QS_WWWK.DAT", keydat::size), 0u);
  EXPECT_EQ(records_in(root / "IDX" / "QS_WWWP.DAT", pagedat::size), 0u);
  EXPECT_EQ(records_in(root / "IDX" / "QS_WWWD.DAT", domaindat::size), 0u);
  EXPECT_EQ(records_in(leftover, storedat::size), 0u);
}

TEST_F(StartUp, ExistingKeywordFileGivesItsDirectoryEntryTime) {
  const std::filesystem::path keywords = root / "IDX" / "QS_WWWK.DAT";
  write_keyword_file(keywords, 3);
  // Back-date the file so that its time cannot be mistaken for the clock's.
  std::filesystem::last_write_time(keywords, std::filesystem::last_write_time(keywords) - std::chrono::hours(24 * 40));
  file_find entry;
  ASSERT_TRUE(find_file(entry, "C:\\IDX\\QS_WWWK.DAT", 0));
  // Guards the test itself: if both dates were equal, the checks below could not tell the file's
  // time from the clock's.
  ASSERT_NE(entry.date, clock_date());

  start();
  EXPECT_EQ(qs::index_date, entry.date);
  EXPECT_EQ(qs::index_time, entry.time);
  EXPECT_EQ(qs::keyword_count, 3u);
}

TEST_F(StartUp, IndexDirectoryLosesOneTrailingBackslash) {
  write_keyword_file(root / "IDX" / "QS_WWWK.DAT", 2);
  struct {
    const char* option;
    const char* held;
  } cases[] = {
      {"C:\\IDX", "C:\\IDX"},
      {"C:\\IDX\\", "C:\\IDX"},
      {"C:\\IDX\\\\", "C:\\IDX\\"},
  };
  // Each pass starts and stops the whole host, while the keyword file written above stays on disk
  // for all three. Only the last backslash goes, so a doubled one leaves a single one behind.
  for (const auto& c : cases) {
    start({{4, c.option}});
    EXPECT_STREQ(qs::index_directory, c.held) << c.option;
    EXPECT_EQ(qs::keyword_count, 2u) << c.option;  // the same files either way
    stop();
  }
}

// Either kind of slash counts, but only the final character is removed: "C:\GFX\/" keeps its
// backslash.
TEST_F(StartUp, GraphicsDirectoryLosesOneTrailingSeparator) {
  struct {
    const char* option;
    const char* held;
  } cases[] = {
      {"C:\\GFX", "C:\\GFX"},
      {"C:\\GFX\\", "C:\\GFX"},
      {"C:/GFX/", "C:/GFX"},
      {"C:\\GFX\\/", "C:\\GFX\\"},
  };
  for (const auto& c : cases) {
    start({{23, c.option}});
    EXPECT_STREQ(qs::graphics_directory, c.held) << c.option;
    stop();
  }
}

// Options 12 to 14 are the first three sets' limits and the others stay at 10. The largest, 100,
// gives the list 101 entries, one more than a full page of hits.
TEST_F(StartUp, LargestMaxHitsSizesTheShownPages) {
  start({{12, "5"}, {13, "100"}, {14, "37"}});
  EXPECT_EQ(qs::max_hits[0], 5);
  EXPECT_EQ(qs::max_hits[1], 100);
  EXPECT_EQ(qs::max_hits[2], 37);
  EXPECT_EQ(qs::max_hits_largest, 100);
  EXPECT_EQ(qs::shown_pages.size(), 101u);
}

TEST_F(StartUp, ReadsTheSettings) {
  start({{24, "4"}, {25, "NO"}, {5, "4"}, {26, "site.example"}, {22, "Start.HTM"}});
  // The option counts sets from 1 and the global from 0, so "4" is held as 3.
  EXPECT_EQ(qs::default_set, 3);
  EXPECT_FALSE(qs::sets_selectable);
  EXPECT_EQ(qs::min_keyword_length, 4);
  EXPECT_STREQ(qs::default_site, "site.example");
  EXPECT_STREQ(qs::start_page, "Start.HTM");
  EXPECT_STREQ(qs::search_path, "/search");
  EXPECT_STREQ(qs::web_root, "C:\\WWW");
  EXPECT_TRUE(qs::log_lifecycle);
  EXPECT_FALSE(qs::log_requests);
}

TEST_F(StartUp, WebHomeLosesOneLeadingSlash) {
  struct {
    const char* home_path;
    const char* held;
  } cases[] = {{"/index.htm", "index.htm"}, {"index.htm", "index.htm"}, {"//x.htm", "/x.htm"}};
  for (const auto& c : cases) {
    start_host();
    // Set between the two starts, because the module takes the path over at its entry.
    web_home_path = c.home_path;
    start_module();
    EXPECT_STREQ(qs::web_home, c.held) << c.home_path;
    stop();
  }
}

using ShutDown = CoreHost;

TEST_F(ShutDown, PutsThePreviousHookBack) {
  start_host();
  // Installed before the module's entry, so that the module finds it as the previous hook and has
  // something to put back.
  web_request_hook = stand_in_hook;
  start_module();
  EXPECT_EQ(qs::previous_web_hook, stand_in_hook);
  EXPECT_EQ(web_request_hook, qs::handle_web_request);
  stop();
  EXPECT_EQ(web_request_hook, stand_in_hook);
}

std::vector<std::string> module_entries(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("QS_WWW: ");
    // Drops whatever the audit trail puts before the module's tag and skips lines without the tag.
    if (at != std::string::npos) found.push_back(line.substr(at));
  }
  return found;
}

// Each expected text must stand at the start of one entry, in this order.
void expect_entries(const std::vector<std::string>& entries, const std::vector<std::string>& expected) {
  // Stops this helper when the counts differ, so the loop cannot index past the shorter list.
  ASSERT_EQ(entries.size(), expected.size());
  // A search limited to position 0 succeeds only if the entry begins with the text; anything may
  // follow it.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries[i].rfind(expected[i], 0), 0u) << entries[i];
}

TEST_F(ShutDown, WritesItsStepsWhenLifecycleLoggingIsOn) {
  start();
  stop();
  // The order matters as well as the texts: the web hook is put back before any file is closed.
  expect_entries(module_entries(audit_lines()),
                 {"QS_WWW: Shutdown Started", "QS_WWW: Restoring Web Vector", "QS_WWW: Closing MCV File",
                  "QS_WWW: Closing KeyDat", "QS_WWW: Closing StoreDat", "QS_WWW: Closing DomainDat",
                  "QS_WWW: Closing PageDat", "QS_WWW: Stats Inserted", "QS_WWW: ShutDown Done"});
}

TEST_F(ShutDown, CleanupAndShutdownAreSilentWhenLifecycleLoggingIsOff) {
  // Option 28 is LOGLIFE, which is YES by default.
  start({{28, "NO"}});
  qs::daily_cleanup();
  stop();
  EXPECT_TRUE(module_entries(audit_lines()).empty());
}

TEST_F(ShutDown, CleanupWritesItsTwoEntries) {
  start();
  qs::daily_cleanup();
  // Exactly two entries also means that starting up wrote none with the module's tag. The shutdown
  // entries come later, in TearDown.
  expect_entries(module_entries(audit_lines()), {"QS_WWW: Cleanup Started", "QS_WWW: Cleanup Done"});
}

using IndexFigures = CoreHost;

// The indexer closes the page file just after the keyword file: figures read
// between the two closes are read again after the page file's, though the
// keyword file's directory entry no longer changes.
TEST_F(IndexFigures, PagesCommittedJustAfterTheKeywordsAreCounted) {
  start();
  // The entry's time has a two-second step: the keyword file's change must
  // fall in a later step than its creation to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  add_records<KeyDat>(root / "IDX" / "QS_WWWK.DAT", 2, 1);
  qs::idle_routine();
  EXPECT_EQ(qs::keyword_count, 2u);
  // The page file is still empty here, so the zero is correct for now and must not be kept.
  EXPECT_EQ(qs::page_count, 0u);
  add_records<PageDat>(root / "IDX" / "QS_WWWP.DAT", 1, 1);
  qs::idle_routine();
  EXPECT_EQ(qs::keyword_count, 2u);
  EXPECT_EQ(qs::page_count, 1u);
  stop();
}

}  // namespace
