// The status screen image cell by cell, and the field writers on the console.
#include <gtest/gtest.h>

#include <string>

#include "host/console.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

// The character byte comes first and the colour byte second, the order in which image_cell copies
// them out of the image.
struct screen_cell {
  std::uint8_t character;
  std::uint8_t attribute;
};

// The image runs row by row, 80 cells to a row and two bytes to a cell: column 40 of row 4 begins
// at byte (4 * 80 + 40) * 2 = 720. The column is not checked, so 80 would read the first cell of
// the next row.
screen_cell image_cell(int column, int row) {
  const screen_image& image = status_screen_image();
  std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
  return {image[at], image[at + 1]};
}

// Both ends are included: columns 51 to 55 give five characters. With last below first the result
// is empty.
std::string image_text(int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += static_cast<char>(image_cell(column, row).character);
  return text;
}

// In an attribute the low four bits colour the character and the next three its background, so
// 0x4C and 0x4F share one panel background, and 0x1B and 0x1F another. Column 79 lies outside the
// lattice: it holds a space, and its attribute differs between rows.
TEST(StatusScreenImage, CellsFollowTheLayout) {
  struct test_case {
    int column, row;
    std::uint8_t character, attribute;
  } cases[] = {
      // lattice corners, edges, crossings, column 79
      {0, 0, 0xDA, 0x0B},
      {1, 0, 0xC4, 0x0B},
      {2, 0, 0xC2, 0x0B},
      {77, 0, 0xC4, 0x0B},
      {78, 0, 0xBF, 0x0B},
      {79, 0, ' ', 0x0B},
      {0, 6, 0xC3, 0x0B},
      {2, 6, 0xC5, 0x0B},
      {78, 6, 0xB4, 0x0B},
      {79, 6, ' ', 0x07},
      {0, 24, 0xC0, 0x0B},
      {40, 24, 0xC1, 0x0B},
      {78, 24, 0xD9, 0x0B},
      {79, 24, ' ', 0x0F},
      {1, 12, 0xC4, 0x0B},
      {2, 2, 0xC5, 0x0B},
      {77, 9, 0xC4, 0x0B},
      {40, 20, 0xC5, 0x0B},
      // title panel
      {3, 1, 0xDB, 0x4C},
      {4, 1, 0xDF, 0x4C},
      {76, 1, 0xDB, 0x4C},
      {3, 4, 0xDB, 0x4C},
      {40, 4, 0xDC, 0x4C},
      {3, 2, 0xDB, 0x4C},
      {4, 2, ' ', 0x4F},
      {62, 3, ' ', 0x4F},
      {63, 2, ' ', 0x4C},
      {75, 3, ' ', 0x4C},
      {76, 3, 0xDB, 0x4C},
      {31, 2, 'W', 0x4F},
      {51, 2, 'V', 0x4F},
      {55, 2, '0', 0x4F},
      // status panel
      {3, 8, 0xDB, 0x1B},
      {4, 8, 0xDF, 0x1B},
      {75, 10, 0xDF, 0x1B},
      {4, 15, 0xDC, 0x1B},
      {76, 17, 0xDB, 0x1B},
      {3, 9, 0xDB, 0x1B},
      {4, 9, ' ', 0x1F},
      {15, 9, ':', 0x1F},
      {17, 16, ' ', 0x1F},
      {75, 14, ' ', 0x1F},
      {76, 13, 0xDB, 0x1B},
  };
  for (const test_case& c : cases) {
    screen_cell cell = image_cell(c.column, c.row);
    EXPECT_EQ(cell.character, c.character) << "column " << c.column << " row " << c.row;
    EXPECT_EQ(cell.attribute, c.attribute) << "column " << c.column << " row " << c.row;
  }
}

TEST(StatusScreenImage, TextsStandWhereTheRunWritesOverThem) {
  EXPECT_EQ(image_text(2, 31, 55), "Worldgroup Crawlmar V1.00");
  EXPECT_EQ(image_text(2, 51, 55), "V1.00");
  struct screen_label {
    int row;
    std::string text;
  } labels[] = {{9, "Action:"}, {11, "Path:"}, {12, "URL:"}, {13, "Page Title:"}, {14, "Keyword:"}, {16, "Time Left:"}};
  for (const screen_label& label : labels) {
    // Labels are right-aligned to end at column 15. "Page Title:" has 11 characters and starts at
    // column 5, so only column 4 must be blank before it.
    int first = 16 - static_cast<int>(label.text.size());
    EXPECT_EQ(image_text(label.row, first, 15), label.text);
    EXPECT_EQ(image_text(label.row, 4, first - 1), std::string(first - 4, ' '));
  }
  // The credit line is centred between the frame blocks and ends by column 62.
  std::string credit = image_text(3, 4, 75);
  // Positions count from column 4, where the cut text begins; its last index is 71, which is
  // column 75.
  std::size_t first = credit.find_first_not_of(' '), last = credit.find_last_not_of(' ');
  // The arithmetic below would be meaningless on npos, so a blank row ends the test here.
  ASSERT_NE(first, std::string::npos);
  EXPECT_LE(last + 4, 62u);
  // Compares the left margin, first, with the right margin, 71 - last. The values are unsigned, so
  // the smaller is taken from the larger. A difference of one is allowed because an odd-length
  // text cannot be centred exactly in 72 columns.
  EXPECT_LE(first > 71 - last ? first - (71 - last) : (71 - last) - first, 1u);
}

TEST(StatusScreenImage, PanelsLeaveTheLatticeInOtherRows) {
  for (int row : {0, 5, 6, 7, 18, 19, 20, 21, 22, 23, 24})
    for (int column = 3; column <= 76; ++column)
      EXPECT_EQ(image_cell(column, row).attribute, 0x0B) << column << "," << row;
}

class StatusFields : public ::testing::Test {
 protected:
  // The limit of 30 minutes is the figure that the time row is checked against later.
  void SetUp() override {
    console_start_plain(true, &output_);
    start_time_limit(30);
    show_status_screen("V1.00");
  }
  // Ends the console while output_, whose address it was given, still exists.
  void TearDown() override { console_end(); }
  std::string field(int row) { return screen_row_text(row).substr(status_value_column, status_value_width); }
  std::string output_;
};

TEST_F(StatusFields, ValuesAreCutAndPaddedToTheField) {
  std::string long_value(70, 'x');
  status_title(long_value.c_str());
  EXPECT_EQ(field(status_row_title), std::string(59, 'x'));
  EXPECT_EQ(screen_char(76, status_row_title), 0xDB);
  EXPECT_EQ(screen_attribute(76, status_row_title), 0x1B);
  EXPECT_EQ(screen_attribute(17, status_row_title), 0x1F);
  // An empty value must blank the full width, or the x's of the longer title before it would stay
  // visible.
  status_title("");
  EXPECT_EQ(field(status_row_title), std::string(59, ' '));
}

TEST_F(StatusFields, PathAndUrlAreShownInTheirForms) {
  status_path("c:/web/Index.htm");
  status_url("Example.COM\\Sub\\A.HTM");
  EXPECT_EQ(field(status_row_path).substr(0, 16), "C:\\WEB\\INDEX.HTM");
  EXPECT_EQ(field(status_row_url).substr(0, 21), "example.com/sub/a.htm");
  // The version handed over in SetUp lands at column 51 and keeps the title panel's colour.
  EXPECT_EQ(screen_row_text(2).substr(51, 5), "V1.00");
  EXPECT_EQ(screen_attribute(51, 2), 0x4F);
  // Positioned field updates never become lines of plain output.
  EXPECT_EQ(output_, "");
}

// Escape and tab each become one space. Sent on as it is, this escape sequence would clear a
// terminal, so the label in row 9 is checked as well.
TEST_F(StatusFields, ControlBytesInPageTextStayInsideTheField) {
  status_title("A\x1b[2J\tB");
  EXPECT_EQ(field(status_row_title).substr(0, 8), "A [2J B ");
  EXPECT_EQ(screen_row_text(9).substr(9, 7), "Action:");
}

TEST_F(StatusFields, ClearingBlanksFiveFieldsAndTheTimeRowShowsMinutes) {
  status_action("Scanning...");
  status_path("C:\\WEB\\");
  status_url("bbs.example/a.htm");
  status_title("A title");
  status_keyword("keyword");
  EXPECT_EQ(field(status_row_keyword).substr(0, 8), "keyword ");
  clear_status();
  for (int row : {9, 11, 12, 13, 14}) EXPECT_EQ(field(row), std::string(59, ' ')) << row;
  std::string time_row = field(status_row_time);
  // Clearing leaves the time row alone. Either minute count is right, since some of the 30 minutes
  // may have passed since SetUp.
  EXPECT_TRUE(time_row.starts_with("30 Minutes      ") || time_row.starts_with("29 Minutes      ")) << time_row;
}

}  // namespace
