// fatal_error and out_of_memory end the program: cleanup, message, log, 90.
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "host/fatal.h"
#include "tests/support/temp_dir.h"

namespace {

void cleanup_routine() { std::fputs("cleanup ran\n", stderr); }

const char* const stamp = "[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]";

TEST(FatalError, ShowsLogsAndExits90) {
  temp_directory dir;
  // A log already there under another case is the one DOS would append to.
  dir.write("catastro.txt", "earlier\n");
  EXPECT_EXIT(
      {
        set_fatal_cleanup(cleanup_routine);
        fatal_error("CANNOT FIND \"100% %s.MCV\"");
      },
      testing::ExitedWithCode(90), "cleanup ran\nCANNOT FIND \"100% %s.MCV\"\n");
  EXPECT_EXIT(out_of_memory(), testing::ExitedWithCode(90), "^There is not enough memory to continue\\.");

  EXPECT_FALSE(std::filesystem::exists(dir / "CATASTRO.TXT"));
  std::string log = read_whole(dir / "catastro.txt");
  std::regex expected("earlier\n" + std::string(stamp) + ": CANNOT FIND \"100% %s\\.MCV\"\n" + stamp +
                      ": There is not enough memory to continue\\.\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

}  // namespace
