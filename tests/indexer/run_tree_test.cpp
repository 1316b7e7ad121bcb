// Whole runs over trees as a sysop's disk holds them: links and loops,
// hostile file names, flags that are not files, several trees in one index,
// a drive root, an index directory not made yet, a disk that fills up; and
// the summary line.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "indexer_fixture.h"

namespace fs = std::filesystem;

namespace {

using log_lines = std::vector<std::string>;

class IndexerTrees : public IndexerFixture {
 protected:
  void remove_index() {
    for (const fs::directory_entry& file : fs::directory_iterator(root / "data")) fs::remove(file.path());
  }

  // Drive D is a directory of its own, so a page read under D is not also
  // found under C.
  void map_drive_d() {
    fs::create_directories(root / "ddrive");
    setenv("DOS_DRIVES", ("C=" + root.string() + ";O=" + root.string() + ";D=" + (root / "ddrive").string()).c_str(),
           1);
  }
};

// Two loops (each exponential in the other before), a directory reached by
// two names, links out of the tree, a linked file, and names that would
// break out of an HTML attribute: each page once, under its own path.
TEST_F(IndexerTrees, HostileTreeIsWalkedOncePerPage) {
  write("web/a.htm", "alpha ");
  write("web/sub/b.htm", "bravo ");
  write("web/\"><svg onload=x>.htm", "svg ");
  write("web/q\"&amp.htm", "quote ");
  write("outside/o.htm", "outside ");
  fs::create_directory_symlink(".", root / "web/loop");
  fs::create_directory_symlink("..", root / "web/sub/up");
  fs::create_directory_symlink("sub", root / "web/zsub");
  fs::create_directory_symlink("../outside", root / "web/out");
  fs::create_symlink("../outside/o.htm", root / "web/outfile.htm");
  fs::create_symlink("a.htm", root / "web/same.htm");

  const path_list expected = {"C:\\WEB\\\"><SVG ONLOAD=X>.HTM", "C:\\WEB\\A.HTM", "C:\\WEB\\Q\"&AMP.HTM",
                              "C:\\WEB\\SUB\\B.HTM"};
  indexer_output first = run();
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(first.log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(first.summary.rfind("Summary: 6 pages seen, 4 indexed, 0 unchanged, 0 removed, 2 skipped, 4 keywords, ", 0),
            0u)
      << first.summary;

  indexer_output second = run();
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(
      second.summary.rfind("Summary: 6 pages seen, 0 indexed, 4 unchanged, 0 removed, 2 skipped, 0 keywords, ", 0), 0u)
      << second.summary;
  EXPECT_NE(second.stdout_text.find(second.summary + "\n"), std::string::npos);
}

// NOSEARCH.FLG is the ordinary file that a path lookup of that name finds
// (the exact name first, then the first case-blind match): neither a
// directory, a pipe or a broken link of that name, nor an ordinary file that
// the lookup meets only after one of those. The sweep of a stored tree and
// the walk of a new one judge alike.
TEST_F(IndexerTrees, OnlyTheFileThatTheFlagsNameLeadsToIsAFlag) {
  struct test_case {
    const char* name;
    std::function<void(const fs::path& d)> make;
    bool flag;
  };
  const auto file = [](const fs::path& path) { std::ofstream(path).put('\n'); };
  const std::vector<test_case> cases = {
      {"lower-case file", [&](const fs::path& d) { file(d / "nosearch.flg"); }, true},
      {"link to a file",
       [&](const fs::path& d) {
         file(d / "target");
         fs::create_symlink("target", d / "NOSEARCH.FLG");
       },
       true},
      {"directory", [](const fs::path& d) { fs::create_directory(d / "NOSEARCH.FLG"); }, false},
      {"pipe", [](const fs::path& d) { mkfifo((d / "NOSEARCH.FLG").c_str(), 0600); }, false},
      {"broken link", [](const fs::path& d) { fs::create_symlink("nowhere", d / "NOSEARCH.FLG"); }, false},
      {"file behind a pipe of the exact name",
       [&](const fs::path& d) {
         mkfifo((d / "NOSEARCH.FLG").c_str(), 0600);
         file(d / "nosearch.flg");
       },
       false},
      {"file behind a directory that sorts first",
       [&](const fs::path& d) {
         fs::create_directory(d / "NoSearch.Flg");
         file(d / "nosearch.flg");
       },
       false},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "web");
    remove_index();
    write("web/a.htm", "alpha ");
    write("web/d/p.htm", "papa ");
    run();
    const std::vector<stored_page> first = pages();
    const stored_page* before = page_named(first, "C:\\WEB\\D\\P.HTM");
    ASSERT_NE(before, nullptr);
    const std::uint32_t number = before->number;
    c.make(root / "web/d");
    run();  // the sweep judges the stored page
    const std::vector<stored_page> swept = pages();
    const stored_page* kept = page_named(swept, "C:\\WEB\\D\\P.HTM");
    EXPECT_EQ(kept == nullptr, c.flag);
    if (kept != nullptr) {
      EXPECT_EQ(kept->number, number);
    }
    remove_index();
    run();  // the walk judges the directory
    const path_list walked = c.flag ? path_list{"C:\\WEB\\A.HTM"} : path_list{"C:\\WEB\\A.HTM", "C:\\WEB\\D\\P.HTM"};
    EXPECT_EQ(stored(), walked);
  }
}

// Each run sweeps its own tree only: a tree read under another drive
// letter, and one whose name begins with the other's, keep their pages.
TEST_F(IndexerTrees, SeveralTreesInOneIndex) {
  map_drive_d();
  write("web/a.htm", "alpha ");
  write("web/gone.htm", "gone ");
  write("web2/b.htm", "bravo ");
  write("web2/gone.htm", "gone ");
  write("ddrive/site/c.htm", "charlie ");
  const std::vector<std::string> first = {"C:\\WEB", "bbs.example"};
  const std::vector<std::string> second = {"C:\\WEB2", "two.example"};
  const std::vector<std::string> third = {"D:\\SITE", "three.example"};
  for (const auto& tree : {first, second, third}) EXPECT_EQ(run(tree).exit_status, 0);
  const path_list all = {"C:\\WEB2\\B.HTM", "C:\\WEB2\\GONE.HTM", "C:\\WEB\\A.HTM", "C:\\WEB\\GONE.HTM",
                         "D:\\SITE\\C.HTM"};
  EXPECT_EQ(stored(), all);
  for (const auto& tree : {first, second, third}) run(tree);
  EXPECT_EQ(stored(), all);

  // C:\WEB2 begins with C:\WEB, yet its pages are not the first tree's.
  remove("web/gone.htm");
  remove("web2/gone.htm");
  run(second);
  run(third);
  EXPECT_EQ(stored(), (path_list{"C:\\WEB2\\B.HTM", "C:\\WEB\\A.HTM", "C:\\WEB\\GONE.HTM", "D:\\SITE\\C.HTM"}));
  write("web2/gone.htm", "gone ");
  run(second);
  remove("web2/gone.htm");
  indexer_output swept = run(first);
  EXPECT_EQ(stored(), (path_list{"C:\\WEB2\\B.HTM", "C:\\WEB2\\GONE.HTM", "C:\\WEB\\A.HTM", "D:\\SITE\\C.HTM"}));
  EXPECT_NE(swept.summary.find(", 1 removed, "), std::string::npos) << swept.summary;
}

TEST_F(IndexerTrees, DriveRootAndAnIndexDirectoryNotMadeYet) {
  map_drive_d();
  write_options({{4, "C:\\DATA\\NEW\\DEEP\\"}});
  write("ddrive/r.htm", "root ");
  write("ddrive/site/c.htm", "charlie ");
  indexer_output output = run({"D:\\", "bbs.example"});
  EXPECT_EQ(output.exit_status, 0);
  EXPECT_EQ(output.log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> all = pages("data/NEW/DEEP");
  ASSERT_EQ(all.size(), 2u);
  const stored_page* at_root = page_named(all, "D:\\R.HTM");
  const stored_page* below = page_named(all, "D:\\SITE\\C.HTM");
  ASSERT_TRUE(at_root != nullptr && below != nullptr);
  EXPECT_EQ(at_root->site_url, "bbs.example");
  EXPECT_EQ(below->dos_directory, "D:\\SITE");
  EXPECT_EQ(below->site_url, "bbs.example/site");
}

// A write that fails (the file may not grow, as on a full disk) stops the
// run with a fatal status and a log line; the index stays whole, and once
// there is room the next run completes as a clean build would.
TEST_F(IndexerTrees, FullDiskStopsWithALogLineAndTheNextRunCompletes) {
  for (int page = 0; page < 200; ++page) {
    std::string text;
    for (int word = 0; word < 40; ++word) text += "w" + std::to_string(page) + "x" + std::to_string(word) + " ";
    write("web/p" + std::to_string(page) + ".htm", text);
  }
  file_size_limit = 96 * 1024;
  indexer_output full = run();
  EXPECT_EQ(full.exit_status, 90);
  ASSERT_EQ(full.log.size(), 2u);
  EXPECT_EQ(full.log[0], "Start");
  EXPECT_EQ(full.log[1].rfind("Stopped: ", 0), 0u) << full.log[1];
  EXPECT_TRUE(full.summary.empty());

  file_size_limit = 0;
  indexer_output after = run();
  EXPECT_EQ(after.exit_status, 0);
  EXPECT_EQ(after.log, (log_lines{"Start", "All Done", "End"}));
  std::map<std::string, std::string> recovered = contents();
  EXPECT_EQ(recovered.size(), 200u);
  for (const char* name : {"QS_WWWK.DAT", "QS_WWWP.DAT", "QS_WWWD.DAT"}) fs::remove(root / "data" / name);
  run();
  EXPECT_EQ(recovered, contents());
}

}  // namespace
