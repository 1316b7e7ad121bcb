// The ANSI sequences the programs' usage screens and the host's console
// output use.
#include <iterator>
#include <random>

#include "tests/console/console_fixture.h"

namespace {

// Attributes are background in the high half and foreground in the low half. Blue is 1, green 2
// and red 4, so ANSI 32, 33, 34 and 37 become 2, 6, 1 and 7. The 1 sent with the first colour adds
// 8 and stays in force, which is why the later 33, 34 and 37 give 0x0E, 0x09 and 0x0F.
TEST_F(ConsoleTest, UsageLineColoursAndClear) {
  clear_screen(0x07);
  console_print("junk that ESC[2J must remove");
  // The clear stands before the first colour, so row 5 gets 0x07 and not green.
  console_printf("\x1b[2J\x1b[1;32m                             Crawlmar \x1b[33m%s\n", "V1.00");
  console_printf("\x1b[34mUsage:          \x1b[37m%s <ServerPath> <Domain>\n", "INDEXER.EXE");
  EXPECT_EQ(row_text(0), "                             Crawlmar V1.00");
  EXPECT_EQ(screen_attribute(0, 0), 0x0A) << "bright green";
  EXPECT_EQ(screen_attribute(29, 0), 0x0A);
  EXPECT_EQ(screen_attribute(38, 0), 0x0E) << "bright yellow";
  EXPECT_EQ(row_text(1), "Usage:          INDEXER.EXE <ServerPath> <Domain>");
  EXPECT_EQ(screen_attribute(0, 1), 0x09) << "bright blue";
  EXPECT_EQ(screen_attribute(16, 1), 0x0F) << "bright white";
  EXPECT_EQ(screen_attribute(0, 5), 0x07) << "ESC[2J clears with the attribute current then";
}

// A sequence is applied parameter by parameter from the left: 33;44 gives foreground 6 and
// background 1, so 0x16, while in 45;0;32 the 0 drops the background just set and leaves 0x02. A 5
// sets the top bit, so 5;35 is 0x85.
TEST_F(ConsoleTest, ColourNumbers) {
  struct test_case {
    const char* sequence;
    std::uint8_t attribute;
  } cases[] = {
      {"\x1b[0m", 0x07},       {"\x1b[31m", 0x04},      {"\x1b[34m", 0x01}, {"\x1b[36m", 0x03},
      {"\x1b[33;44m", 0x16},   {"\x1b[1;37;41m", 0x4F}, {"\x1b[m", 0x07},   {"\x1b[1;30;47m", 0x78},
      {"\x1b[45;0;32m", 0x02}, {"\x1b[5;35m", 0x85},
  };
  for (const test_case& c : cases) {
    // Without this reset, bold or a background from the previous case would carry into the next
    // one.
    console_print("\x1b[0m");
    console_print(c.sequence);
    // The + 1 skips the escape byte, so a failure message shows readable text.
    EXPECT_EQ(current_attribute(), c.attribute) << c.sequence + 1;
  }
}

TEST_F(ConsoleTest, ColoursGoThroughTheMonochromeMapping) {
  start(false);
  console_print("\x1b[1;37;41m");
  EXPECT_EQ(current_attribute(), 0x0F);
  console_print("\x1b[30;47m");  // black on light grey: the reverse cell
  EXPECT_EQ(current_attribute(), 0x70);
}

TEST_F(ConsoleTest, PositionAndClearToEndOfLine) {
  clear_screen(0x07);
  console_print(std::string(80, '#').c_str());
  // ANSI positions are one-based with the row first, so 1;11 is column 10 of row 0. K then blanks
  // columns 10 to 79 in the current attribute, 0x17, and leaves column 9 alone.
  console_print("\x1b[1;11H\x1b[44m\x1b[K");
  EXPECT_EQ(row_text(0), std::string(10, '#'));
  EXPECT_EQ(screen_attribute(10, 0), 0x17);
  EXPECT_EQ(screen_attribute(79, 0), 0x17);
  EXPECT_EQ(screen_attribute(9, 0), 0x07);
  console_print("\x1b[5;10HA\x1b[HB\x1b[99;99fC");
  EXPECT_EQ(screen_char(9, 4), 'A');
  EXPECT_EQ(screen_char(0, 0), 'B');
  EXPECT_EQ(screen_char(79, 24), 'C') << "positions beyond the screen are clamped";
  // From column 2, row 2: down two to row 4, right four to column 6, up one to row 3, and a D
  // without a number counts as one, giving column 5. The second D is text.
  console_print("\x1b[3;3H\x1b[2B\x1b[4C\x1b[1A\x1b[DD");
  EXPECT_EQ(screen_char(5, 3), 'D');
}

TEST_F(ConsoleTest, SequencesSplitAcrossCallsAndUnknownOnesAreSwallowed) {
  clear_screen(0x07);
  // The parser keeps its state between calls: these three pieces add up to ESC[1;31m, so b is
  // bright red, 0x0C.
  console_print("a\x1b[");
  console_print("1;3");
  console_print("1mb\x1b[?25lc\x1b[6nd\x1bxe\x1b[12;");
  console_print("\nf");  // a control byte breaks a sequence off and is obeyed
  EXPECT_EQ(row_text(0), "abcde");
  EXPECT_EQ(screen_attribute(1, 0), 0x0C);
  EXPECT_EQ(row_text(1), "f");
  std::string endless = "\x1b[" + std::string(5000, '1') + "m";
  console_print(endless.c_str());
  EXPECT_EQ(current_attribute(), 0x0C) << "a huge number is held at a bound, not overflowed";
  console_print("g");
  EXPECT_EQ(row_text(1), "fg");
}

TEST_F(ConsoleTest, PlainOutputLeavesTheSequencesOut) {
  console_printf("\x1b[2J\x1b[1;32m  Crawlmar \x1b[33m%s\n\x1b[0mdone\n", "V1.00");
  EXPECT_EQ(captured, "  Crawlmar V1.00\ndone\n");
}

}  // namespace

namespace {

// Random runs of sequence bytes, control bytes and text, fed in pieces: the
// cursor stays on the screen, every cell written in monochrome carries a
// mapped attribute, and no escape byte reaches the plain output.
TEST_F(ConsoleTest, RandomSequencesKeepTheScreenSound) {
  const std::string pieces[] = {"\x1b", "[",  ";", "0", "1", "5", "22", "37", "47", "99999", "?",  "m", "H",    "f",
                                "J",    "2J", "K", "A", "B", "C", "D",  "\n", "\r", "\b",    "\t", "x", "\xDB", "\x07"};
  // The fixed seed repeats the same pieces on each run, so a failure can be reproduced.
  std::mt19937 random(3);
  start(false);
  set_output_region(3, 20);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = std::uniform_int_distribution<int>(1, 10)(random); i > 0; --i)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    // A sequence left open at the end of one round goes on in the next, so joins between calls are
    // covered too.
    console_print(text.c_str());
    ASSERT_GE(cursor_column(), 0);
    ASSERT_LE(cursor_column(), screen_columns - 1);
    ASSERT_GE(cursor_row(), 0);
    ASSERT_LE(cursor_row(), screen_rows - 1);
    // A mapped attribute maps to itself, as 0x0F does; an unmapped 0x4F would turn into 0x0F and
    // fail here.
    ASSERT_EQ(current_attribute(), monochrome_attribute(current_attribute()));
  }
  for (int row = 0; row < screen_rows; ++row)
    for (int column = 0; column < screen_columns; ++column)
      ASSERT_EQ(screen_attribute(column, row), monochrome_attribute(screen_attribute(column, row)))
          << column << "," << row;
  EXPECT_EQ(captured.find('\x1b'), std::string::npos);
}

}  // namespace
