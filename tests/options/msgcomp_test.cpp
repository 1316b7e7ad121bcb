/*
 * Runs the msgcomp program through the shell in a scratch directory and checks its exit code, its
 * error text and the .MCV file it writes. Each run overwrites out.txt and err.txt, so they have to
 * be read before the next one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/options.h"
#include "tests/options/scratch.h"

namespace {

using MsgcompTest = ScratchDir;

// std::system returns a wait status, not an exit code. A run that did not exit normally gives -1,
// which no real exit code can equal.
int run(const std::string& command) {
  int status = std::system((command + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MsgcompTest, CompilesBesideTheSource) {
  std::filesystem::create_directory("host");
  write_file("host/QS_WWW.MSG", "Heading\r\n\r\nMAXHITS0 {Max: 25} N 5 100\r\n\r\nWWWEND0 {</BODY>~}} T End\r\n");
  ASSERT_EQ(run(std::string(QS_BIN_DIR) + "/msgcomp host/QS_WWW.MSG"), 0) << read_whole("err.txt");
  // The output takes the source's name with .MCV, in the source's own directory.
  option_file* file = open_option_file("host/QS_WWW.MCV");
  EXPECT_EQ(option_number(1, 5, 100), 25);
  EXPECT_STREQ(option_text(2), "</BODY>}");
  close_option_file(file);
}

TEST_F(MsgcompTest, FailuresStopWithTheirText) {
  EXPECT_EQ(run(std::string(QS_BIN_DIR) + "/msgcomp"), 2);  // a usage error
  EXPECT_EQ(run(std::string(QS_BIN_DIR) + "/msgcomp NONE.MSG"), 90);
  EXPECT_EQ(read_whole("err.txt"), "CANNOT FIND \"NONE.MSG\"\n");
  write_file("BAD.MSG", "OPEN {no end\n");
  write_file("BAD.MCV", "old");
  EXPECT_EQ(run(std::string(QS_BIN_DIR) + "/msgcomp BAD.MSG"), 90);
  EXPECT_EQ(read_whole("err.txt"), "After \"OPEN {\", we can't find a normal \"}\" in the .MSG file\n");
  EXPECT_EQ(read_whole("BAD.MCV"), "old");  // a failed compile leaves the old output
}

}  // namespace
