#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/message_file.h"
#include "host/options.h"
#include "tests/options/scratch.h"

namespace {

const std::string ref = "\x01N+QS_WURLNEXT\x01";

// Options 1..8 of the sample file.
const std::string sample =
    "Sample options\r\n\r\n"
    "DIR {C:\\BBS\\IDX\\} S Index directory\r\n\r\n"
    "MINLEN {Shortest keyword: 3} N 2 30\r\n\r\n"
    "LOGREQ {Log requests? YES} Y Log\r\n\r\n"
    "LOGOFF {Log? no} Y Log\r\n\r\n"
    "HEAD {<A HREF=\"" + ref + "\">next ~} page</A>\r\nline two} T Head\r\n\r\n"
    "WORDY {Bad number: 1x} N 1 10\r\n\r\n"
    "MAYBE {Log? perhaps} Y Log\r\n\r\n"
    "SIGNED {Offset:   -7  } N -10 10\r\n";

class ReaderTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    unsetenv("MCVPATH");
    write_file("SAMPLE.MSG", sample);
    compile_message_file("SAMPLE.MSG", "SAMPLE.MCV");
  }
};

TEST_F(ReaderTest, ReturnsEachOptionByItsType) {
  option_file* file = open_option_file("SAMPLE.MCV");
  char* dir = option_string(1);
  EXPECT_STREQ(dir, "C:\\BBS\\IDX\\");
  std::free(dir);
  char* number_text = option_string(2);
  EXPECT_STREQ(number_text, "Shortest keyword: 3");
  std::free(number_text);
  EXPECT_EQ(option_number(2, 2, 30), 3);
  EXPECT_TRUE(option_yes_no(3));
  EXPECT_FALSE(option_yes_no(4));
  EXPECT_EQ(option_number(8, -10, 10), -7);
  EXPECT_EQ(std::string(option_text(5)), "<A HREF=\"" + ref + "\">next } page</A>\nline two");
  EXPECT_EQ(std::string(option_text_variant(5)), option_text(5));
  close_option_file(file);
}

TEST_F(ReaderTest, TextsAreWritableAndOutliveClose) {
  option_file* file = open_option_file("SAMPLE.MCV");
  char* text = option_text(2);
  close_option_file(file);
  EXPECT_STREQ(text, "Shortest keyword: 3");
  text[0] = 's';
  EXPECT_EQ(text[0], 's');
}

TEST_F(ReaderTest, TextBufferSizeCuts) {
  option_file* file = open_option_file("SAMPLE.MCV");
  set_option_text_size(6);
  EXPECT_STREQ(option_text(2), "Short");
  set_option_text_size(16384);
  EXPECT_STREQ(option_text(2), "Shortest keyword: 3");
  close_option_file(file);
}

TEST_F(ReaderTest, BareNamesAreSoughtInMcvPath) {
  std::filesystem::create_directory("opts");
  write_file("opts/OTHER.MSG", "ONLY {Only: 42} N 1 99\n");
  compile_message_file("opts/OTHER.MSG", "opts/OTHER.MCV");
  setenv("MCVPATH", "opts", 1);
  option_file* other = open_option_file("other.mcv");
  EXPECT_EQ(option_number(1, 1, 99), 42);
  close_option_file(other);
  // A name with a directory part ignores MCVPATH.
  option_file* here = open_option_file(".\\SAMPLE.MCV");
  EXPECT_EQ(option_number(2, 2, 30), 3);
  close_option_file(here);
  expect_fatal([] { open_option_file("SAMPLE.MCV"); }, "CANNOT FIND \"opts\\SAMPLE.MCV\"");
  unsetenv("MCVPATH");
}

TEST_F(ReaderTest, SelectsNest) {
  write_file("B.MSG", "X {b: 2} N 0 9\n");
  compile_message_file("B.MSG", "B.MCV");
  option_file* a = open_option_file("SAMPLE.MCV");
  option_file* b = open_option_file("B.MCV");  // opening makes b current
  EXPECT_EQ(option_number(1, 0, 9), 2);
  select_option_file(a);
  EXPECT_EQ(option_number(2, 0, 9), 3);
  select_option_file(b);
  EXPECT_EQ(option_number(1, 0, 9), 2);
  reselect_option_file();
  EXPECT_EQ(option_number(2, 0, 9), 3);
  reselect_option_file();
  EXPECT_EQ(option_number(1, 0, 9), 2);

  // A closed file that a pending select remembers is no longer read.
  select_option_file(a);
  close_option_file(b);
  reselect_option_file();
  expect_fatal([] { option_number(1, 0, 9); }, "INIMSG NOT CALLED");
  select_option_file(a);
  EXPECT_EQ(option_number(2, 0, 9), 3);
  reselect_option_file();
  close_option_file(a);
}

TEST_F(ReaderTest, ReadErrorsAreFatal) {
  option_file* file = open_option_file("SAMPLE.MCV");
  struct {
    const char* label;
    std::function<void()> read;
    std::string message;
  } cases[] = {
      {"not a number", [] { option_number(6, 1, 10); }, "ERROR IN NUMERIC OPT 6 IN SAMPLE.MCV"},
      {"string option", [] { option_number(1, 1, 10); }, "ERROR IN NUMERIC OPT 1 IN SAMPLE.MCV"},
      {"below range", [] { option_number(2, 4, 30); }, "NUMERIC OPT 2 IN SAMPLE.MCV OUT OF RANGE"},
      {"above range", [] { option_number(2, 0, 2); }, "NUMERIC OPT 2 IN SAMPLE.MCV OUT OF RANGE"},
      {"yes/no", [] { option_yes_no(7); }, "ERROR IN YES/NO OPTION 7 IN SAMPLE.MCV"},
      {"option past the end", [] { option_text(9); }, "NO OPTION 9 IN SAMPLE.MCV"},
      {"option zero", [] { option_yes_no(0); }, "NO OPTION 0 IN SAMPLE.MCV"},
      {"reselect unpaired", [] { reselect_option_file(); }, "RESELECT WITHOUT SELECT"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    expect_fatal(c.read, c.message);
  }
  close_option_file(file);
  expect_fatal([] { option_string(1); }, "INIMSG NOT CALLED");
}

TEST_F(ReaderTest, OpenErrorsAreFatal) {
  expect_fatal([] { open_option_file("NONE.MCV"); }, "CANNOT FIND \"NONE.MCV\"");
  std::string good = read_file("SAMPLE.MCV");
  // Every cut of a good file and a few damaged bytes are refused cleanly.
  std::vector<std::string> damaged = {"", "QSMCV", "not an option file at all"};
  for (std::size_t cut = 1; cut < good.size(); cut += 7) damaged.push_back(good.substr(0, cut));
  std::string huge_count = good;
  huge_count[8] = '\xFF', huge_count[9] = '\xFF', huge_count[10] = '\xFF', huge_count[11] = '\x7F';
  damaged.push_back(huge_count);
  std::string long_name = good;
  long_name[12] = 9;
  damaged.push_back(long_name);
  damaged.push_back(good + "x");
  for (const std::string& bytes : damaged) {
    write_file("BAD.MCV", bytes);
    expect_fatal([] { open_option_file("BAD.MCV"); }, "DAMAGED OPTION FILE \"BAD.MCV\"");
  }
}

TEST(StripAnsi, RemovesEscapeSequences) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b[1;33mYellow\x1b[0m text", "Yellow text"},
      {"a\x1b[2Jb", "ab"},
      {"two\x1b" "cchar", "twochar"},
      {"ends with escape\x1b", "ends with escape"},
      {"ends inside\x1b[12", "ends inside"},
  };
  for (auto& c : cases) {
    std::string text = c.in;
    strip_ansi(text.data());
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
}

}  // namespace
