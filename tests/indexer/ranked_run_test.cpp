// Whole runs with the ranked search's full-text file (option 122): kept
// beside the index only when asked for, and holding exactly the pages of
// the page file.
#include <filesystem>

#include "index/fulltext.h"
#include "tests/indexer/indexer_fixture.h"

namespace {

namespace fs = std::filesystem;

class RankedRun : public IndexerFixture {
 protected:
  fs::path fulltext_path() const { return root / "data" / "QS_WWWF.DAT"; }
  // A path without a page record gives ~0u, so the caller's comparison of sets fails instead of a
  // null pointer being followed. The page file is read again on each call, because a run may give
  // a changed page another number.
  std::uint32_t number_of(const std::string& path) {
    std::vector<stored_page> all = pages();
    const stored_page* page = page_named(all, path);
    return page ? page->number : ~0u;
  }
};

TEST_F(RankedRun, OnlyYesKeepsTheFileAndTheIndexStaysAsItIs) {
  write("web/a.htm", "<title>First</title> common alpha ");
  write("web/docs/b.htm", "<h1>Guide</h1> common beta ");
  write("web/c.htm", "common gamma <!-- NOSEARCH> ");
  struct run_step {
    const char* ranked;  // nullptr: an option file without option 122
    bool kept;
  };
  // The order matters: NO after YES must take the existing file away, and the last YES must build
  // it again while the pages themselves are unchanged.
  const std::vector<run_step> steps = {{nullptr, false}, {"NO", false}, {"YES", true}, {"NO", false}, {"YES", true}};
  std::map<std::string, std::string> keyword_index;
  for (const run_step& step : steps) {
    SCOPED_TRACE(step.ranked ? step.ranked : "absent");
    std::map<int, std::string> options;
    if (step.ranked) options[122] = step.ranked;
    write_options(options);
    run();
    // The first step, without option 122, supplies the reference that the later steps are compared
    // with.
    if (keyword_index.empty()) keyword_index = contents();
    EXPECT_EQ(contents(), keyword_index);
    EXPECT_EQ(fs::exists(fulltext_path()), step.kept);
    if (!step.kept) continue;
    // The pages were indexed before: their entries come from their files.
    EXPECT_EQ(fulltext_pages("common"), page_numbers());
    EXPECT_EQ(fulltext_pages("alpha"), std::set<std::uint32_t>{number_of("C:\\WEB\\A.HTM")});
    EXPECT_EQ(fulltext_pages("docs"), std::set<std::uint32_t>{number_of("C:\\WEB\\DOCS\\B.HTM")});
    EXPECT_TRUE(fulltext_pages("gamma").empty());
  }
  // Two of the three pages count, since the marker in c.htm keeps it out of the index.
  EXPECT_EQ(keyword_index.size(), 2u);
}

TEST_F(RankedRun, RemovedAndChangedPagesLeaveTheFileWithThePage) {
  write_options({{122, "YES"}});
  write("web/a.htm", "<title>Alpha</title> common alpha ");
  write("web/b.htm", "common beta ");
  write("web/sub/c.htm", "common gamma über ");
  run();
  EXPECT_EQ(fulltext_pages("common"), page_numbers());
  // The search is spelt without the umlaut and must still find the page's word.
  EXPECT_EQ(fulltext_pages("uber"), std::set<std::uint32_t>{number_of("C:\\WEB\\SUB\\C.HTM")});

  write("web/a.htm", "common delta ");
  stamp("web/a.htm", 60);
  remove("web/b.htm");
  run();
  EXPECT_EQ(page_numbers().size(), 2u);
  EXPECT_EQ(fulltext_pages("common"), page_numbers());
  EXPECT_TRUE(fulltext_pages("alpha").empty());
  EXPECT_TRUE(fulltext_pages("beta").empty());
  EXPECT_EQ(fulltext_pages("delta"), std::set<std::uint32_t>{number_of("C:\\WEB\\A.HTM")});
}

TEST_F(RankedRun, OrphanAndMissingEntriesAreMendedByTheNextRun) {
  write_options({{122, "YES"}});
  write("web/a.htm", "common alpha ");
  write("web/b.htm", "common beta ");
  run();
  std::uint32_t a = number_of("C:\\WEB\\A.HTM");
  keyed_file* file = open_fulltext_file(fulltext_path().c_str());
  // In a fresh index of two pages a is 0, so a + 7 is a number that no page record holds.
  fulltext_add_page(file, {a + 7, 1, "Ghost", "", "", "common ghost"});  // its page record was lost
  fulltext_remove_page(file, a);                                         // lost before its page record was
  close_keyed_file(file);
  run();
  EXPECT_TRUE(fulltext_pages("ghost").empty());
  // The web files did not change in between, so the page keeps its number and gets its entry back
  // under it.
  EXPECT_EQ(fulltext_pages("alpha"), std::set<std::uint32_t>{a});
  EXPECT_EQ(fulltext_pages("common"), page_numbers());
}

}  // namespace
