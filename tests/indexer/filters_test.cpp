// The walk's filters, the path split and the time arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/filters.h"
#include "indexer/page_path.h"
#include "indexer/time_limit.h"

namespace {

TEST(Filters, IndexedExtensions) {
  std::vector<std::string> extensions = extension_entries("htm HTML C  shtml");
  struct test_case {
    const char* path;
    bool indexed;
  } cases[] = {
      {"C:\\WEB\\A.HTM", true},  {"C:\\WEB\\A.html", true}, {"C:\\WEB\\A.SHTML", true}, {"C:\\WEB\\A.C", false},
      {"C:\\WEB\\A.TXT", false}, {"C:\\WEB\\AHTM", false},  {"C:\\WEB\\A.XHTM", false}, {"C:\\WEB\\HTM", false},
  };
  for (const test_case& c : cases) EXPECT_EQ(has_indexed_extension(c.path, extensions), c.indexed) << c.path;
  EXPECT_FALSE(has_indexed_extension("C:\\WEB\\A.HTM", extension_entries("")));
}

// An entry counts only where a space stands before it. Without the leading space INDEX.HTM is
// therefore not excluded, while DEFAULT.HTM, which follows a space, still is.
TEST(Filters, ExcludedFileNames) {
  space_led_text led(" INDEX.HTM DEFAULT.HTM");
  space_led_text unled("INDEX.HTM DEFAULT.HTM");
  struct test_case {
    const char* path;
    // The expected results for the two lists above, in that order; true means the file may be
    // indexed.
    bool with_leading_space, without;
  } cases[] = {
      {"C:\\WEB\\INDEX.HTM", false, true}, {"C:\\WEB\\default.htm", false, false}, {"C:\\WEB\\INDEX.H", false, true},
      {"C:\\WEB\\OTHER.HTM", true, true},  {"C:/WEB/INDEX.HTM", false, true},      {"C:INDEX.HTM", false, true},
      {"C:\\WEB\\INDEX.HTML", true, true},
  };
  // The name is also a match when an entry merely begins with it: INDEX.H is excluded by
  // INDEX.HTM, but the longer INDEX.HTML is not. A backslash, a slash or the drive's colon ends
  // the directory part.
  for (const test_case& c : cases) {
    EXPECT_EQ(file_name_allowed(c.path, led), c.with_leading_space) << c.path;
    EXPECT_EQ(file_name_allowed(c.path, unled), c.without) << c.path;
  }
}

// The word is looked for with a space in front, so "th" is found at the start of " THE", while
// "HE" is not, as it is preceded by a T. "them" is longer than the entry and stays allowed.
TEST(Filters, ExcludedWordsMatchEveryWordAnEntryBeginsWith) {
  space_led_text words(" THE AND  OR");
  struct test_case {
    const char* word;
    bool allowed;
  } cases[] = {
      {"the", false}, {"The", false}, {"th", false}, {"t", false}, {"them", true},
      {"an", false},  {"or", false},  {"o", false},  {"HE", true}, {"x", true},
  };
  for (const test_case& c : cases) EXPECT_EQ(word_allowed(c.word, words), c.allowed) << c.word;
  EXPECT_TRUE(word_allowed("the", space_led_text("THE AND")));
  EXPECT_TRUE(word_allowed("the", space_led_text("")));
  // A text made of words and spaces only: every prefix after a space counts.
  space_led_text many(" ZEBRA ALPHA MIDDLE ALPINE");
  // ALP begins both ALPHA and ALPINE, and a full word such as MIDDLE counts as its own beginning.
  for (const char* word : {"ALP", "alpi", "ZEB", "MIDDLE", "alpha"}) EXPECT_FALSE(word_allowed(word, many)) << word;
  // ALPS shares three letters with two entries, but neither begins with all four.
  for (const char* word : {"ALPS", "MIDDLES", "BETA"}) EXPECT_TRUE(word_allowed(word, many)) << word;
}

// Only files directly in a listed directory are excluded; PRIVATE\OLD below it would need an entry
// of its own. Case is ignored, but the drive letter has to agree.
TEST(Filters, ExcludedDirectoriesAreExact) {
  std::vector<std::string> excluded = directory_entries("C:\\WEB\\PRIVATE C:\\WEB\\TMP");
  EXPECT_FALSE(directory_allowed("C:\\WEB\\PRIVATE\\A.HTM", excluded));
  EXPECT_FALSE(directory_allowed("c:\\web\\tmp\\A.HTM", excluded));
  EXPECT_TRUE(directory_allowed("C:\\WEB\\PRIVATE\\OLD\\A.HTM", excluded));
  EXPECT_TRUE(directory_allowed("O:\\WEB\\PRIVATE\\A.HTM", excluded));
  EXPECT_TRUE(directory_allowed("C:\\WEB\\A.HTM", excluded));
}

TEST(PagePath, SplitsAtTheFirstLevelDirectory) {
  struct test_case {
    const char* path;
    page_location location;
  } cases[] = {
      {"C:\\WEB\\INDEX.HTM", {"C:\\WEB", "\\INDEX.HTM", "bbs.example"}},
      {"C:\\WEB\\CLUB\\A.HTM", {"C:\\WEB\\CLUB", "\\A.HTM", "bbs.example/club"}},
      {"C:\\WEB\\CLUB\\OLD\\X\\B.HTM", {"C:\\WEB\\CLUB", "\\OLD\\X\\B.HTM", "bbs.example/club"}},
  };
  for (const test_case& c : cases) {
    // The 6 is the length of the root C:\WEB. The first directory below it joins the DOS directory
    // and, in lower case, the site URL; deeper ones stay in the file name. A page in the root
    // itself gets the bare host name.
    page_location location = split_page_path(c.path, 6, "bbs.example");
    EXPECT_EQ(location.dos_directory, c.location.dos_directory) << c.path;
    EXPECT_EQ(location.file_name, c.location.file_name) << c.path;
    EXPECT_EQ(location.site_url, c.location.site_url) << c.path;
    EXPECT_TRUE(fits(location));
  }
  // The file name alone comes to 125 characters here, with its backslash and extension, while the
  // directory and the site URL stay short.
  std::string deep = "C:\\WEB\\CLUB\\" + std::string(120, 'D') + ".HTM";
  EXPECT_FALSE(fits(split_page_path(deep, 6, "bbs.example")));
  // The directory has 6 + 1 + 110 = 117 characters and the site URL 11 + 1 + 110 = 122. Checking
  // that the first is below 120 leaves the URL as the reason for the failure.
  std::string long_site = "C:\\WEB\\" + std::string(110, 'S') + "\\A.HTM";
  page_location location = split_page_path(long_site, 6, "bbs.example");
  EXPECT_LT(location.dos_directory.size(), 120u);
  EXPECT_FALSE(fits(location));  // the site URL is too long
}

// Start and now are minutes of the day, 0 to 1439. From 1430 to 50 is 10 minutes up to midnight
// and 50 after it, so a limit of 60 leaves 0. The result goes below zero once the limit is passed.
TEST(TimeLimit, CountsElapsedMinutesAcrossMidnight) {
  struct test_case {
    int start, limit, now, left;
  } cases[] = {
      {600, 60, 600, 60},   {600, 60, 659, 1},    {600, 60, 660, 0}, {600, 60, 700, -40},
      {1430, 60, 1430, 60}, {1430, 60, 1439, 51}, {1430, 60, 0, 50}, {1430, 60, 49, 1},
      {1430, 60, 50, 0},    {1430, 60, 51, -1},   {0, 0, 0, 0},      {0, 0, 720, -720},
  };
  for (const test_case& c : cases) EXPECT_EQ(minutes_left(c.start, c.limit, c.now), c.left) << c.start << " " << c.now;
}

// Each new limit is counted from its own start, in the same minute too.
TEST(TimeLimit, ANewLimitReplacesTheMinutesLeft) {
  // The limits go down, up and down again, so a value left over from an earlier start would show
  // either way.
  for (int limit : {60, 5, 360, 5}) {
    start_time_limit(limit);
    int left = time_left();
    // One less is accepted because the clock's minute may change between the two calls.
    EXPECT_TRUE(left == limit || left == limit - 1) << limit << ": " << left;
  }
}

}  // namespace
