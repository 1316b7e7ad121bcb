// DOS paths to host paths: drives, case-blind lookup, separators, "..".
#include <cstdlib>

#include <gtest/gtest.h>

#include "host/dos_path.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks that host_path turns DOS paths into the right host paths, under different DOS_DRIVES
// tables and working directories. Each test builds a tree, sets the table and often the working
// directory, then resolves names. The order matters, since a relative name depends on both
// settings. Longer runs of cases go through a shared helper that compares each result with a path
// below the temp directory.
struct path_case {
  const char* dos;
  const char* host;  // below the temp directory; nullptr: cannot be resolved
};

void expect_paths(const temp_directory& dir, std::initializer_list<path_case> cases) {
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.dos);
    std::optional<std::string> host = host_path(c.dos);
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value()) << *host;
    } else {
      // The assertion returns from this helper at the first unresolved path, so the cases after it
      // are not tried; the calling test still runs on.
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, std::string(c.host).empty() ? dir.path() : dir / c.host);
    }
  }
}

// A tree whose names differ from their DOS spelling only in case.
void make_tree(const temp_directory& dir) {
  dir.write("c/Bbs/qs_www.mcv");
  dir.write("c/WgServ/Qs_Www.Mcv");
  // These two names differ only in case, so the host's file system must tell case apart.
  // "MIXED.HTM" comes first in byte order, as "I" is below "i".
  dir.write("o/Web/Mixed.Htm");
  dir.write("o/Web/MIXED.HTM");
  dir.write("o/Web/sub/deep.txt");
}

TEST(DosPath, DrivesAndCaseBlindComponents) {
  temp_directory dir;
  make_tree(dir);
  // Drive letters work in either case, and the slash after o/ does not show up in results. Q has a
  // relative root and so does not resolve.
  setenv("DOS_DRIVES", ("c=" + dir / "c" + ";O=" + dir / "o/" + ";bad;Q=relative").c_str(), 1);
  expect_paths(dir, {
                        {"O:\\WEB\\Mixed.Htm", "o/Web/Mixed.Htm"},  // exact before case-blind
                        {"O:\\web\\mixed.htm", "o/Web/MIXED.HTM"},  // first match in byte order
                        {"o:/WEB/SUB/DEEP.TXT", "o/Web/sub/deep.txt"},
                        {"O:\\Web/sub\\.\\deep.txt", "o/Web/sub/deep.txt"},
                        {"O:\\WEB\\New\\File.TXT", "o/Web/New/File.TXT"},  // missing keeps case
                        {"O:\\WEB\\New\\..\\SUB\\deep.TXT", "o/Web/sub/deep.txt"},
                        {"O:\\WEB\\..\\..\\..\\X.HTM", "o/X.HTM"},  // ".." stops at the root
                        {"O:\\", "o"},
                        {"O:", "o"},
                        {"O:WEB", "o/Web"},
                        {"C:\\WGSERV\\QS_WWW.MCV", "c/WgServ/Qs_Www.Mcv"},
                        {"Q:\\X", nullptr},
                        {"D:\\X", nullptr},
                        {"", nullptr},
                    });
}

TEST(DosPath, RelativeToWorkingDirectoryOnCurrentDrive) {
  temp_directory dir;
  make_tree(dir);
  setenv("DOS_DRIVES", ("C=" + dir / "c" + ";O=" + dir / "o").c_str(), 1);
  std::filesystem::current_path(dir / "c/Bbs");
  // The current drive follows from the working directory, which lies below C's root; nothing sets
  // it directly.
  EXPECT_EQ(current_drive(), 'C');
  expect_paths(dir, {
                        {"QS_WWW.MCV", "c/Bbs/qs_www.mcv"},
                        {"sub/x.htm", "c/Bbs/sub/x.htm"},
                        {"C:QS_WWW.MCV", "c/Bbs/qs_www.mcv"},
                        {"\\WGSERV\\QS_WWW.MCV", "c/WgServ/Qs_Www.Mcv"},
                        {"..\\WGSERV\\qs_www.mcv", "c/WgServ/Qs_Www.Mcv"},
                        {"..\\..\\..\\..\\x", "c/x"},
                        {"O:WEB", "o/Web"},  // another drive: from its root
                    });
  // Moving the working directory is enough to change the current drive, so "\\WEB" now starts from
  // O's root.
  std::filesystem::current_path(dir / "o/Web/sub");
  EXPECT_EQ(current_drive(), 'O');
  expect_paths(dir, {{"DEEP.TXT", "o/Web/sub/deep.txt"}, {"\\WEB", "o/Web"}});
}

TEST(DosPath, DriveCDefaultsToHostRoot) {
  temp_directory dir;
  dir.write("Some/File.txt");
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(host_path("C:\\"), "/");
  // The temp directory's own path starts with a slash, so after "C:" it reads as a path from the
  // root, with both kinds of separator mixed.
  EXPECT_EQ(host_path("C:" + dir.path() + "\\SOME\\FILE.TXT"), dir / "Some/File.txt");
  // A table without C still has C at the host's root.
  setenv("DOS_DRIVES", ("O=" + dir.path()).c_str(), 1);
  EXPECT_EQ(host_path("C:\\"), "/");
  // The working directory lies below C's root "/" as well as O's; the closer root, O, is the
  // answer.
  EXPECT_EQ(current_drive(), 'O');
  EXPECT_EQ(host_path("SOME\\FILE.TXT"), dir / "Some/File.txt");
}

TEST(DosPath, WorkingDirectoryOutsideEveryDrive) {
  temp_directory dir;
  dir.write("here/Page.htm");
  dir.mkdir("drive");
  setenv("DOS_DRIVES", ("C=" + dir / "drive").c_str(), 1);
  std::filesystem::current_path(dir / "here");
  EXPECT_EQ(current_drive(), 'C');
  // Relative names stay in the working directory, and ".." cannot leave it.
  EXPECT_EQ(host_path("PAGE.HTM"), dir / "here/Page.htm");
  EXPECT_EQ(host_path("..\\PAGE.HTM"), dir / "here/Page.htm");
  // A leading separator goes to the root of the current drive, C, even though the working
  // directory is outside it.
  EXPECT_EQ(host_path("\\X"), dir / "drive/X");
}

TEST(DosPath, LookupsFollowChangesToTheDirectory) {
  temp_directory dir;
  dir.write("web/page.htm");
  EXPECT_EQ(host_path("WEB\\PAGE.HTM"), dir / "web/page.htm");
  // Nothing matches yet, so the last part keeps the spelling it was asked for. Once new.htm
  // exists, the same path must find it.
  EXPECT_EQ(host_path("WEB\\NEW.HTM"), dir / "web/NEW.HTM");
  dir.write("web/new.htm");
  EXPECT_EQ(host_path("WEB\\NEW.HTM"), dir / "web/new.htm");
  std::filesystem::rename(dir / "web/page.htm", dir / "web/Page.Htm");
  EXPECT_EQ(host_path("WEB\\PAGE.HTM"), dir / "web/Page.Htm");
  std::filesystem::remove(dir / "web/Page.Htm");
  // With the file gone the answer falls back to the spelling asked for, not the last name found.
  EXPECT_EQ(host_path("WEB\\PAGE.HTM"), dir / "web/PAGE.HTM");
}

}  // namespace
