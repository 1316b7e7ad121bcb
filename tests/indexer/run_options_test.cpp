// Whole runs: the sweep's filters, the option texts as the filters read
// them, the option file's place, pages split over chunks, long paths, an
// unreadable page and a run that passes midnight.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "indexer_fixture.h"

namespace fs = std::filesystem;

namespace {

using word_set = std::set<std::string>;
using log_lines = std::vector<std::string>;

std::string upper_name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

class IndexerOptions : public IndexerFixture {
 protected:
  std::map<std::string, std::uint32_t> numbers(const std::string& directory = "data") {
    std::map<std::string, std::uint32_t> result;
    for (const stored_page& page : pages(directory)) result[page.dos_directory + page.file_name] = page.number;
    return result;
  }
};

TEST_F(IndexerOptions, SweepRemovesPagesThatOptionsNineAndTenNowExclude) {
  write("web/a.htm", "alpha ");
  write("web/skip.htm", "skipped ");
  write("web/private/p.htm", "private ");
  write("web/private/old/o.htm", "older ");
  run();
  ASSERT_EQ(pages().size(), 4u);
  // The files are unchanged, so only the sweep can take them out.
  write_options({{9, " SKIP.HTM"}, {10, "C:\\WEB\\PRIVATE"}});
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(stored(), (path_list{"C:\\WEB\\A.HTM", "C:\\WEB\\PRIVATE\\OLD\\O.HTM"}));
  EXPECT_EQ(keywords().size(), 2u);
}

TEST_F(IndexerOptions, FlagInTheServerPathEmptiesAnIndexThatHasPages) {
  write("web/a.htm", "alpha ");
  write("web/club/b.htm", "bravo ");
  write("web/club/old/c.htm", "charlie ");
  run();
  ASSERT_EQ(pages().size(), 3u);
  write("web/NOSEARCH.FLG", "");
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(keywords().empty());
}

// Tree read as O:, stored as D:. Option 10 names directories as the walk
// sees them, with the local letter; the sweep agrees, so an excluded page
// goes once and an allowed one is never taken out and put back.
TEST_F(IndexerOptions, ExcludedDirectoryWithAnotherServerDrive) {
  const std::vector<std::string> arguments = {"O:\\WEB", "bbs.example", "D:"};
  write("web/a.htm", "alpha ");
  write("web/private/p.htm", "private ");
  run(arguments);
  ASSERT_EQ(stored("run"), (path_list{"D:\\WEB\\A.HTM", "D:\\WEB\\PRIVATE\\P.HTM"}));
  std::map<std::string, std::uint32_t> first = numbers("run");

  // The server letter excludes nothing, in the sweep as in the walk.
  write_options({{10, "D:\\WEB\\PRIVATE"}});
  run(arguments);
  EXPECT_EQ(numbers("run"), first);

  write_options({{10, "O:\\WEB\\PRIVATE"}});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run(arguments).log, (log_lines{"Start", "All Done", "End"}));
    EXPECT_EQ(numbers("run"), (std::map<std::string, std::uint32_t>{{"D:\\WEB\\A.HTM", first["D:\\WEB\\A.HTM"]}}))
        << "round " << round;
  }
}

TEST_F(IndexerOptions, TextOptionsAreCleanedAndUpperCased) {
  // Lower case entries; line breaks as separators; colour codes removed.
  write_options({{8, " the and"}, {9, " skip.htm\nskip2.htm\r\nskip3.htm \x1b[1;31mskip4.htm"}});
  for (const char* name : {"a", "skip", "skip2", "skip3", "skip4"})
    write(std::string("web/") + name + ".htm", "the and kept ");
  run();
  EXPECT_EQ(stored(), (path_list{"C:\\WEB\\A.HTM"}));
  EXPECT_EQ(words_of("C:\\WEB\\A.HTM"), (word_set{"kept"}));
}

TEST_F(IndexerOptions, HostDirectoryOptionFileWinsOverTheLocalOne) {
  write_options({{7, "htm"}});
  fs::create_directories(root / "wgserv");
  fs::rename(root / "run" / "QS_WWW.MCV", root / "wgserv" / "QS_WWW.MCV");
  write_options({{7, "html"}});
  ASSERT_TRUE(fs::exists(root / "run" / "QS_WWW.MCV"));
  write("web/a.htm", "alpha ");
  write("web/b.html", "bravo ");
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(stored(), (path_list{"C:\\WEB\\A.HTM"}));
}

// A page of two chunks: the first exactly one full chunk (16,383 bytes).
std::string two_chunks(const std::string& first_start, const std::string& first_end, const std::string& second) {
  std::string first = first_start + std::string(16383 - first_start.size() - first_end.size(), ' ') + first_end;
  return first + second;
}

TEST_F(IndexerOptions, PagesSplitOverChunks) {
  struct test_case {
    std::string name, text;
    word_set words;
    std::string title;    // "": the default title
    std::string excerpt;  // the stored excerpt begins with this
  } cases[] = {
      // A first chunk that is all tag: the excerpt goes on in the second,
      // which also holds the title.
      {"later",
       "<" + std::string(16381, 'x') + ">" + "<title>Later Title</title>rest of text ",
       {"Later", "Title", "rest", "of", "text"},
       "Later Title",
       "> Later Title rest of text "},
      // A tag open where the first chunk ends: the second starts outside it.
      {"open",
       two_chunks("alpha ", "<b cl", "ass>bravo charlie "),
       {"alpha", "ass", "bravo", "charlie"},
       "",
       "alpha  "},
  };
  for (const test_case& c : cases) write("web/" + c.name + ".htm", c.text);
  run();
  std::vector<stored_page> all = pages();
  for (const test_case& c : cases) {
    std::string path = "C:\\WEB\\" + upper_name(c.name) + ".HTM";
    const stored_page* page = page_named(all, path);
    ASSERT_NE(page, nullptr) << path;
    EXPECT_EQ(words_of(path), c.words) << c.name;
    EXPECT_EQ(page->title, c.title.empty() ? "bbs.example/" + c.name + ".htm" : c.title) << c.name;
    EXPECT_TRUE(page->excerpt.starts_with(c.excerpt)) << c.name << ": " << page->excerpt.substr(0, 40);
  }
  // The excerpt of the all-tag chunk and the next is exactly their text.
  std::string later = "> Later Title rest of text ";
  EXPECT_EQ(page_named(all, "C:\\WEB\\LATER.HTM")->excerpt, later + std::string(320 - later.size(), '\0'));
}

TEST_F(IndexerOptions, PathLongerThanAFieldKeepsItsPageNumber) {
  // Each stored field fits its 119 characters; the whole path does not.
  std::string first_level = "a" + std::string(60, 'x');
  std::string below = std::string(50, 'y');
  write("web/" + first_level + "/" + below + "/z.htm", "zulu ");
  write("web/b.htm", "bravo ");
  run();
  std::vector<stored_page> before = pages();
  ASSERT_EQ(before.size(), 2u);
  const stored_page* deep =
      page_named(before, "C:\\WEB\\A" + std::string(60, 'X') + "\\" + std::string(50, 'Y') + "\\Z.HTM");
  ASSERT_NE(deep, nullptr);
  ASSERT_GT(deep->dos_directory.size() + deep->file_name.size(), 119u);
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> after = pages();
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].number, before[i].number);
  EXPECT_EQ(keywords().size(), 2u);
}

TEST_F(IndexerOptions, UnreadablePageIsLeftOutAndTheRunGoesOn) {
  write("web/a.htm", "alpha ");
  write("web/b.htm", "bravo ");
  // Everyone may use the tree, except for reading a.htm.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  fs::permissions(root, fs::perms::all);
  fs::permissions(root / "web" / "a.htm", fs::perms::none);
  as_nobody = true;
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(stored(), (path_list{"C:\\WEB\\B.HTM"}));
  EXPECT_EQ(keywords().size(), 1u);
}

TEST_F(IndexerOptions, RunThatPassesMidnightKeepsGoing) {
  for (int page = 0; page < 60; ++page) {
    std::string text;
    for (int word = 0; word < 300; ++word) text += " w" + std::to_string((page * 7 + word * 13) % 4000);
    write("web/p" + std::to_string(page) + ".htm", text + " ");
  }
  write_options({{6, "5"}});
  EXPECT_EQ(run({"C:\\WEB", "bbs.example"}, "", "2026-12-31 23:59:59").log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(pages().size(), 60u);
}

}  // namespace
