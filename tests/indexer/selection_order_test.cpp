// The keyed-file selections of the indexer's page store, recorded call by
// call: which file each select makes current, each reselect, and each commit
// point between them. The record manager's own select, reselect and commit
// point are wrapped at link time (see CMakeLists.txt), so every call of the
// indexer is seen and still done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "host/console.h"
#include "index/fulltext.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "indexer/index_files.h"
#include "indexer/index_page.h"
#include "indexer/run_state.h"
#include "tests/support/temp_dir.h"

namespace {

std::string calls;
bool recording = false;

const char* file_letter(keyed_file* file) {
  if (file == nullptr) return "none";
  if (file == indexer.keyword_file) return "K";
  if (file == indexer.page_file) return "P";
  if (file == indexer.domain_file) return "D";
  if (file == indexer.fulltext_file) return "F";
  return "other";
}

void note(const std::string& call) {
  if (!recording) return;
  if (!calls.empty()) calls += ' ';
  calls += call;
}

}  // namespace

extern "C" {
void __real__Z17select_keyed_fileP10keyed_file(keyed_file* file);
void __real__Z19reselect_keyed_filev();
void __real__Z18keyed_commit_pointSt4spanIKP10keyed_fileLm18446744073709551615EE(std::span<keyed_file* const> in_order);

void __wrap__Z17select_keyed_fileP10keyed_file(keyed_file* file) {
  note(std::string("select ") + file_letter(file));
  __real__Z17select_keyed_fileP10keyed_file(file);
}

void __wrap__Z19reselect_keyed_filev() {
  note("reselect");
  __real__Z19reselect_keyed_filev();
}

void __wrap__Z18keyed_commit_pointSt4spanIKP10keyed_fileLm18446744073709551615EE(
    std::span<keyed_file* const> in_order) {
  note("commit");
  __real__Z18keyed_commit_pointSt4spanIKP10keyed_fileLm18446744073709551615EE(in_order);
}
}

namespace {

class SelectionOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_DRIVES", ("C=" + dir_.path()).c_str(), 1);
    indexer.server_path = "C:\\WEB";
    indexer.domain = "bbs.example";
    indexer.local_drive = indexer.server_drive = 'C';
    indexer.indexed_extensions = {".HTM"};
    console_start_plain(true, &output_);
    open_index_files("C:\\QS_WWWK.DAT", "C:\\QS_WWWP.DAT", "C:\\QS_WWWD.DAT");
  }
  void TearDown() override {
    close_index_files();
    console_end();
  }

  // The calls of one page's store; size stands for the file's size, date
  // and time, which the change test compares.
  std::string indexed(const std::string& name, std::uint32_t size) {
    calls.clear();
    recording = true;
    index_page("C:\\WEB\\" + name, size, 1, 1);
    recording = false;
    return calls;
  }

  temp_directory dir_{"indexer-selections-"};
  std::string output_;  // the status screen's lines, not looked at
};

// Calls joined as the recorder writes them.
std::string joined(std::initializer_list<const char*> pieces) {
  std::string all;
  for (const char* piece : pieces) all += (all.empty() ? "" : " ") + std::string(piece);
  return all;
}

// Each path through the change test and the store, in the order a run meets
// them: the same page first new, then unchanged, then changed. The page file
// stays selected from the change test to the end of the store, with the
// look-ups of the other files nested inside.
TEST_F(SelectionOrder, PageStoreSelectsAndReselectsInItsOrder) {
  dir_.write("web/page.htm", "<title>One</title> alpha beta alpha");
  dir_.write("web/marked.htm", "<!-- NOSEARCH> hidden words");
  const char* lookup = "select P reselect";       // the stored record, before the change test
  const char* held = "select P";                  // from the change test to the end of the store
  const char* next_number = "select P reselect";  // the highest page number
  const char* site = "select D reselect";
  const char* words = "select K reselect";
  const char* removal = "select P reselect select K reselect";  // the page's record, then its words
  const char* end = "reselect commit";
  struct test_case {
    const char* what;
    const char* name;
    std::uint32_t size;
    std::string calls;
  } cases[] = {
      {"new", "PAGE.HTM", 10, joined({lookup, held, next_number, site, words, end})},
      {"unchanged", "PAGE.HTM", 10, joined({lookup, held, "reselect"})},
      {"changed", "PAGE.HTM", 11, joined({lookup, held, removal, next_number, site, words, end})},
      // The page stored before it gave the page number without a question.
      {"marked", "MARKED.HTM", 5, joined({lookup, held, site, words, removal, end})},
      {"unreadable", "GONE.HTM", 5, joined({lookup, held, next_number, site, end})},
  };
  for (const test_case& c : cases) EXPECT_EQ(indexed(c.name, c.size), c.calls) << c.what;
}

// A page number is the page file's highest plus one, as the file would
// answer now: after removals too, the highest one's included.
TEST_F(SelectionOrder, PageNumbersFollowTheHighestOneInTheFile) {
  auto asked = [] {
    const keyed_file_selection page_file(indexer.page_file);
    if (!query_key(nullptr, pagedat::key_page, key_query::last)) return std::uint32_t{0};
    PageDat page{};
    read_at_position(page.data(), record_position(), pagedat::key_page);
    return get_u32(page.data(), pagedat::page_number) + 1;
  };
  for (const char* name : {"a", "b", "c", "d"}) dir_.write("web/" + std::string(name) + ".htm", "words");
  dir_.write("web/marked.htm", "<!-- NOSEARCH> words");
  const struct test_case {
    const char* what;
    std::function<void()> step;
    std::uint32_t next;
  } cases[] = {
      {"first page", [&] { indexed("A.HTM", 5); }, 1},
      {"second page", [&] { indexed("B.HTM", 5); }, 2},
      {"the highest page changed", [&] { indexed("B.HTM", 6); }, 2},
      {"a marked page, stored and removed", [&] { indexed("MARKED.HTM", 5); }, 2},
      {"a page after it", [&] { indexed("C.HTM", 5); }, 3},
      {"the highest removed", [] { delete_page_references(2); }, 2},
      {"a lower one removed", [] { delete_page_references(0); }, 2},
      {"a page after the removals", [&] { indexed("D.HTM", 5); }, 3},
  };
  for (const test_case& c : cases) {
    c.step();
    EXPECT_EQ(asked(), c.next) << c.what;
    EXPECT_EQ(next_page_number(), c.next) << c.what;
  }
}

// A ranked run gives an unchanged page its missing text entry after the
// page file is reselected, then commits it.
TEST_F(SelectionOrder, UnchangedPageGetsItsTextEntryAfterTheReselect) {
  dir_.write("web/page.htm", "<title>One</title> alpha beta");
  indexed("PAGE.HTM", 10);
  keep_fulltext_file("C:\\QS_WWWF.DAT", true);
  EXPECT_EQ(indexed("PAGE.HTM", 10), "select P reselect select P reselect select D reselect commit");
}

TEST_F(SelectionOrder, OrphanRemovalSelectsEachFileOnce) {
  dir_.write("web/page.htm", "alpha beta");
  indexed("PAGE.HTM", 10);
  calls.clear();
  recording = true;
  remove_orphan_keywords();
  recording = false;
  EXPECT_EQ(calls, "select P reselect select K reselect commit");
}

}  // namespace
