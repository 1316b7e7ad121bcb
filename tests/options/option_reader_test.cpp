/*
 * Checks how options are read from compiled .MCV files. The fixture writes a sample .MSG and
 * compiles it; open_option_file then makes the result current, and the option_ functions read from
 * whichever file is current, by option number. select_option_file and reselect_option_file switch
 * that shared state in nested pairs. Further tests cover values out of range, damaged files, which
 * are also given straight to decode_option_file, and strip_ansi, which works on plain strings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "host/message_file.h"
#include "host/options.h"
#include "platform/wghost/option_format.h"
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
    "HEAD {<A HREF=\"" +
    ref +
    "\">next ~} page</A>\r\nline two} T Head\r\n\r\n"
    "WORDY {Bad number: 1x} N 1 10\r\n\r\n"
    "MAYBE {Log? perhaps} Y Log\r\n\r\n"
    "SIGNED {Offset:   -7  } N -10 10\r\n";

class ReaderTest : public ScratchDir {
 protected:
  // MCVPATH is cleared because a value inherited from the environment would send bare names to
  // another directory. The source must be written before it can be compiled.
  void SetUp() override {
    ScratchDir::SetUp();
    unsetenv("MCVPATH");
    write_file("SAMPLE.MSG", sample);
    compile_message_file("SAMPLE.MSG", "SAMPLE.MCV");
  }
};

// Options are numbered from 1 in the order of the source. option_string hands over a copy that the
// caller frees, whereas the results of option_text are not freed here.
TEST_F(ReaderTest, ReturnsEachOptionByItsType) {
  option_file* file = open_option_file("SAMPLE.MCV");
  char* dir = option_string(1);
  EXPECT_STREQ(dir, "C:\\BBS\\IDX\\");
  std::free(dir);
  char* number_text = option_string(2);
  // Read as a string, a numeric option gives its whole text with the prompt; only option_number
  // looks at the value behind it.
  EXPECT_STREQ(number_text, "Shortest keyword: 3");
  std::free(number_text);
  EXPECT_EQ(option_number(2, 2, 30), 3);
  EXPECT_TRUE(option_yes_no(3));
  EXPECT_FALSE(option_yes_no(4));
  // The value part of "Offset:   -7  " is "-7  ", so blanks after the number have to be accepted.
  EXPECT_EQ(option_number(8, -10, 10), -7);
  EXPECT_EQ(std::string(option_text(5)), "<A HREF=\"" + ref + "\">next } page</A>\nline two");
  EXPECT_EQ(std::string(option_text_variant(5)), option_text(5));
  close_option_file(file);
}

// A caller may keep a returned text after closing the file and may write into it, so it cannot
// point into memory that goes away with the file.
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
  // The size includes the terminating NUL, so 6 leaves room for the five characters "Short".
  set_option_text_size(6);
  EXPECT_STREQ(option_text(2), "Short");
  // The size stays in force for later reads until it is set again.
  set_option_text_size(16384);
  EXPECT_STREQ(option_text(2), "Shortest keyword: 3");
  close_option_file(file);
}

TEST_F(ReaderTest, BareNamesAreSoughtInMcvPathThenHere) {
  std::filesystem::create_directory("opts");
  write_file("opts/OTHER.MSG", "ONLY {Only: 42} N 1 99\n");
  compile_message_file("opts/OTHER.MSG", "opts/OTHER.MCV");
  // The same name in both places: MCVPATH's copy wins.
  write_file("opts/SAMPLE.MSG", "ONLY {Only: 7} N 1 99\n");
  // This SAMPLE.MCV holds 7 as option 1, while the fixture's own holds 3 as option 2, so the
  // number read tells which copy was opened.
  compile_message_file("opts/SAMPLE.MSG", "opts/SAMPLE.MCV");
  write_file("HERE.MSG", "ONLY {Only: 5} N 1 99\n");
  compile_message_file("HERE.MSG", "HERE.MCV");
  setenv("MCVPATH", "opts", 1);
  struct {
    const char* name;
    int option, value;
  } cases[] = {
      {"other.mcv", 1, 42},     // only in MCVPATH
      {"SAMPLE.MCV", 1, 7},     // in both
      {"here.mcv", 1, 5},       // only here: as the program that looked here expects
      {".\\SAMPLE.MCV", 2, 3},  // a directory part ignores MCVPATH
  };
  for (auto& c : cases) {
    option_file* file = open_option_file(c.name);
    EXPECT_EQ(option_number(c.option, 0, 99), c.value) << c.name;
    close_option_file(file);
  }
  // With MCVPATH set, a name found in neither place is reported with the MCVPATH directory in
  // front.
  expect_fatal([] { open_option_file("NONE.MCV"); }, "CANNOT FIND \"opts\\NONE.MCV\"");
  // The environment belongs to the whole test process, so the variable must not stay set.
  unsetenv("MCVPATH");
}

// Each select remembers the file that was current and each reselect returns to it. After opening
// b, selecting a and then b, the first reselect leads back to a and the second to b.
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
  // Returns to b, which was closed in the meantime, so no file is current and the next read must
  // stop.
  reselect_option_file();
  expect_fatal([] { option_number(1, 0, 9); }, "INIMSG NOT CALLED");
  select_option_file(a);
  EXPECT_EQ(option_number(2, 0, 9), 3);
  // Pairs the select above before a is closed, so no remembered file is left behind.
  reselect_option_file();
  close_option_file(a);
}

// A numeric option's value is one signed number with nothing else but
// blanks, and a number too large for an int is out of every range, never
// wrapped.
TEST_F(ReaderTest, NumbersAreTheWholeValue) {
  // INT_MIN is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int. In the
  // last row the text is "Value: ", whose last word is the prompt itself, so it fails as not a
  // number.
  const struct {
    const char* value;
    int number;  // when message is empty
    const char* message;
  } cases[] = {
      {"42", 42, ""},
      {"+5", 5, ""},
      {"-0", 0, ""},
      {"  7\t", 7, ""},
      {"2147483647", 2147483647, ""},
      {"-2147483648", -2147483647 - 1, ""},
      {"2147483648", 0, "NUMERIC OPT 1 IN NUMBERS.MCV OUT OF RANGE"},
      {"-2147483649", 0, "NUMERIC OPT 1 IN NUMBERS.MCV OUT OF RANGE"},
      {"99999999999999999999", 0, "NUMERIC OPT 1 IN NUMBERS.MCV OUT OF RANGE"},
      {"-99999999999999999999", 0, "NUMERIC OPT 1 IN NUMBERS.MCV OUT OF RANGE"},
      {"-", 0, "ERROR IN NUMERIC OPT 1 IN NUMBERS.MCV"},
      {"+-5", 0, "ERROR IN NUMERIC OPT 1 IN NUMBERS.MCV"},
      {"5x", 0, "ERROR IN NUMERIC OPT 1 IN NUMBERS.MCV"},
      {"", 0, "ERROR IN NUMERIC OPT 1 IN NUMBERS.MCV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value goes behind a prompt, so each row also passes through the search for the last
    // word: "  7\t" is read from "7\t".
    write_file("NUMBERS.MSG", std::string("VALUE {Value: ") + c.value + "} N -2147483648 2147483647\n");
    compile_message_file("NUMBERS.MSG", "NUMBERS.MCV");
    option_file* file = open_option_file("NUMBERS.MCV");
    if (*c.message == '\0') {
      EXPECT_EQ(option_number(1, INT_MIN, INT_MAX), c.number);
    } else {
      // Well-formed digits that are too large must give the range message, and malformed text the
      // other one.
      expect_fatal([] { option_number(1, INT_MIN, INT_MAX); }, c.message);
    }
    close_option_file(file);
  }
}

// MINLEN is 3, so a range from 4 to 30 puts it below and one from 0 to 2 above. Option 1 is a
// directory, option 6 ends in "1x", option 7 says "perhaps", and 9 is one past the last option.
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
  // Closing the only open file leaves nothing current, which is what the last check needs.
  close_option_file(file);
  expect_fatal([] { option_string(1); }, "INIMSG NOT CALLED");
}

TEST_F(ReaderTest, OpenErrorsAreFatal) {
  expect_fatal([] { open_option_file("NONE.MCV"); }, "CANNOT FIND \"NONE.MCV\"");
  std::string good = read_whole("SAMPLE.MCV");
  // Every cut of a good file and a few damaged bytes are refused cleanly.
  std::vector<std::string> damaged = {"", "QSMCV", "not an option file at all"};
  // Takes a prefix at every seventh length, so cuts fall at many different places in the file's
  // structure.
  for (std::size_t cut = 1; cut < good.size(); cut += 7) damaged.push_back(good.substr(0, cut));
  std::string huge_count = good;
  // Read low byte first these bytes are 2147483647, far more options than the file could hold; the
  // count must be refused, not trusted for an allocation or a loop.
  huge_count[8] = '\xFF', huge_count[9] = '\xFF', huge_count[10] = '\xFF', huge_count[11] = '\x7F';
  damaged.push_back(huge_count);
  std::string long_name = good;
  // A length of 9 is one more than the 8 characters allowed for a name.
  long_name[12] = 9;
  damaged.push_back(long_name);
  // Even one byte after the last option is refused, so the contents must fill the file exactly.
  damaged.push_back(good + "x");
  for (const std::string& bytes : damaged) {
    write_file("BAD.MCV", bytes);
    expect_fatal([] { open_option_file("BAD.MCV"); }, "DAMAGED OPTION FILE \"BAD.MCV\"");
  }
}

// Damaged option files: random byte changes, cuts and insertions of a good
// file are refused or decoded into options that stay within their texts.
TEST_F(ReaderTest, RandomlyDamagedFilesNeverDecodeOutOfBounds) {
  const std::string good = read_whole("SAMPLE.MCV");
  // Makes sure the undamaged file decodes; otherwise every round could be refused and the loop
  // would show nothing.
  ASSERT_TRUE(decode_option_file(good).has_value());
  std::mt19937 random(11);
  // The upper bound is included: pick(3) gives 0 to 3, so indexes need size minus one.
  auto pick = [&](std::size_t high) { return std::uniform_int_distribution<std::size_t>(0, high)(random); };
  // Values at the edges: 8 and 9 lie on either side of the name limit, and 0x7F and 0xFF on either
  // side of the sign bit.
  const char interesting[] = {'\0', '\x01', '\x08', '\x09', '\x7F', '\xFF'};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    for (std::size_t changes = 1 + pick(3); changes > 0; --changes) {
      const std::size_t at = pick(bytes.size() - 1);
      switch (pick(3)) {
        case 0:
          bytes[at] = interesting[pick(std::size(interesting) - 1)];
          break;
        case 1:
          bytes[at] = static_cast<char>(pick(255));
          break;
        case 2:
          bytes.insert(at, 1, static_cast<char>(pick(255)));
          break;
        default:
          // erase stops at the end of the string, so a count that reaches past it does no harm.
          bytes.erase(at, 1 + pick(4));
          break;
      }
      // With no bytes left, size() - 1 would wrap round to a huge index in the next change.
      if (bytes.empty()) break;
    }
    auto options = decode_option_file(bytes);
    // Refusing a damaged file is a valid outcome; only files that still decode are held to the
    // limits below.
    if (!options) continue;
    for (const compiled_option& o : *options) {
      ASSERT_LE(o.name.size(), 8u);
      // The offset may equal the text's length, which means an empty value, but may not pass it.
      ASSERT_LE(o.value_offset, o.text.size());
    }
  }
}

// An escape followed by a letter loses just that letter, and a sequence cut short is dropped to
// the end. "two\x1b" and "cchar" are separate literals because c is a hex digit and would be read
// as part of the escape.
TEST(StripAnsi, RemovesEscapeSequences) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b[1;33mYellow\x1b[0m text", "Yellow text"},
      {"a\x1b[2Jb", "ab"},
      {"two\x1b"
       "cchar",
       "twochar"},
      {"ends with escape\x1b", "ends with escape"},
      {"ends inside\x1b[12", "ends inside"},
  };
  for (auto& c : cases) {
    std::string text = c.in;
    strip_ansi(text.data());
    // strip_ansi shortens the characters in place while the std::string keeps its old length, so
    // the comparison goes by the terminating NUL.
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
  // Random runs of sequence bytes: no escape is left, nothing read past the end.
  std::mt19937 random(5);
  const std::string alphabet = "\x1b[;0123m?Hx\n";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = std::uniform_int_distribution<int>(0, 12)(random); i > 0; --i)
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    // The vector ends exactly at the NUL, so a memory checker can catch a read beyond it, which
    // spare room in a std::string could hide.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    strip_ansi(buffer.data());
    ASSERT_EQ(std::string(buffer.data()).find('\x1b'), std::string::npos) << testing::PrintToString(text);
  }
}

}  // namespace
