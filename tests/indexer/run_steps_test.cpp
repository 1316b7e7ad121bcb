// Steps of a run called in this process: the usage screen's colours, the
// status rows while pages are walked, and a time limit already spent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/console.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "indexer/index_files.h"
#include "indexer/indexer_run.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/sweep.h"
#include "indexer/time_limit.h"
#include "indexer/walk.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A temp directory that is drive C: and the current directory.
class RunSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_DRIVES", ("C=" + root_.string()).c_str(), 1);
    console_start_plain(true, &output_);
  }
  void TearDown() override { console_end(); }
  void write(const std::string& relative, const std::string& bytes) { write_file(root_ / relative, bytes); }
  // The run's settings for a tree at C:\WEB, index files in C:\.
  void open_index() {
    indexer.server_path = "C:\\WEB";
    indexer.domain = "bbs.example";
    indexer.local_drive = indexer.server_drive = 'C';
    indexer.indexed_extensions = {".HTM"};
    open_index_files("C:\\QS_WWWK.DAT", "C:\\QS_WWWP.DAT", "C:\\QS_WWWD.DAT");
  }
  std::size_t stored_pages() {
    select_keyed_file(indexer.page_file);
    std::size_t count = 0;
    if (query_key(nullptr, pagedat::key_page, key_query::first)) {
      do ++count;
      while (query_step());
    }
    reselect_keyed_file();
    return count;
  }
  std::string field(int row) { return screen_row_text(row).substr(status_value_column, status_value_width); }

  temp_directory dir_{"indexer-steps-"};  // drive C: and the current directory
  const fs::path root_ = dir_.path();
  std::string output_;
};

struct coloured_span {
  int row, first;
  std::string text;
  std::uint8_t attribute;
};

TEST_F(RunSteps, UsageScreenColoursFollowItsAnsiSequences) {
  char program[] = "C:\\BIN\\INDEXER.EXE";
  char* argv[] = {program, nullptr};
  run_indexer(1, argv);
  // Bold from "\e[1;32m" stays on: every colour after it is a bright one.
  const coloured_span spans[] = {
      {0, 29, "Crawlmar ", 0x0A},
      {0, 38, "V1.00", 0x0E},
      {1, 0, credit_line, 0x0A},
      {3, 0, "Usage:          ", 0x09},
      {3, 16, "INDEXER.EXE <ServerPath> <Domain>", 0x0F},
      {4, 0, "Example:        ", 0x09},
      {4, 16, "INDEXER.EXE C:\\WGSERV\\WEBPAGES www.mybbs.example", 0x0F},
      {7, 0, "Or", 0x0A},
      {9, 16, "INDEXER.EXE <LocalPath> <Domain> <ServerDrive>", 0x0F},
      {10, 16, "INDEXER.EXE C:\\WGSERV\\WEBPAGES www.mybbs.example O:", 0x0F},
  };
  for (const coloured_span& span : spans) {
    EXPECT_EQ(screen_row_text(span.row).substr(static_cast<std::size_t>(span.first), span.text.size()), span.text)
        << "row " << span.row;
    for (int i = 0; i < static_cast<int>(span.text.size()); ++i)
      EXPECT_EQ(screen_attribute(span.first + i, span.row), span.attribute)
          << "row " << span.row << " column " << span.first + i;
  }
}

TEST_F(RunSteps, KeywordRowShowsEveryKeyword) {
  start_time_limit(30);
  show_status_screen(product_version);
  for (const char* word : {"alpha", "bravo", "charlie"}) {
    status_keyword(word);
    EXPECT_EQ(field(status_row_keyword).substr(0, 8), std::string(word) + std::string(8 - std::strlen(word), ' '));
  }
}

TEST_F(RunSteps, UnchangedPageLeavesPathAndUrlRowsAsTheyWere) {
  write("web/a.htm", "alpha ");
  start_time_limit(30);
  show_status_screen(product_version);
  open_index();
  scan_directory("C:\\WEB");
  ASSERT_EQ(stored_pages(), 1u);

  status_url("elsewhere.example");
  scan_directory("C:\\WEB");
  // The walk shows the directory; the unchanged page shows nothing of its own.
  EXPECT_TRUE(field(status_row_path).starts_with("C:\\WEB\\ ")) << field(status_row_path);
  EXPECT_TRUE(field(status_row_url).starts_with("elsewhere.example ")) << field(status_row_url);
  close_index_files();
}

TEST_F(RunSteps, SpentTimeLimitStopsTheSweepAfterOnePageAndTheWalkAtOnce) {
  write("web/a.htm", "alpha ");
  write("web/b.htm", "bravo ");
  start_time_limit(30);
  show_status_screen(product_version);
  open_index();
  scan_directory("C:\\WEB");
  ASSERT_EQ(stored_pages(), 2u);

  fs::remove(root_ / "web" / "a.htm");
  fs::remove(root_ / "web" / "b.htm");
  write("web/c.htm", "charlie ");
  start_time_limit(0);
  sweep_stale_pages();
  EXPECT_EQ(stored_pages(), 1u);  // the page being checked is finished, then the sweep stops
  scan_directory("C:\\WEB");
  EXPECT_EQ(stored_pages(), 1u);  // and the walk after it walks nothing
  close_index_files();
}

}  // namespace
