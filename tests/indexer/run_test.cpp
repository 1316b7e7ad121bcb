// Whole indexer runs over small trees, checked through the stored records.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "index/keyed_file.h"
#include "index/records.h"
#include "indexer_fixture.h"

namespace {

using word_set = std::set<std::string>;
using log_lines = std::vector<std::string>;

class IndexerRun : public IndexerFixture {};

TEST_F(IndexerRun, ParserCasesAsStoredKeywords) {
  // The trailing spaces in the texts matter: a word is stored once a separator follows it, which
  // is why "last word" yields just "last".
  struct test_case {
    std::string text;
    word_set words;
  } cases[] = {
      {"caf&eacute; au lait ", {"cafe", "au", "lait"}},
      {"A &amp; B ", {}},
      {"<b>Hello</b>World ", {"Hello", "World"}},
      {"Word word WORD wOrd ", {"Word"}},                             // first spelling kept
      {"Internationalisation internationally ", {"Internatio"}},      // cut to 10, one record
      {"\x80\xe9t\xe9\xff\x7f\xfe ", {"\x80\xe9t\xe9", "\x7f\xfe"}},  // 0x7F-0xFE words, 0xFF separates
      {"ab a abc ", {"ab", "abc"}},                                   // minimum length 2
      {"kept \x1a after the end ", {"kept"}},                         // Ctrl-Z ends the file
      {"line\r\nbreaks ", {"line", "breaks"}},
      {"last word", {"last"}},  // a word at the end is dropped
  };
  // Ten cases become ten pages, p0.htm to p9.htm, so one run covers them and a failure still
  // points to its own text.
  for (std::size_t i = 0; i < std::size(cases); ++i) write("web/p" + std::to_string(i) + ".htm", cases[i].text);
  run();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(words_of("C:\\WEB\\P" + std::to_string(i) + ".HTM"), cases[i].words) << cases[i].text;
}

TEST_F(IndexerRun, ExcludedWordsAndMinimumLength) {
  // Length and exclusion work separately here: th, an and ox are shorter than 3, while the, The
  // and and match the list in any case. The list is matched against whole words, so thee and andes
  // stay although they begin with an excluded word.
  write_options({{5, "3"}, {8, " THE AND"}});
  write("web/a.htm", "the The th thee an and andes ox oxen ");
  run();
  EXPECT_EQ(words_of("C:\\WEB\\A.HTM"), (word_set{"thee", "andes", "oxen"}));
  // The first entry, not led by a space, excludes nothing.
  write_options({{8, "THE AND"}});
  // This option file no longer sets option 5, so the minimum length is 2 again and "so" is kept.
  write("web/a.htm", "the and so ");
  // A page whose size and stamp both match its record is left as stored, so the page has to look
  // changed for the new list to be applied to it.
  stamp("web/a.htm", 10);
  run();
  EXPECT_EQ(words_of("C:\\WEB\\A.HTM"), (word_set{"the", "so"}));
}

TEST_F(IndexerRun, TitleAndExcerptAsStored) {
  write("web/titled.htm", "<html><title>Club News</title><b>Big</b> day");
  write("web/short.htm", "<TITLE>Hi</TITLE>text ");
  write("web/sub/deep/x.htm", "no title here");
  run();
  std::vector<stored_page> all = pages();
  ASSERT_EQ(all.size(), 3u);
  const stored_page* titled = page_named(all, "C:\\WEB\\TITLED.HTM");
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(titled->title, "Club News");
  // Traced through this page: <html>, <b> and </b> each leave their closing >, and the two title
  // tags leave a space each. That gives 21 characters, and 299 zeros fill the field up to its 320.
  EXPECT_EQ(titled->excerpt, std::string("> Club News >Big> day") + std::string(299, '\0'));
  // The two-letter title "Hi" is not taken, so the page gets the default one, made of the domain
  // and the path below the server path.
  EXPECT_EQ(page_named(all, "C:\\WEB\\SHORT.HTM")->title, "bbs.example/short.htm");
  const stored_page* deep = page_named(all, "C:\\WEB\\SUB\\DEEP\\X.HTM");
  ASSERT_NE(deep, nullptr);
  // The first directory below the server path belongs to the site, and what lies deeper goes into
  // the file name. The stored directory and file name joined together give the full DOS path
  // again, which is what page_named is asked for.
  EXPECT_EQ(deep->site_url, "bbs.example/sub");
  EXPECT_EQ(deep->file_name, "\\DEEP\\X.HTM");
  EXPECT_EQ(deep->title, "bbs.example/sub/deep/x.htm");
  // A full excerpt has no terminating zero.
  write("web/long.htm", std::string(500, 'w'));
  run();
  // The 500 letters have no separator after them, so they give no keyword, but the excerpt does
  // not depend on words and is filled to its last character.
  EXPECT_EQ(page_named(pages(), "C:\\WEB\\LONG.HTM")->excerpt, std::string(320, 'w'));
}

TEST_F(IndexerRun, ChunkBoundaryAndFullChunks) {
  // First chunk: 16,383 characters, parsed without normalisation; the word
  // across the boundary is cut in two, its first part dropped.
  std::string page = "alpha&nbsp;beta ";
  // The start of the page is 16 characters long, so 16383 - 16 - 5 = 16362 spaces follow it. The
  // next word then begins at offset 16378, and its first five letters are the last five characters
  // of the first chunk.
  page += std::string(16383 - page.size() - 5, ' ');
  page += "splitword tail ";
  ASSERT_EQ(page.substr(16378, 5), "split");
  write("web/big.htm", page);
  run();
  // "nbsp" appears as a word because the entity is not decoded in a full chunk; in a page shorter
  // than a chunk, as in the parser cases, caf&eacute; becomes cafe. "word" is what the second
  // chunk sees of "splitword".
  EXPECT_EQ(words_of("C:\\WEB\\BIG.HTM"), (word_set{"alpha", "nbsp", "beta", "word", "tail"}));
}

TEST_F(IndexerRun, FiltersAndNoSearchFlagInTheWalk) {
  // Options 7 and 9 are matched without regard to case on disk, so b.HTML passes and skip.htm is
  // left out. The space before SKIP.HTM is needed, as a first entry without one excludes nothing.
  write_options({{7, "htm HTML C"}, {9, " SKIP.HTM"}, {10, "C:\\WEB\\PRIVATE"}});
  write("web/a.htm", "alpha ");
  write("web/b.HTML", "bravo ");
  write("web/c.c", "charlie ");
  write("web/d.txt", "delta ");
  write("web/skip.htm", "skipped ");
  write("web/skip.html", "longer ");  // not a name the entry begins with
  write("web/private/p.htm", "private ");
  write("web/private/old/o.htm", "older ");
  write("web/hidden/h.htm", "hidden ");
  write("web/hidden/NOSEARCH.FLG", "");
  write("web/hidden/below/h2.htm", "hidden ");
  run();
  std::vector<std::string> stored;
  for (const stored_page& page : pages()) stored.push_back(page.dos_directory + page.file_name);
  // Page records come in an order of their own, so the paths are sorted before they are compared
  // with a sorted list.
  std::sort(stored.begin(), stored.end());
  // The two ways to hide a directory reach differently far. Option 10 covers the named directory
  // alone, so PRIVATE\OLD is still walked, while the flag in HIDDEN also shuts off BELOW. The
  // one-letter entry C in option 7 does not bring in c.c.
  EXPECT_EQ(stored, (std::vector<std::string>{"C:\\WEB\\A.HTM", "C:\\WEB\\B.HTML", "C:\\WEB\\PRIVATE\\OLD\\O.HTM",
                                              "C:\\WEB\\SKIP.HTML"}));
}

TEST_F(IndexerRun, NoSearchFlagInTheServerPathWalksNothing) {
  write("web/a.htm", "alpha ");
  // The flag covers the directory it lies in, so the page beside it stays out too, not just the
  // subdirectories.
  write("web/NOSEARCH.FLG", "");
  run();
  EXPECT_TRUE(pages().empty());
}

TEST_F(IndexerRun, NumberingOfPagesAndSites) {
  write("web/a.htm", "alpha ");
  write("web/club/b.htm", "bravo ");
  write("web/club/old/c.htm", "charlie ");
  write("web/news/d.htm", "delta ");
  run();
  std::vector<stored_page> all = pages();
  ASSERT_EQ(all.size(), 4u);
  // Walk order: entries sorted by name, directories entered where they stand.
  EXPECT_EQ(page_named(all, "C:\\WEB\\A.HTM")->number, 0u);
  EXPECT_EQ(page_named(all, "C:\\WEB\\CLUB\\B.HTM")->number, 1u);
  // OLD lies below CLUB, so its page belongs to the site of CLUB and no new site is made. Page
  // numbers start at 0, site numbers at 1.
  EXPECT_EQ(page_named(all, "C:\\WEB\\CLUB\\OLD\\C.HTM")->number, 2u);
  EXPECT_EQ(page_named(all, "C:\\WEB\\NEWS\\D.HTM")->number, 3u);
  EXPECT_EQ(sites(), (std::map<std::string, std::uint32_t>{
                         {"bbs.example", 1}, {"bbs.example/club", 2}, {"bbs.example/news", 3}}));
  // Pages 1 and 2 both lie under CLUB and share site 2; page 0 belongs to the domain itself and
  // page 3 to NEWS.
  for (const stored_keyword& keyword : keywords())
    EXPECT_EQ(keyword.site_number, keyword.page_number == 0 ? 1u : keyword.page_number == 3 ? 3u : 2u);
}

TEST_F(IndexerRun, ChangedUnchangedAndDeletedPages) {
  write("web/a.htm", "alpha ");
  write("web/b.htm", "bravo ");
  write("web/c.htm", "charlie ");
  // Fixed stamps make the later comparisons depend on the offsets set here and not on when the
  // files happened to be written.
  for (const char* name : {"web/a.htm", "web/b.htm", "web/c.htm"}) stamp(name, 0);
  run();
  std::vector<stored_page> before = pages();
  std::vector<stored_keyword> keywords_before = keywords();
  ASSERT_EQ(before.size(), 3u);

  // Nothing changed: nothing is rewritten.
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> same = pages();
  ASSERT_EQ(same.size(), 3u);
  // An equal number shows that the page was not taken out and stored again, since a page stored
  // again is numbered from the highest one remaining.
  for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].number, before[i].number);
  EXPECT_EQ(keywords().size(), keywords_before.size());

  // Only the time stamp of A changes; B's content changes with the same size
  // and stamp (not noticed); C disappears.
  stamp("web/a.htm", 60);
  // "brave " is as long as "bravo ", and the stamp goes back to 0, so neither of the two values
  // that are compared differs.
  write("web/b.htm", "brave ");
  stamp("web/b.htm", 0);
  remove("web/c.htm");
  run();
  std::vector<stored_page> after = pages();
  ASSERT_EQ(after.size(), 2u);
  // A was 0, B 1 and C 2. With A and C gone, B's 1 is the highest, so A comes back with the number
  // C had. A keyword of C left behind would now count as a word of A, which the next check and the
  // keyword count would show.
  EXPECT_EQ(page_named(after, "C:\\WEB\\A.HTM")->number, 2u);  // highest remaining (1) plus 1
  EXPECT_EQ(words_of("C:\\WEB\\A.HTM"), (word_set{"alpha"}));
  // The old word is still there, which shows that the page was not read again.
  EXPECT_EQ(words_of("C:\\WEB\\B.HTM"), (word_set{"bravo"}));
  EXPECT_EQ(page_named(after, "C:\\WEB\\C.HTM"), nullptr);
  EXPECT_EQ(keywords().size(), 2u);
}

TEST_F(IndexerRun, SweepRemovesExcludedPagesAndFlaggedSubtrees) {
  write("web/a.htm", "alpha ");
  write("web/a/x.htm", "xray ");
  write("web/a/sub/y.htm", "yankee ");
  write("web/ab/z.htm", "zulu ");
  write("web/b/w.htm", "whiskey ");
  write("web/b/t.html", "tango ");
  write_options({{7, "htm html"}});
  run();
  ASSERT_EQ(pages().size(), 6u);

  // A flag in A removes A, its subdirectories and the sibling AB, which the
  // walk then brings back as a new page; an extension no longer listed goes.
  write("web/a/NOSEARCH.FLG", "");
  // With html no longer listed, t.html goes while w.htm in the same directory stays.
  write_options({{7, "htm"}});
  run();
  std::vector<std::string> stored;
  for (const stored_page& page : pages()) stored.push_back(page.dos_directory + page.file_name);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"C:\\WEB\\A.HTM", "C:\\WEB\\AB\\Z.HTM", "C:\\WEB\\B\\W.HTM"}));
  // The first run numbered six pages from 0, and w.htm, last in the walk, got 5. It survives the
  // sweep, so the page of AB comes back as 5 + 1 = 6.
  EXPECT_EQ(page_named(pages(), "C:\\WEB\\AB\\Z.HTM")->number, 6u);
  EXPECT_EQ(words_of("C:\\WEB\\AB\\Z.HTM"), (word_set{"zulu"}));
  // Three pages remain with one word each: alpha, zulu and whiskey. A higher count would mean that
  // keywords of a removed page were left behind.
  std::size_t expected_keywords = 3;
  EXPECT_EQ(keywords().size(), expected_keywords);
  // The four are the domain itself, A, AB and B; A stays although it has no pages any more.
  EXPECT_EQ(sites().size(), 4u);  // domain records are never removed
}

TEST_F(IndexerRun, FlagInADirectoryWithoutPagesKeepsWhatIsBelow) {
  write("web/a/sub/y.htm", "yankee ");
  run();
  // Unlike in the test before, A holds no page of its own, just a subdirectory. The page in SUB
  // was stored before the flag came and has to outlast the sweep, even though a walk would not go
  // past the flag.
  write("web/a/NOSEARCH.FLG", "");
  run();
  EXPECT_EQ(words_of("C:\\WEB\\A\\SUB\\Y.HTM"), (word_set{"yankee"}));
}

TEST_F(IndexerRun, MarkedPageLeavesOnlyItsSite) {
  // The marker is found in any mix of case, and it counts for the whole page: "News" stands before
  // it and is not stored either.
  write("web/news/n.htm", "News <!-- NoSearch> hidden words ");
  write("web/a.htm", "alpha ");
  run();
  std::vector<stored_page> all = pages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].file_name, "\\A.HTM");
  EXPECT_EQ(keywords().size(), 1u);
  EXPECT_EQ(sites().count("bbs.example/news"), 1u);
}

TEST_F(IndexerRun, UsageScreenAndItsLogLines) {
  struct test_case {
    std::vector<std::string> arguments;
    std::string why;  // the line after the usage screen
  } cases[] = {
      {{"C:\\WEB\\", "bbs.example"}, "ServerPath \"C:\\WEB\\\" ends with a separator"},
      {{"C:\\WEB"}, "Too few arguments"},
      {{"C:\\WEB", "bbs.example/"}, "Domain \"bbs.example/\" ends with a separator"},
      {{"WEB", "bbs.example"}, "ServerPath \"WEB\" is not a full path"},
      {{"C:", "bbs.example"}, "ServerPath \"C:\" is not a full path"},
      {{"C:\\WEB", "bbs.example", "O:", "extra"}, "Too many arguments"},
      {{"C:\\WEB", "bbs.example", "1:"}, "ServerDrive \"1:\" is not a drive letter"},
      {{"C:\\" + std::string(117, 'W'), "bbs.example"}, "ServerPath is longer than 119 characters"},
      {{"C:\\WEB", std::string(120, 'b')}, "Domain is longer than 119 characters"},
  };
  for (const test_case& c : cases) {
    indexer_output output = run(c.arguments);
    EXPECT_EQ(output.exit_status, 2) << c.why;
    // A refused command line still closes the log with "End", unlike a missing option file, which
    // also has an exit status of its own.
    EXPECT_EQ(output.log, (log_lines{"Start", "Wrong Command Line", "Max Time Spend", "End"}));
    EXPECT_NE(output.stdout_text.find("Crawlmar V1.00\n"), std::string::npos) << output.stdout_text;
    EXPECT_NE(output.stdout_text.find("Usage:          indexer <ServerPath> <Domain>\n"), std::string::npos);
    EXPECT_NE(output.stdout_text.find("Usage:          indexer <LocalPath> <Domain> <ServerDrive>\n"),
              std::string::npos);
    std::size_t example = output.stdout_text.rfind("O:\n");
    // "O:" is two characters, so example + 2 is the line break that ends the last example. Finding
    // the text exactly there proves that one blank line, and nothing else, stands between the
    // usage screen and the reason.
    EXPECT_EQ(output.stdout_text.find("\n\n" + c.why, example), example + 2) << output.stdout_text;
    // The colours of the usage screen must not reach captured output as escape sequences.
    EXPECT_EQ(output.stdout_text.find('\x1b'), std::string::npos);
  }
  // The arguments are refused before an index file is created.
  EXPECT_FALSE(std::filesystem::exists(root / "data" / "QS_WWWK.DAT"));
}

// Without a compiled option file the indexer compiles QS_WWW.MSG beside it
// (when newer), as the host does; with neither it says what to run.
TEST_F(IndexerRun, MissingOptionFile) {
  write("web/a.htm", "alpha ");
  // Just the compiled file is removed; the source stays beside it, so the run has something to
  // compile.
  std::filesystem::remove(root / "run" / "QS_WWW.MCV");
  indexer_output compiled = run();
  EXPECT_EQ(compiled.exit_status, 0);
  EXPECT_EQ(compiled.log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_TRUE(std::filesystem::exists(root / "run" / "QS_WWW.MCV"));
  EXPECT_EQ(pages().size(), 1u);

  // A newer source wins over the compiled file: option 7 now indexes .txt.
  const std::string source = "run/QS_WWW.MSG";
  std::string text;
  {
    // The inner block closes the stream before the same file is written again below.
    std::ifstream in(root / source, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t at = text.find("EXTS {htm html}");
  // replace() throws when given npos, so the test has to stop here if the text is not found. The
  // 15 below is the length of the text searched for.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "EXTS {txt}");
  write(source, text);
  // The two stamps are set 60 apart, so the source is clearly the newer file however quickly both
  // were written.
  stamp("run/QS_WWW.MCV", 0);
  stamp(source, 60);
  write("web/b.txt", "bravo ");
  EXPECT_EQ(run().exit_status, 0);
  // One page and not two: a.htm is swept out because its extension is no longer listed, in the
  // same run that adds b.txt.
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pages()[0].file_name, "\\B.TXT");

  std::filesystem::remove(root / "run" / "QS_WWW.MCV");
  std::filesystem::remove(root / source);
  indexer_output output = run();
  EXPECT_EQ(output.exit_status, 1);
  // The run ends before its usual closing lines, so "End" is missing from the log.
  EXPECT_EQ(output.log, (log_lines{"Start", "Can't find \\WGSERV\\QS_WWW.MCV or QS_WWW.MCV!"}));
  EXPECT_NE(output.stdout_text.find("\nCan't find \\WGSERV\\QS_WWW.MCV or QS_WWW.MCV!\n"), std::string::npos);
  EXPECT_NE(output.stdout_text.find("run msgcomp QS_WWW.MSG"), std::string::npos);
}

TEST_F(IndexerRun, OptionFileOfTheHostDirectoryComesFirst) {
  std::filesystem::create_directories(root / "wgserv");
  // The file is moved, not copied, so the current directory is left without a compiled option
  // file.
  std::filesystem::rename(root / "run" / "QS_WWW.MCV", root / "wgserv" / "QS_WWW.MCV");
  write("web/a.htm", "alpha ");
  EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(pages().size(), 1u);
}

TEST_F(IndexerRun, ThreeArgumentFormUsesTheCurrentDirectory) {
  write("web/club/a.htm", "alpha ");
  // The tree is read through O: but stored under D:, the drive letter the server uses for it. This
  // form also puts the index files into the current directory, which is why data stays without
  // them.
  indexer_output output = run({"O:\\WEB", "BBS.Example", "D:"});
  EXPECT_EQ(output.log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_FALSE(std::filesystem::exists(root / "data" / "QS_WWWK.DAT"));
  for (const char* name : {"QS_WWWK.DAT", "QS_WWWP.DAT", "QS_WWWD.DAT"})
    EXPECT_TRUE(std::filesystem::exists(root / "run" / name)) << name;
  std::vector<stored_page> all = pages("run");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].dos_directory, "D:\\WEB\\CLUB");
  // The domain was given as BBS.Example and is stored in lower case.
  EXPECT_EQ(all[0].site_url, "bbs.example/club");
  // A second run finds the page unchanged under its server drive letter.
  run({"O:\\WEB", "bbs.example", "D:"});
  EXPECT_EQ(pages("run")[0].number, 0u);
}

TEST_F(IndexerRun, EscOnTheKeyboardEndsTheRun) {
  for (int i = 0; i < 5; ++i) write("web/p" + std::to_string(i) + ".htm", "page ");
  // The third value is what waits on the keyboard when the run starts.
  indexer_output output = run({"C:\\WEB", "bbs.example"}, "\x1b");
  EXPECT_EQ(output.log, (log_lines{"Start", "ESC pressed", "End"}));
  // How many pages are done before the key is noticed is left open; the run just has to stop short
  // of the fifth.
  EXPECT_LT(pages().size(), 5u);
  // Any other key is swallowed.
  EXPECT_EQ(run({"C:\\WEB", "bbs.example"}, "xq ").log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(pages().size(), 5u);
}

TEST_F(IndexerRun, RunStartedBeforeMidnightKeepsItsLimit) {
  write("web/a.htm", "alpha ");
  // The clock starts two seconds before midnight. A time of day that starts again from zero must
  // not be taken for a limit already reached.
  indexer_output output = run({"C:\\WEB", "bbs.example"}, "", "2026-12-31 23:59:58");
  EXPECT_EQ(output.log, (log_lines{"Start", "All Done", "End"}));
  EXPECT_EQ(pages().size(), 1u);
}

TEST_F(IndexerRun, LogLinesCarryTheDosClock) {
  write("web/a.htm", "alpha ");
  run({"C:\\WEB", "bbs.example"}, "", "2026-03-05 07:08:09");
  std::ifstream log(root / "run" / "QS_WWWE.LOG");
  std::string first;
  std::getline(log, first);
  // DOS time stamps count in steps of two seconds, so the odd second 09 is logged as 08.
  EXPECT_EQ(first.substr(0, 20), "05-MAR-26, 07:08:08:");
}

TEST_F(IndexerRun, OverlongPathsAreSkippedAndTheRestIndexed) {
  // Steps of 11 characters take the path from 5 to 137, well past the 119 that a stored field can
  // hold. The walk gives up at the first directory that is too long, so this branch adds one log
  // line, however deep it goes.
  std::string deep = "web/a";
  while (deep.size() < 130) deep += "/dddddddddd";
  write(deep + "/x.htm", "deep ");
  // The directory is short here and the file name alone has 4 + 115 + 4 = 123 characters, so the
  // page is skipped and not the directory.
  write("web/a/long" + std::string(115, 'n') + ".htm", "long ");
  write("web/z.htm", "zulu ");
  indexer_output output = run();
  ASSERT_EQ(output.log.size(), 5u);
  EXPECT_EQ(output.log[0], "Start");
  EXPECT_TRUE(output.log[1].starts_with("Path too long, directory skipped: C:\\WEB\\A\\DDDD")) << output.log[1];
  EXPECT_TRUE(output.log[2].starts_with("Path too long to store, skipped: C:\\WEB\\A\\LONGNNN")) << output.log[2];
  EXPECT_EQ(output.log[3], "All Done");
  std::vector<stored_page> all = pages();
  // The page after the two skipped entries is indexed, so a path that is too long does not end the
  // walk.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].file_name, "\\Z.HTM");
}

}  // namespace

namespace {

class IndexerCrash : public IndexerFixture {
 protected:
  // A tree big enough that a run takes a while: many pages of many words.
  void write_tree() {
    for (int page = 0; page < 80; ++page) {
      std::string text = "<title>Page " + std::to_string(page) + "</title>";
      // 13 and 5000 have no common factor, so the 400 words of a page all differ. Pages overlap,
      // though: page 13 begins with w91, which page 0 reaches at word 7.
      for (int word = 0; word < 400; ++word) text += " w" + std::to_string((page * 7 + word * 13) % 5000);
      write("web/s" + std::to_string(page % 4) + "/p" + std::to_string(page) + ".htm", text + " ");
    }
  }
};

TEST_F(IndexerCrash, OrphanKeywordsOfALostPageAreRemoved) {
  write("web/a.htm", "alpha ");
  run();
  // Opening the file also makes it the current one, which insert_record() below writes to, as it
  // takes no file argument.
  keyed_file* file = open_keyed_file((root / "data" / "QS_WWWK.DAT").c_str(), keydat::size);
  KeyDat orphan{};
  // The one page of this index has number 0, so no page record has the number 7.
  put_u32(orphan.data(), keydat::page_number, 7);
  put_text(orphan.data(), keydat::keyword, keydat::keyword_width, "ghost");
  insert_record(orphan.data());
  close_keyed_file(file);
  run();
  // a.htm is unchanged, so the orphan has to be found by its missing page record and not by its
  // page being indexed again.
  ASSERT_EQ(keywords().size(), 1u);
  EXPECT_EQ(keywords()[0].keyword, "alpha");
}

// Keyword search alone, then ranked: the full-text file (every page's title holds
// "Page") must then hold exactly the pages of the page file.
TEST_F(IndexerCrash, RunKilledAnywhereIsCompletedByTheNextRun) {
  write_tree();
  for (bool ranked : {false, true}) {
    SCOPED_TRACE(ranked ? "ranked" : "keyword search only");
    std::map<int, std::string> mode;
    if (ranked) mode[122] = "YES";
    std::map<int, std::string> clean_options = mode;
    // Option 4 names the index directory. The reference is built there by an undisturbed run,
    // apart from the index in data that the killed runs work on.
    clean_options[4] = "C:\\CLEAN";
    write_options(clean_options);
    std::filesystem::remove_all(root / "clean");
    std::filesystem::create_directories(root / "clean");
    run();
    std::map<std::string, std::string> clean = contents("clean");
    ASSERT_EQ(clean.size(), 80u);
    write_options(mode);
    // The index files exist before the first kill: making a file is the
    // record manager's own step, not one of the indexer's pages.
    write("web/NOSEARCH.FLG", "");
    // With the flag at the top, this run creates the files but stores no page. In the ranked round
    // it also empties the index left by the round before, so both rounds start without pages.
    run();
    remove("web/NOSEARCH.FLG");
    // Kill runs at spread moments; each next run must finish the work.
    for (int milliseconds : {40, 200, 500, 900}) {
      run_killed_after(milliseconds);
      // The run after a kill must end in the ordinary way, without a special line in the log.
      EXPECT_EQ(run().log, (log_lines{"Start", "All Done", "End"}));
      EXPECT_EQ(contents(), clean) << "killed after " << milliseconds << " ms";
      if (ranked) {
        EXPECT_EQ(fulltext_pages("page"), page_numbers()) << "killed after " << milliseconds << " ms";
      }
      // Start the next round from a half-changed tree: touch a quarter.
      for (int page = 0; page < 80; page += 4) stamp("web/s0/p" + std::to_string(page) + ".htm", milliseconds);
      run();
      clean = contents();
    }
  }
}

}  // namespace

namespace {

// A real documentation tree, when the machine has it (bench/index installs it).
class IndexerRealTree : public IndexerFixture {};

TEST_F(IndexerRealTree, PostgresqlDocumentationIndexesAndAnUnchangedRunChangesNothing) {
  const std::filesystem::path tree = "/usr/share/doc/postgresql-doc-15/html";
  if (!std::filesystem::is_directory(tree))
    GTEST_SKIP() << "postgresql-doc-15 is not installed (bench/index installs it)";
  // W: stands for the parent of the tree, so the tree itself can be named W:\HTML, a full path
  // below a drive. The index files still go to C:, outside the documentation.
  setenv("DOS_DRIVES", ("C=" + root.string() + ";W=" + tree.parent_path().string()).c_str(), 1);
  write_options({{7, "html"}});
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
    if (entry.is_regular_file() && entry.path().extension() == ".html") ++files;

  EXPECT_EQ(run({"W:\\HTML", "docs.example"}).log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> first = pages();
  // The count taken straight from the disk shows that no page was skipped or stored twice.
  EXPECT_EQ(first.size(), files);
  std::map<std::string, std::string> indexed = contents();
  std::size_t keyword_count = keywords().size();
  // A lower bound is enough here; the exact number depends on the installed text and is compared
  // between the two runs instead.
  EXPECT_GT(keyword_count, 100000u);

  EXPECT_EQ(run({"W:\\HTML", "docs.example"}).log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> second = pages();
  ASSERT_EQ(second.size(), first.size());
  // Equal counts alone would not notice pages that were removed and stored again; their numbers
  // would.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].number, first[i].number);
  EXPECT_EQ(keywords().size(), keyword_count);
  EXPECT_EQ(contents(), indexed);
}

}  // namespace

namespace {

class IndexerSampleSite : public IndexerFixture {};

TEST_F(IndexerSampleSite, ShippedSiteGivesSeveralResultPagesForACommonWord) {
  // The site is read from the source tree through W:, while the index is written to the temporary
  // directory behind C:.
  setenv("DOS_DRIVES", ("C=" + root.string() + ";W=" + QS_SOURCE_DIR + "/dist").c_str(), 1);
  write_options({{5, "3"}, {9, " TEMPLATE.HTM"}});
  EXPECT_EQ(run({"W:\\SITE", "bbs.example"}).log, (log_lines{"Start", "All Done", "End"}));
  std::vector<stored_page> all = pages();
  EXPECT_GE(all.size(), 30u);
  for (const stored_page& page : all) {
    EXPECT_NE(page.file_name, "\\TEMPLATE.HTM");         // option 9
    EXPECT_NE(page.file_name, "\\DRAFTS.HTM");           // the marker
    EXPECT_NE(page.dos_directory, "W:\\SITE\\PRIVATE");  // NOSEARCH.FLG
  }
  EXPECT_NE(page_named(all, "W:\\SITE\\CLUB\\HISTORY\\1995.HTM"), nullptr);  // second level
  std::set<std::uint32_t> harbor_pages;
  // A page keeps the first spelling it uses, so pages that start with either form have to be
  // counted. The set holds page numbers, so a page counts once.
  for (const stored_keyword& keyword : keywords())
    if (keyword.keyword == "harbor" || keyword.keyword == "Harbor") harbor_pages.insert(keyword.page_number);
  EXPECT_GT(harbor_pages.size(), 20u);
  // Sites come from the first directory level, so HISTORY below CLUB does not add one.
  EXPECT_EQ(sites().size(), 4u);
}

}  // namespace
