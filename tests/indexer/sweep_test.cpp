// The sweep over trees whose directories hold pages of their own and
// subdirectories with pages: location order puts a subdirectory's pages in
// the middle of its parent's, and each page must still be judged by its own
// directory.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "indexer_fixture.h"

namespace {

namespace fs = std::filesystem;

class IndexerSweep : public IndexerFixture {};

TEST_F(IndexerSweep, EachPageIsJudgedByItsOwnDirectory) {
  struct test_case {
    const char* name;
    std::function<void(const fs::path& a)> change;  // on directory web/a
    std::vector<std::string> kept;
  };
  const std::vector<test_case> cases = {
      {"nothing changed",
       [](const fs::path&) {},
       {"C:\\WEB\\A\\M.HTM", "C:\\WEB\\A\\SUB\\X.HTM", "C:\\WEB\\A\\SUB\\Y.HTM", "C:\\WEB\\A\\Z.HTM",
        "C:\\WEB\\B\\W.HTM"}},
      // Z comes after SUB's pages: the parent's files must not be taken
      // from SUB, nor SUB's from the parent.
      {"parent pages after the subdirectory's",
       [](const fs::path& a) {
         fs::remove(a / "z.htm");
         fs::remove(a / "Sub/x.htm");
       },
       {"C:\\WEB\\A\\M.HTM", "C:\\WEB\\A\\SUB\\Y.HTM", "C:\\WEB\\B\\W.HTM"}},
      {"flag in the subdirectory only",
       [](const fs::path& a) { std::ofstream(a / "Sub/NOSEARCH.FLG").put('\n'); },
       {"C:\\WEB\\A\\M.HTM", "C:\\WEB\\A\\Z.HTM", "C:\\WEB\\B\\W.HTM"}},
      {"a page's file replaced by a directory",
       [](const fs::path& a) {
         fs::remove(a / "z.htm");
         fs::create_directory(a / "z.htm");
       },
       {"C:\\WEB\\A\\M.HTM", "C:\\WEB\\A\\SUB\\X.HTM", "C:\\WEB\\A\\SUB\\Y.HTM", "C:\\WEB\\B\\W.HTM"}},
      {"a whole directory gone",
       [](const fs::path& a) { fs::remove_all(a / "Sub"); },
       {"C:\\WEB\\A\\M.HTM", "C:\\WEB\\A\\Z.HTM", "C:\\WEB\\B\\W.HTM"}},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "web");
    for (const fs::directory_entry& file : fs::directory_iterator(root / "data")) fs::remove(file.path());
    // Mixed case on disk: the stored names are upper case.
    for (const char* name : {"web/a/m.htm", "web/a/Sub/x.htm", "web/a/Sub/Y.HTM", "web/a/z.htm", "web/B/w.htm"}) {
      write(name, "word ");
      stamp(name, 0);
    }
    run();
    std::vector<stored_page> before = pages();
    ASSERT_EQ(before.size(), 5u);
    c.change(root / "web/a");
    run();
    // The walk brings back a page the sweep removed wrongly, under a new
    // number: a kept page keeps its number.
    std::vector<stored_page> after = pages();
    std::vector<std::string> kept;
    for (const stored_page& page : after) {
      const stored_page* earlier = page_named(before, page.dos_directory + page.file_name);
      if (earlier != nullptr && earlier->number == page.number) kept.push_back(page.dos_directory + page.file_name);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(after.size(), c.kept.size());
  }
}

}  // namespace
