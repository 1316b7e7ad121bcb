// Files by DOS path: text mode, binary mode, modes refused, make and delete.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "host/dos_files.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_stream(std::FILE* stream) {
  std::string text;
  char buffer[7];  // small, so reads end inside CR LF pairs
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

TEST(DosFiles, TextModeReading) {
  struct test_case {
    std::string bytes;
    std::string text;
  };
  const test_case cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"bare\rreturn\n", "barereturn\n"},
      {"before\x1A"
       "after\r\n",
       "before"},
      {"\x1A", ""},
      {std::string(20000, '\r') + "x", "x"},
      {"no end of line", "no end of line"},
  };
  temp_directory dir;
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("Page.HTM", c.bytes);
    std::FILE* stream = open_stream("PAGE.HTM", "rt");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_stream(stream), c.text);
    EXPECT_TRUE(std::feof(stream));
    EXPECT_EQ(std::fclose(stream), 0);

    stream = open_stream("page.htm", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_stream(stream), c.bytes);
    std::fclose(stream);
  }
}

TEST(DosFiles, TextModeWritingAndAppending) {
  temp_directory dir;
  std::FILE* stream = open_stream("RESULT.TXT", "wt");
  ASSERT_NE(stream, nullptr);
  print_stream(stream, "\nExact Matches\n%s", "Title: x");
  std::fclose(stream);
  stream = open_stream("result.txt", "at");
  ASSERT_NE(stream, nullptr);
  print_stream(stream, "%d\n", 42);
  std::fclose(stream);
  EXPECT_EQ(read_whole(dir / "RESULT.TXT"), "\r\nExact Matches\r\nTitle: x42\r\n");

  stream = open_stream("LOG.TXT", "ab");
  print_stream(stream, "%s\n", "plain");
  std::fclose(stream);
  EXPECT_EQ(read_whole(dir / "LOG.TXT"), "plain\n");
}

TEST(DosFiles, BadModesAndPathsAreRefused) {
  temp_directory dir;
  dir.write("A.TXT");
  for (const char* mode : {"", "x", "r+t", "rbt", "rtt", "rq", "tr"}) {
    SCOPED_TRACE(mode);
    errno = 0;
    EXPECT_EQ(open_stream("A.TXT", mode), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(open_stream("MISSING.TXT", "r"), nullptr);
  EXPECT_EQ(open_stream("Q:\\A.TXT", "w"), nullptr);
  std::FILE* both = open_stream("a.txt", "r+b");
  ASSERT_NE(both, nullptr);
  std::fclose(both);
}

// Opening tries the names as given before it resolves them: it must still
// open the file resolution names, and ".." must never climb out of a drive
// or through a link the way the host's own lookup would.
TEST(DosFiles, OpeningFindsTheFileResolutionNames) {
  temp_directory dir;
  for (const char* name : {"c/a.txt", "c/A.TXT", "c/b.txt", "c/Web/Page.Htm", "far/a.txt", "secret.txt"}) {
    dir.write(name, name);
  }
  dir.mkdir("far/inner");
  std::filesystem::create_symlink(dir / "far/inner", dir / "c/Sub");
  setenv("DOS_DRIVES", ("C=" + dir / "c").c_str(), 1);
  std::filesystem::current_path(dir / "c");
  struct test_case {
    const char* dos;
    const char* opened;  // nullptr: nothing opens
  };
  for (const char* mode : {"rb", "r+b"}) {
    for (const test_case& c :
         {test_case{"a.txt", "c/a.txt"}, test_case{"A.TXT", "c/A.TXT"}, test_case{"B.TXT", "c/b.txt"},
          test_case{"web\\PAGE.HTM", "c/Web/Page.Htm"}, test_case{"Web/Page.Htm", "c/Web/Page.Htm"},
          test_case{"C:\\a.txt", "c/a.txt"}, test_case{"\\A.TXT", "c/A.TXT"}, test_case{"Sub\\..\\a.txt", "c/a.txt"},
          test_case{"..\\secret.txt", nullptr}, test_case{".\\..\\b.txt", "c/b.txt"}, test_case{"none.txt", nullptr}}) {
      SCOPED_TRACE(std::string(c.dos) + " " + mode);
      std::FILE* stream = open_stream(c.dos, mode);
      if (c.opened == nullptr) {
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) std::fclose(stream);
        continue;
      }
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(read_stream(stream), c.opened);
      std::fclose(stream);
    }
  }
}

TEST(DosFiles, MakeDeleteAndExist) {
  temp_directory dir;
  dir.write("Old.Tmp");
  EXPECT_TRUE(file_exists("OLD.TMP"));
  EXPECT_TRUE(make_directory("QS_www"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "QS_www"));
  EXPECT_FALSE(make_directory("QS_WWW"));  // already there, under another case
  EXPECT_FALSE(make_directory("NO\\SUCH\\PARENT"));
  EXPECT_FALSE(file_exists("qs_www"));  // a directory is not a file
  EXPECT_FALSE(delete_file("QS_WWW"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "QS_www"));
  EXPECT_TRUE(delete_file("old.tmp"));
  EXPECT_FALSE(file_exists("OLD.TMP"));
  EXPECT_FALSE(delete_file("OLD.TMP"));
}

// Directories last changed long ago: their listings count as complete at
// once, so existence is answered from them, also for the kind of an entry.
void age(const std::string& path) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(DosFiles, ExistenceFromSettledListingsFollowsChanges) {
  temp_directory dir;
  dir.write("web/Page.Htm");
  dir.write("web/target.htm");
  dir.mkdir("web/Sub");
  std::filesystem::create_symlink(dir / "web/target.htm", dir / "web/link.htm");
  std::filesystem::create_symlink(dir / "web/Sub", dir / "web/dirlink");
  age(dir / "web");
  age(dir.path());
  struct test_case {
    const char* dos;
    bool exists;
  };
  for (int round = 0; round < 2; ++round) {  // a fresh listing, then the kept one
    for (const test_case& c :
         {test_case{"WEB\\PAGE.HTM", true}, test_case{"web\\Page.Htm", true}, test_case{"WEB\\SUB", false},
          test_case{"WEB\\LINK.HTM", true}, test_case{"WEB\\DIRLINK", false}, test_case{"WEB\\NONE.HTM", false},
          test_case{"WEB\\PAGE.HTM\\X", false}, test_case{"NOWEB\\PAGE.HTM", false}}) {
      SCOPED_TRACE(c.dos);
      EXPECT_EQ(file_exists(c.dos), c.exists);
    }
  }
  // Changes to a directory are seen at the next look, whatever was kept.
  std::filesystem::remove(dir / "web/Page.Htm");
  EXPECT_FALSE(file_exists("WEB\\PAGE.HTM"));
  std::filesystem::create_directory(dir / "web/page.htm");
  age(dir / "web");
  EXPECT_FALSE(file_exists("WEB\\PAGE.HTM"));
  std::filesystem::remove(dir / "web/page.htm");
  dir.write("web/PAGE.HTM");
  EXPECT_TRUE(file_exists("WEB\\PAGE.HTM"));
  std::filesystem::remove(dir / "web/target.htm");
  EXPECT_FALSE(file_exists("WEB\\LINK.HTM"));  // a link whose target went
}

}  // namespace
