// What a program prints when its standard output is not a terminal: its
// text lines, no escape sequences, no status-screen updates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/message_file.h"
#include "platform/dos/console_state.h"
#include "tests/console/child_run.h"
#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The scene sets a region and moves the cursor to row 4 between its prints. Neither adds blank
// lines here: the lines break just where the printed text has a line feed.
TEST(PlainOutput, UsageScreenIsPrintedAsLines) {
  child_result child = run_child_on_pipes("usage", "");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output,
            "\nCrawlmar Tester V1.00\n"
            "  Crawlmar V1.00\n"
            "Usage: indextest <keyword>\n");
}

// The scene prints "Scanning" at column 17 while an image is shown, and that word must be missing
// here. The clear after it turns line output back on, so "after" comes through.
TEST(PlainOutput, StatusScreenUpdatesStayOnTheScreen) {
  child_result child = run_child_on_pipes("status", "");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, "before\nafter\n");
}

// The child runs in a new directory that is empty when no files are passed, so it cannot pick up a
// settings file there.
TEST(PlainOutput, WithoutSettingsFileAPipeIsMonochrome) {
  child_result child = run_child_on_pipes("colour", "");
  EXPECT_EQ(child.output, "monochrome\n");
}

TEST_F(ConsoleTest, FieldUpdatesAfterAnImageAreNotOutputUntilTheNextClear) {
  std::uint8_t image[screen_image_bytes];
  for (int i = 0; i < screen_image_bytes; i += 2) {
    // Blank cells let row_text cut the row right after the field's text; other characters from
    // column 76 on would stay in the result.
    image[i] = ' ';
    image[i + 1] = 0x1F;
  }
  show_screen_image(image);
  move_cursor(17, 11);
  console_printf("%-59.59s", "C:\\WGSERV\\WEBPAGES");
  EXPECT_EQ(captured, "");
  EXPECT_EQ(row_text(11, 17), "C:\\WGSERV\\WEBPAGES");
  clear_screen(0x0A);
  console_print("\nCrawlmar V1.00\n");
  // The field text is missing even now: the clear resumes output but does not bring back what was
  // printed over the image.
  EXPECT_EQ(captured, "\nCrawlmar V1.00\n");
}

// COLOR gives colour whatever the display is, AUTO follows the display, and the other values give
// monochrome. Case and trailing blanks or tabs do not matter, but a leading blank, a trailing
// carriage return or an extra letter, as in COLORS, stops the match.
TEST(ColourSetting, OptionOneDecides) {
  struct test_case {
    const char* option;
    bool display_colour;
    bool colour;
  } cases[] = {{"COLOR", false, true},  {"color", false, true},  {"COLOR  ", false, true}, {"AUTO", true, true},
               {"AUTO", false, false},  {"auto", true, true},    {"MONO", true, false},    {"", true, false},
               {"COLORS", true, false}, {"AUTO\t ", true, true}, {" COLOR", false, false}, {"COLOR\r", false, false}};
  for (const test_case& c : cases) {
    EXPECT_EQ(colour_from_setting(c.option, c.display_colour), c.colour)
        << '"' << c.option << "\" display colour " << c.display_colour;
  }
}

}  // namespace

namespace {

// The host's console settings, compiled as the host compiles them.
std::string compiled_settings(const std::string& option_one, const std::string& type) {
  const temp_directory directory("console_settings_", temp_directory::current::leave);
  const std::string source = directory / "BBSMAJOR.MSG";
  const std::string target = directory / "BBSMAJOR.MCV";
  // With COLOR and T this writes the single line "DSPMODE {COLOR} T Display". For a choice option
  // the braces hold the prompt and the value, and the type lists the choices.
  write_file(source, "DSPMODE {" + option_one + "} " + type + " Display\n");
  compile_message_file(source.c_str(), target.c_str());
  // The bytes are read into the result before the directory goes out of scope and its files are
  // removed.
  return read_whole(target);
}

TEST(ColourSetting, SettingsFileInTheWorkingDirectoryDecides) {
  struct test_case {
    const char* option;
    const char* type;
    const char* file_name;
    const char* shown;
  } cases[] = {{"COLOR", "T", "bbsmajor.mcv", "colour\n"},
               {"COLOR", "T", "BBSMAJOR.MCV", "colour\n"},
               {"AUTO", "T", "bbsmajor.mcv", "monochrome\n"},  // a pipe is no colour display
               {"MONO", "T", "bbsmajor.mcv", "monochrome\n"},
               // A choice option: its prompt stands before the value.
               {"Console display: COLOR", "E AUTO COLOR MONO", "bbsmajor.mcv", "colour\n"},
               {"Console display: MONO", "E AUTO COLOR MONO", "bbsmajor.mcv", "monochrome\n"}};
  for (const test_case& c : cases) {
    // The compiled bytes are put into the child's working directory under the name being tried, so
    // the upper and lower case spellings are both looked up by a real program start.
    child_result child = run_child_on_pipes("colour", "", {{c.file_name, compiled_settings(c.option, c.type)}});
    EXPECT_EQ(child.output, c.shown) << c.option << " in " << c.file_name;
  }
}

}  // namespace
