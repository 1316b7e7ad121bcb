// Directory search: order, "." and "..", hidden names, masks, wildcards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "host/dos_date.h"
#include "host/dos_find.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks directory searches and listings by DOS path against a real tree on the host. A search
// lives in a file_find block: find_file fills it with the first match, and each find_next moves it
// on until it returns false. This helper runs that loop and gathers the names, so a search that
// finds nothing gives an empty list. Most tests share one fixture tree, reached both as WEB below
// the working directory and as the root of drive O. The last test builds its own tree, and changes
// it between searches to show that names kept from an earlier reading do not go stale.
std::vector<std::string> names_found(const std::string& path, int mask) {
  std::vector<std::string> names;
  file_find block;
  for (bool found = find_file(block, path.c_str(), mask); found; found = find_next(block)) names.push_back(block.name);
  return names;
}

using name_list = std::vector<std::string>;

// The tree mixes entries a search must show with ones it must leave out: dot names, a link to
// nothing and a pipe. The host names are in mixed case, while the tests expect them in capitals.
class FindFile : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("web/b.htm");
    dir.write("web/A.htm");
    dir.write("web/Zeta");
    dir.write("web/-dash.htm");
    dir.write("web/Long_Name_Beyond.html");
    dir.write("web/.hidden");
    dir.write("web/.config/inner.htm");
    dir.mkdir("web/Sub");
    symlink("nowhere", (dir / "web/broken.htm").c_str());
    mkfifo((dir / "web/pipe.htm").c_str(), 0600);
    // Drive O starts at web itself, so the same entries can be searched both as a subdirectory and
    // as a drive root, which has no "." or "..".
    setenv("DOS_DRIVES", ("O=" + dir / "web").c_str(), 1);
  }
  temp_directory dir;
};

// Mask 16 adds directories to the files, while 32 finds the same as 0. "*.HTM" does not take
// LONG_NAME_BEYOND.HTML, yet "ZETA.*" takes a name without a dot. A path that ends in a separator
// has no pattern and finds nothing.
TEST_F(FindFile, MasksPatternsAndOrder) {
  struct test_case {
    const char* path;
    int mask;
    name_list names;
  };
  // Names come in byte order of their capitals, so "-" (0x2D) stands before "A" (0x41).
  const name_list all_files = {"-DASH.HTM", "A.HTM", "B.HTM", "LONG_NAME_BEYOND.HTML", "ZETA"};
  const test_case cases[] = {
      {"WEB\\*.*", 16, {".", "..", "-DASH.HTM", "A.HTM", "B.HTM", "LONG_NAME_BEYOND.HTML", "SUB", "ZETA"}},
      {"WEB\\*.*", 0, all_files},
      {"WEB/*.*", 32, all_files},
      {"web\\*", 0, all_files},
      {"WEB\\*.HTM", 16, {"-DASH.HTM", "A.HTM", "B.HTM"}},
      {"WEB\\?.htm", 0, {"A.HTM", "B.HTM"}},
      {"WEB\\*.HTML", 0, {"LONG_NAME_BEYOND.HTML"}},
      {"WEB\\a.HTM", 0, {"A.HTM"}},
      {"WEB\\ZETA.*", 0, {"ZETA"}},
      {"WEB\\SUB", 16, {"SUB"}},
      {"WEB\\SUB", 0, {}},
      {"WEB\\.HIDDEN", 0, {}},
      {"WEB\\BROKEN.HTM", 0, {}},
      {"WEB\\PIPE.HTM", 0, {}},
      {"WEB\\SUB\\*.*", 16, {".", ".."}},
      {"WEB\\SUB\\*.*", 0, {}},
      {"WEB\\", 16, {}},
      {"O:\\*.*", 16, {"-DASH.HTM", "A.HTM", "B.HTM", "LONG_NAME_BEYOND.HTML", "SUB", "ZETA"}},
      {"O:\\SUB\\*.*", 16, {".", ".."}},
      {"X:\\*.*", 16, {}},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " mask " << c.mask);
    EXPECT_EQ(names_found(c.path, c.mask), c.names);
  }
}

TEST_F(FindFile, BlockCarriesAttributeSizeDateTime) {
  dir.write("web/page.htm", std::string(1234, 'p'));
  std::tm fields{};
  fields.tm_year = 2026 - 1900;
  fields.tm_mon = 11;
  fields.tm_mday = 22;
  fields.tm_hour = 13;
  fields.tm_min = 45;
  fields.tm_sec = 3;
  // A negative value lets mktime work out whether summer time applies, so the file's local time is
  // 13:45:03.
  fields.tm_isdst = -1;
  std::time_t changed = std::mktime(&fields);
  struct timespec times[2] = {{changed, 0}, {changed, 0}};
  utimensat(AT_FDCWD, (dir / "web/page.htm").c_str(), times, 0);

  file_find block;
  ASSERT_TRUE(find_file(block, "O:\\PAGE.HTM", 0));
  EXPECT_EQ(block.name, "PAGE.HTM");
  EXPECT_EQ(block.attribute, dos_attribute_archive);
  EXPECT_EQ(block.size, 1234u);
  EXPECT_EQ(block.date, (46 << 9) | (12 << 5) | 22);
  // Second 3 is halved to 1, as the time word counts in steps of two seconds.
  EXPECT_EQ(block.time, (13 << 11) | (45 << 5) | 1);
  EXPECT_FALSE(find_next(block));

  ASSERT_TRUE(find_file(block, "O:\\SUB", 16));
  EXPECT_EQ(block.attribute, dos_attribute_directory);
  EXPECT_EQ(block.size, 0u);
}

TEST_F(FindFile, SizesAndDatesOutsideDosRangeAreClamped) {
  { std::ofstream big(dir / "web/big.bin"); }
  // 5 GiB is 5368709120 bytes, more than the 32-bit size can hold, so the search reports
  // 0xFFFFFFFF.
  std::filesystem::resize_file(dir / "web/big.bin", 5ull << 30);  // sparse
  struct timespec old[2] = {{0, 0}, {0, 0}};                      // 1970
  utimensat(AT_FDCWD, (dir / "web/big.bin").c_str(), old, 0);
  file_find block;
  ASSERT_TRUE(find_file(block, "O:\\BIG.BIN", 0));
  EXPECT_EQ(block.size, 0xFFFFFFFFu);
  // 1970 lies before the first DOS year, so the date becomes 1 January 1980 and the time midnight,
  // whatever the time zone.
  EXPECT_EQ(block.date, 0x0021);
  EXPECT_EQ(block.time, 0);
}

TEST_F(FindFile, UnreadableDirectoryCountsAsEmpty) {
  // A file used as a directory is treated like a missing one: no names, not even "." and "..".
  EXPECT_EQ(names_found("WEB\\A.HTM\\*.*", 16), name_list{});
  EXPECT_EQ(names_found("WEB\\MISSING\\*.*", 16), name_list{});
  if (geteuid() != 0) {  // root reads any directory
    chmod((dir / "web/Sub").c_str(), 0);
    EXPECT_EQ(names_found("WEB\\SUB\\*.*", 16), name_list{});
  }
}

// The listing by name shows what a search of "*.*" shows, kinds as the
// search gives them, and also what the search leaves out (as other), so a
// name that stands for two entries is seen to.
TEST_F(FindFile, ListingByNameShowsEveryEntryWithItsKind) {
  symlink("A.htm", (dir / "web/link.htm").c_str());
  symlink("Sub", (dir / "web/sublink").c_str());
  dir.write("web/PIPE.HTM");  // beside pipe.htm: one name, two entries
  std::vector<dos_dir_name> entries;
  ASSERT_TRUE(list_directory("O:\\", entries));
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const dos_dir_name& a, const dos_dir_name& b) { return a.name < b.name; }));
  std::vector<std::pair<std::string, dos_entry_kind>> listed;
  for (const dos_dir_name& entry : entries) listed.emplace_back(entry.name, entry.kind);
  // The listing is ordered by name alone, so the two PIPE.HTM entries may come in either order.
  // Sorting by name and then kind makes the comparison steady; it relies on file coming before
  // other in dos_entry_kind.
  std::sort(listed.begin(), listed.end());
  using kind = dos_entry_kind;
  const std::vector<std::pair<std::string, dos_entry_kind>> expected = {
      {"-DASH.HTM", kind::file},    {"A.HTM", kind::file},     {"B.HTM", kind::file},
      {"BROKEN.HTM", kind::other},  {"LINK.HTM", kind::file},  {"LONG_NAME_BEYOND.HTML", kind::file},
      {"PIPE.HTM", kind::file},     {"PIPE.HTM", kind::other}, {"SUB", kind::directory},
      {"SUBLINK", kind::directory}, {"ZETA", kind::file}};
  EXPECT_EQ(listed, expected);

  ASSERT_TRUE(list_directory("WEB\\SUB", entries));
  EXPECT_TRUE(entries.empty());  // no "." or ".."
  for (const char* missing : {"WEB\\A.HTM", "WEB\\MISSING", "X:\\"}) {
    SCOPED_TRACE(missing);
    // Starts with one entry in the list, to show that a failed call empties it instead of leaving
    // old names behind.
    entries.assign(1, dos_dir_name{});
    EXPECT_FALSE(list_directory(missing, entries));
    EXPECT_TRUE(entries.empty());
  }
}

// Each block keeps its own place: moving inner on to ".." leaves outer at A.HTM.
TEST_F(FindFile, SearchesRunSideBySide) {
  file_find outer, inner;
  ASSERT_TRUE(find_file(outer, "WEB\\*.HTM", 0));
  ASSERT_TRUE(find_file(inner, "WEB\\*.*", 16));
  EXPECT_EQ(inner.name, ".");
  ASSERT_TRUE(find_next(outer));
  EXPECT_EQ(outer.name, "A.HTM");
  ASSERT_TRUE(find_next(inner));
  EXPECT_EQ(inner.name, "..");

  // A copy shares the search's entries, not its place in them.
  file_find copy = outer;
  // The copy starts at A.HTM, where outer stood, and runs to the end while outer stays put.
  ASSERT_TRUE(find_next(copy));
  EXPECT_EQ(copy.name, "B.HTM");
  EXPECT_FALSE(find_next(copy));
  EXPECT_EQ(outer.name, "A.HTM");
  ASSERT_TRUE(find_next(outer));
  EXPECT_EQ(outer.name, "B.HTM");
}

// A directory last changed well before it is read: its names are read once
// for the searches and listings that follow, which must still see every
// change made to it since, whatever way it was made.
TEST(FindFileReadings, ChangesAfterAKeptReadingAreSeen) {
  temp_directory dir;
  for (const char* name : {"a.htm", "b.htm", "gone.htm", "old.htm", "swap.htm"}) dir.write(std::string("web/") + name);
  setenv("DOS_DRIVES", ("O=" + dir / "web").c_str(), 1);
  // The directory's change time, which no program can set back, must lie
  // well before the reading for the reading to be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // This first search is the reading that may be kept; without it the later checks would not meet
  // any old names.
  EXPECT_EQ(names_found("O:\\*.*", 0), (name_list{"A.HTM", "B.HTM", "GONE.HTM", "OLD.HTM", "SWAP.HTM"}));
  std::vector<dos_dir_name> entries;
  ASSERT_TRUE(list_directory("O:\\", entries));

  struct stat before;
  // Taken before the changes, so the directory's modification time can be put back after them.
  ASSERT_EQ(stat((dir / "web").c_str(), &before), 0);
  dir.write("web/b.htm", "longer");  // in place: the directory itself is unchanged
  std::filesystem::remove(dir / "web/gone.htm");
  std::filesystem::rename(dir / "web/old.htm", dir / "web/new.htm");
  std::filesystem::remove(dir / "web/swap.htm");
  // The name stays but now belongs to a pipe, so a kept kind would be wrong even where a kept name
  // is right.
  mkfifo((dir / "web/swap.htm").c_str(), 0600);
  dir.write("web/c.htm");
  // As a copy that keeps times leaves it: the modification time as it was.
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  // With the old modification time back, that time alone cannot show that the directory changed;
  // its change time still moves, as utimensat cannot set it.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "web").c_str(), times, 0), 0);

  // SWAP.HTM is missing here because a search leaves out pipes, while the listing below still
  // shows it as other.
  EXPECT_EQ(names_found("O:\\*.*", 0), (name_list{"A.HTM", "B.HTM", "C.HTM", "NEW.HTM"}));
  file_find block;
  ASSERT_TRUE(find_file(block, "O:\\B.HTM", 0));
  // The directory did not change when b.htm was rewritten, so the size must come from the file
  // itself: "longer" is 6 bytes.
  EXPECT_EQ(block.size, 6u);
  ASSERT_TRUE(list_directory("O:\\", entries));
  std::vector<std::pair<std::string, dos_entry_kind>> listed;
  for (const dos_dir_name& entry : entries) listed.emplace_back(entry.name, entry.kind);
  std::sort(listed.begin(), listed.end());
  using kind = dos_entry_kind;
  const std::vector<std::pair<std::string, dos_entry_kind>> expected = {{"A.HTM", kind::file},
                                                                        {"B.HTM", kind::file},
                                                                        {"C.HTM", kind::file},
                                                                        {"NEW.HTM", kind::file},
                                                                        {"SWAP.HTM", kind::other}};
  EXPECT_EQ(listed, expected);
}

}  // namespace
