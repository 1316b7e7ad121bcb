// The status screen is told the same things in the same order whether the
// writer parses alone or beside workers. The field writers are replaced by a
// recorder here (this program defines every one of them, so the indexer's
// own are not linked in).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "index/keyed_file.h"
#include "indexer/index_files.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"
#include "indexer/walk.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> shown;

}  // namespace

void show_status_screen(const char*) { shown.push_back("screen"); }
void status_action(const char* text) { shown.push_back(std::string("action ") + text); }
void status_path(const char* text) { shown.push_back(std::string("path ") + text); }
void status_url(const char* text) { shown.push_back(std::string("url ") + text); }
void status_title(const char* text) { shown.push_back(std::string("title ") + text); }
void status_keyword(std::string_view text) { shown.push_back("keyword " + std::string(text)); }
void clear_status() { shown.push_back("clear"); }

namespace {

class StatusOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "indexer-status-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("DOS_DRIVES", ("C=" + root_.string()).c_str(), 1);
    indexer.server_path = "C:\\WEB";
    indexer.domain = "bbs.example";
    indexer.local_drive = indexer.server_drive = 'C';
    indexer.indexed_extensions = {".HTM"};
    start_time_limit(60);
  }
  void TearDown() override {
    unsetenv("QS_INDEX_THREADS");
    fs::remove_all(root_);
  }
  void write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  // One walk into the index files of `index`, with the threads given;
  // between the walk's start and its run, meanwhile changes the tree.
  std::vector<std::string> walk(
      const char* threads, const std::string& index, const std::function<void()>& meanwhile = [] {}) {
    setenv("QS_INDEX_THREADS", threads, 1);
    fs::create_directories(root_ / index);
    open_index_files("C:\\" + index + "\\K.DAT", "C:\\" + index + "\\P.DAT", "C:\\" + index + "\\D.DAT");
    shown.clear();
    {
      tree_walk walk("C:\\WEB");
      meanwhile();
      walk.run();
    }
    close_index_files();
    return shown;
  }

  fs::path root_;
};

TEST_F(StatusOrder, WorkersLeaveTheStatusWritesAsTheyWere) {
  for (int page = 0; page < 40; ++page) {
    std::string text = "<title>Page " + std::to_string(page) + "</title>";
    for (int word = 0; word < 50; ++word) text += " w" + std::to_string((page * 7 + word * 13) % 90);
    write("web/s" + std::to_string(page % 4) + "/p" + std::to_string(page) + ".htm", text + " w1 w1 ");
  }
  write("web/marked.htm", "<!-- NOSEARCH> hidden ");
  std::vector<std::string> alone = walk("1", "ONE");
  std::vector<std::string> threaded = walk("4", "FOUR");
  EXPECT_GT(alone.size(), 40u * 50u);
  EXPECT_EQ(alone, threaded);

  // A second walk over a changed tree: deletions show their keywords too.
  write("web/s1/p1.htm", "rewritten page ");
  write("web/s2/p2.htm", "rewritten again and longer ");
  EXPECT_EQ(walk("1", "ONE"), walk("4", "FOUR"));
}

// A tree of one directory: the walk lists its files for the read-ahead
// itself, from the first page it stores. What it lists must be what it then
// meets, in its order, also when a directory turns up between the walk's
// start and its run (its pages come between those before and after it), and
// when pages do.
TEST_F(StatusOrder, WalkListingItsOwnFilesLeavesTheStatusWritesAsTheyWere) {
  struct change {
    const char* what;
    std::function<void()> meanwhile;
  };
  const change changes[] = {
      {"nothing", [] {}},
      {"a directory made",
       [this] {
         write("web/p10dir/inner.htm", "<title>Inner</title> inner words w2 ");
         write("web/p10dir/deeper/d.htm", "deeper words ");
       }},
      {"pages added", [this] { write("web/p05a.htm", "<title>Added</title> added w3 "); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (int page = 0; page < 30; ++page)
      write("web/p" + std::string(page < 10 ? "0" : "") + std::to_string(page) + ".htm",
            "<title>Flat " + std::to_string(page) + "</title> w" + std::to_string(page % 7) + " flat ");
    std::vector<std::string> alone = walk("1", "ONE", c.meanwhile);
    fs::remove_all(root_ / "web/p10dir");
    fs::remove(root_ / "web/p05a.htm");
    std::vector<std::string> threaded = walk("4", "FOUR", c.meanwhile);
    EXPECT_GT(alone.size(), 30u * 3u);
    EXPECT_EQ(alone, threaded);
  }
}

}  // namespace
