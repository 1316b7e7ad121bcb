// Cells, cursor, printing, the output region, the attribute mapping and the
// image copy.
#include <array>
#include <cstdint>

#include "tests/console/console_fixture.h"

namespace {

TEST_F(ConsoleTest, ClearFillsEveryCellAndHomesTheCursor) {
  // Moved away first, so that finding the cursor at 0,0 afterwards is due to the clear.
  move_cursor(40, 12);
  clear_screen(0x1F);
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      ASSERT_EQ(screen_char(column, row), ' ');
      ASSERT_EQ(screen_attribute(column, row), 0x1F);
    }
  }
  EXPECT_EQ(cursor_column(), 0);
  EXPECT_EQ(cursor_row(), 0);
  EXPECT_EQ(current_attribute(), 0x1F);
}

TEST_F(ConsoleTest, StartHidesTheCursorAndEndShowsIt) {
  EXPECT_FALSE(cursor_visible());
  // TearDown ends the console once more after this, so console_end has to stand being called twice
  // in a row.
  console_end();
  EXPECT_TRUE(cursor_visible());
}

TEST_F(ConsoleTest, PrintingFollowsLineFeedReturnTabAndBackspace) {
  clear_screen(0x07);
  set_attribute(0x4F);
  // The line feed also returns to column 0. X then overwrites c, the tab goes from column 1 to 8,
  // and the backspace puts the cursor back on Y, which Z replaces; the cursor ends at 9.
  console_print("ab\ncd\rX\tY\bZ");
  EXPECT_EQ(row_text(0), "ab");
  EXPECT_EQ(row_text(1), "Xd      Z");
  EXPECT_EQ(screen_attribute(0, 1), 0x4F);
  EXPECT_EQ(screen_attribute(2, 1), 0x07);  // the tab wrote nothing
  EXPECT_EQ(cursor_column(), 9);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(ConsoleTest, AFullRowWrapsOnlyWhenMoreTextFollows) {
  clear_screen(0x07);
  console_print(std::string(80, 'x').c_str());
  EXPECT_EQ(cursor_row(), 0);
  EXPECT_EQ(cursor_column(), 79);
  console_print("\nnext");  // the line feed after a full row adds no blank row
  EXPECT_EQ(row_text(1), "next");
  // "next" and 76 more characters fill row 1 exactly. The wrap stays pending across the call, and
  // the z printed next carries it out and lands at the start of row 2.
  console_print(std::string(76, 'y').c_str());
  console_print("z");
  EXPECT_EQ(screen_char(0, 2), 'z');
}

TEST_F(ConsoleTest, StatusFieldIsCutAndPaddedToItsWidth) {
  clear_screen(0x07);
  std::string long_value(70, 'L');
  struct test_case {
    const char* value;
    std::string expected;
  } cases[] = {{long_value.c_str(), std::string(59, 'L')}, {"", ""}, {"short", "short"}};
  // The screen is not cleared between cases, so the empty value must blank the 59 letters left by
  // the long one.
  for (const test_case& c : cases) {
    set_attribute(0x1F);
    move_cursor(17, 9);
    // The precision .59 cuts a longer value and the width -59 pads a shorter one on the right, so
    // columns 17 to 75 are written each time.
    console_printf("%-59.59s", c.value);
    EXPECT_EQ(row_text(9, 17), c.expected);
    EXPECT_EQ(screen_attribute(75, 9), 0x1F);
    EXPECT_EQ(screen_attribute(76, 9), 0x07) << "column 76 must stay untouched";
    EXPECT_EQ(cursor_row(), 9);
  }
}

TEST_F(ConsoleTest, RegionScrollKeepsTheRowsAboveIt) {
  clear_screen(0x0A);
  console_print("\nBanner\nCredit\n");
  set_output_region(4, 24);
  move_cursor(0, 4);
  for (int i = 1; i <= 30; ++i) console_printf("line %d\n", i);
  EXPECT_EQ(row_text(1), "Banner");
  EXPECT_EQ(row_text(2), "Credit");
  EXPECT_EQ(row_text(4), "line 11");
  EXPECT_EQ(row_text(23), "line 30");
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(screen_attribute(0, 24), 0x0A);
  EXPECT_EQ(cursor_row(), 24);

  release_output_region();
  // The cursor is still on row 24, so this line feed scrolls; with the region released, Banner
  // moves up from row 1 to row 0.
  console_print("\n");
  EXPECT_EQ(row_text(0), "Banner") << "the whole screen scrolls once released";
}

TEST_F(ConsoleTest, BadRegionIsIgnoredAndCoordinatesAreClamped) {
  // Both calls must leave the region as it was: here the top lies below the bottom, and the next
  // one reaches past the screen at both ends.
  set_output_region(10, 5);
  set_output_region(-1, 30);
  move_cursor(200, -3);
  EXPECT_EQ(cursor_column(), 79);
  EXPECT_EQ(cursor_row(), 0);
  EXPECT_EQ(screen_char(500, 500), screen_char(79, 24));
  move_cursor(0, 24);
  console_print("x\n");
  EXPECT_EQ(row_text(23), "x") << "still the whole screen as region";
}

// The background is dropped and the foreground becomes 7, with the intensity and blink bits kept:
// 0x1F gives 0x0F and 0x9E gives 0x8F. A light grey background is the exception and gives 0x70,
// whatever the foreground, intensity or blink, as with 0x7F and 0xF4.
TEST_F(ConsoleTest, MonochromeMapping) {
  struct test_case {
    std::uint8_t in, out;
  } cases[] = {{0x07, 0x07}, {0x00, 0x07}, {0x0A, 0x0F}, {0x1F, 0x0F}, {0x4C, 0x0F},
               {0x4F, 0x0F}, {0x1B, 0x0F}, {0x17, 0x07}, {0x70, 0x70}, {0x7F, 0x70},
               {0xF4, 0x70}, {0x80, 0x87}, {0x9E, 0x8F}, {0x60, 0x07}, {0x3C, 0x0F}};
  for (const test_case& c : cases) {
    EXPECT_EQ(monochrome_attribute(c.in), c.out) << std::hex << int(c.in);
    start(false);
    EXPECT_EQ(map_attribute(c.in), c.out);
    clear_screen(c.in);
    EXPECT_EQ(screen_attribute(5, 5), c.out);
    start(true);
    EXPECT_EQ(map_attribute(c.in), c.in);
  }
}

TEST_F(ConsoleTest, ImageIsCopiedUnchangedEvenInMonochrome) {
  start(false);
  std::array<std::uint8_t, screen_image_bytes> image{};
  for (int i = 0; i < screen_image_bytes; i += 2) {
    image[i] = static_cast<std::uint8_t>(0xB0 + (i / 2) % 40);
    // The attributes run through all 256 values, so many are ones the mapping would change: cell
    // 31 holds 0x1F, which would turn into 0x0F.
    image[i + 1] = static_cast<std::uint8_t>(i / 2 % 256);
  }
  move_cursor(3, 7);
  show_screen_image(image.data());
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      std::size_t at = (static_cast<std::size_t>(row) * screen_columns + column) * 2;
      ASSERT_EQ(screen_char(column, row), image[at]);
      ASSERT_EQ(screen_attribute(column, row), image[at + 1]);
    }
  }
  // Showing an image leaves the cursor where it was put before.
  EXPECT_EQ(cursor_column(), 3);
  EXPECT_EQ(cursor_row(), 7);
  set_attribute(0x4F);
  move_cursor(51, 2);
  console_print("V1.00");
  EXPECT_EQ(row_text(2, 51).substr(0, 5), "V1.00");
  EXPECT_EQ(screen_attribute(51, 2), 0x0F) << "printed text still goes through the mapping";
}

}  // namespace
