// On a terminal: drawn with ANSI sequences and code page 437 as Unicode,
// raw keys, and the terminal put back however the program ends.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/console_cp437.h"
#include "tests/console/child_run.h"

namespace {

// Reading keys without Enter needs ICANON off, so finding both flags set again shows that the
// child put the modes back.
bool line_mode(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO); }

// Triggers are single words: unchanged blanks between words are not redrawn.

// The last cursor switch the program sent.
bool cursor_shown_at_end(const std::string& output) {
  std::size_t shown = output.rfind("\x1b[?25h");
  std::size_t hidden = output.rfind("\x1b[?25l");
  // The cursor counts as shown when a show sequence was sent and no hide came after it. A missing
  // hide needs its own test because npos is the largest value and would compare as later than any
  // position.
  return shown != std::string::npos && (hidden == std::string::npos || hidden < shown);
}

TEST(Cp437, BoxAndBlockCharacters) {
  struct test_case {
    unsigned char byte;
    const char* glyph;
  } cases[] = {{0xDA, "┌"}, {0xC4, "─"}, {0xC2, "┬"}, {0xBF, "┐"}, {0xC5, "┼"}, {0xD9, "┘"}, {0xDB, "█"}, {0xDF, "▀"},
               {0xDC, "▄"}, {0xB0, "░"}, {0x82, "é"}, {0xE1, "ß"}, {'A', "A"},  {0x00, " "}, {0x7F, "⌂"}};
  for (const test_case& c : cases) EXPECT_STREQ(cp437_utf8(c.byte), c.glyph) << int(c.byte);
  // In UTF-8 a character of one byte is ASCII, so a size of at least two proves that each byte of
  // the upper half has a glyph outside ASCII.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string glyph = cp437_utf8(static_cast<unsigned char>(b));
    EXPECT_GE(glyph.size(), 2u) << "byte " << b << " must be a non-ASCII character";
  }
}

TEST(Terminal, DrawsCellsAndPutsTheTerminalBack) {
  // With an empty trigger the scene runs through by itself, with nothing typed and no signal sent.
  child_result child = run_child_on_terminal("status", "", "", false);
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_NE(child.output.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(child.output.find("after"), std::string::npos);
  EXPECT_TRUE(cursor_shown_at_end(child.output));
  EXPECT_TRUE(line_mode(child.terminal_after));
}

TEST(Terminal, AFieldWriteThatWaitsIsDrawnAtTheKeyWaitAndAtTheEnd) {
  // The key is typed only once the first text is on the terminal.
  child_result child = run_child_on_terminal("field", "Waiting", "x", false);
  // The child waits in read_key after the first field. Were that text not drawn before the wait,
  // the trigger would not appear, no key would be typed, and the run would end at the deadline
  // with -1.
  EXPECT_EQ(child.exit_status, 0);
  std::size_t first = child.output.find("Waiting");
  ASSERT_NE(first, std::string::npos);
  // No key wait follows this field in the scene, so it is console_end that has to draw it.
  // Searching from the first match also checks the order.
  EXPECT_NE(child.output.find("Ending", first), std::string::npos);
}

TEST(Terminal, KeysArriveWithoutEnter) {
  child_result child = run_child_on_terminal("wait", "Press", "x", false);
  EXPECT_EQ(child.exit_status, 0);
  // 120 is the code of x, which was typed without a line end; in line mode the child would have
  // gone on waiting.
  EXPECT_NE(child.output.find("key=120"), std::string::npos);
  EXPECT_TRUE(line_mode(child.terminal_after));
}

TEST(Terminal, ArrowKeyIsNotEscape) {
  child_result child = run_child_on_terminal("wait", "Press", "\x1b[A", false);
  EXPECT_EQ(child.exit_status, 0);
  // The three bytes of the arrow key must be taken as one key, reported as 0. Reading them singly
  // would give 27, the code for ESC.
  EXPECT_NE(child.output.find("key=0"), std::string::npos);
  EXPECT_EQ(child.output.find("key=27"), std::string::npos);
}

TEST(Terminal, PutBackAfterFatalErrorAndSignal) {
  child_result fatal = run_child_on_terminal("fatal", "", "", false);
  EXPECT_EQ(fatal.exit_status, 90);
  std::size_t message = fatal.output.find("BROKEN");
  ASSERT_NE(message, std::string::npos);
  // Only the output before the message is examined, so a cursor switched on after it would not
  // pass.
  EXPECT_TRUE(cursor_shown_at_end(fatal.output.substr(0, message)))
      << "the terminal is restored before the message is shown";
  EXPECT_TRUE(line_mode(fatal.terminal_after));

  // The signal is sent once "waiting" is on the terminal, when the screen is in use and the scene
  // has just a key wait left. SIGTERM is 15, so the expected status is 143.
  child_result stopped = run_child_on_terminal("hang", "waiting", "", true);
  EXPECT_EQ(stopped.exit_status, 128 + SIGTERM);
  EXPECT_TRUE(cursor_shown_at_end(stopped.output));
  EXPECT_TRUE(line_mode(stopped.terminal_after));
}

}  // namespace
