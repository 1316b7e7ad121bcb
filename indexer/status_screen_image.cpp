// The status screen picture, drawn from its few rules once: a box lattice
// behind everything, a red title panel and a blue status panel on top.
#include <cstring>

#include "common/product.h"
#include "indexer/status_screen.h"

namespace {

constexpr std::uint8_t lattice_attribute = 0x0B;
constexpr std::uint8_t title_frame_attribute = 0x4C;
constexpr std::uint8_t title_text_attribute = 0x4F;
constexpr std::uint8_t status_frame_attribute = 0x1B;

constexpr std::uint8_t full_block = 0xDB;
constexpr std::uint8_t upper_half = 0xDF;
constexpr std::uint8_t lower_half = 0xDC;

// Panels span these columns; their frame is the two outer ones.
constexpr int panel_left = 3;
constexpr int panel_right = 76;
// Title text cells from here on keep the frame's colour.
constexpr int title_bright_last = 62;

constexpr const char* title_line = "Worldgroup Crawlmar V1.00";
constexpr int title_line_column = 31;

struct screen_label {
  int row;
  const char* text;
};
constexpr screen_label labels[] = {
    {status_row_action, "Action:"},    {status_row_path, "Path:"},       {status_row_url, "URL:"},
    {status_row_title, "Page Title:"}, {status_row_keyword, "Keyword:"}, {status_row_time, "Time Left:"},
};
constexpr int label_last_column = 15;

void put(screen_image& image, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  std::size_t at = static_cast<std::size_t>(row * screen_columns + column) * 2;
  image[at] = character;
  image[at + 1] = attribute;
}

void put_text(screen_image& image, int column, int row, const char* text) {
  for (std::size_t i = 0; text[i] != 0; ++i)
    image[static_cast<std::size_t>(row * screen_columns + column + static_cast<int>(i)) * 2] =
        static_cast<std::uint8_t>(text[i]);
}

void draw_lattice(screen_image& image) {
  for (int row = 0; row < screen_rows; ++row) {
    // Left edge, crossing, right edge of this row: top, middle or bottom.
    std::uint8_t left = 0xC3, cross = 0xC5, right = 0xB4, last_attribute = 0x07;
    if (row == 0) left = 0xDA, cross = 0xC2, right = 0xBF, last_attribute = lattice_attribute;
    if (row == screen_rows - 1) left = 0xC0, cross = 0xC1, right = 0xD9, last_attribute = 0x0F;
    put(image, 0, row, left, lattice_attribute);
    for (int column = 1; column < 78; ++column)
      put(image, column, row, column % 2 == 1 ? 0xC4 : cross, lattice_attribute);
    put(image, 78, row, right, lattice_attribute);
    put(image, 79, row, ' ', last_attribute);
  }
}

// A row of a panel: frame blocks at both ends, inner cells given.
void draw_panel_row(screen_image& image, int row, std::uint8_t inner, std::uint8_t inner_attribute,
                    std::uint8_t frame_attribute) {
  put(image, panel_left, row, full_block, frame_attribute);
  for (int column = panel_left + 1; column < panel_right; ++column) put(image, column, row, inner, inner_attribute);
  put(image, panel_right, row, full_block, frame_attribute);
}

void draw_title_panel(screen_image& image) {
  draw_panel_row(image, 1, upper_half, title_frame_attribute, title_frame_attribute);
  draw_panel_row(image, 4, lower_half, title_frame_attribute, title_frame_attribute);
  for (int row = 2; row <= 3; ++row) {
    draw_panel_row(image, row, ' ', title_text_attribute, title_frame_attribute);
    for (int column = title_bright_last + 1; column < panel_right; ++column)
      put(image, column, row, ' ', title_frame_attribute);
  }
  put_text(image, title_line_column, 2, title_line);
  // Centred between the frame blocks; short enough to end by column 62.
  int inner_width = panel_right - panel_left - 1;
  int credit_length = static_cast<int>(std::strlen(credit_line));
  put_text(image, panel_left + 1 + (inner_width - credit_length) / 2, 3, credit_line);
}

void draw_status_panel(screen_image& image) {
  for (int row : {8, 10}) draw_panel_row(image, row, upper_half, status_frame_attribute, status_frame_attribute);
  for (int row : {15, 17}) draw_panel_row(image, row, lower_half, status_frame_attribute, status_frame_attribute);
  for (const screen_label& label : labels) {
    draw_panel_row(image, label.row, ' ', status_value_attribute, status_frame_attribute);
    put_text(image, label_last_column + 1 - static_cast<int>(std::strlen(label.text)), label.row, label.text);
  }
}

screen_image draw_status_screen() {
  screen_image image{};
  draw_lattice(image);
  draw_title_panel(image);
  draw_status_panel(image);
  return image;
}

}  // namespace

const screen_image& status_screen_image() {
  static const screen_image image = draw_status_screen();
  return image;
}
