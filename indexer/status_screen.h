// The indexer's full-screen status display: a title panel and a status panel
// with six labelled fields that the run fills in while it works.
//
// The image is a constant 80 x 25 text-mode picture, shown at once; from then
// on only the version text and the value fields change. Each field writer
// also refreshes the time row, so an ESC press is noticed at the next update.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/console.h"

using screen_image = std::array<std::uint8_t, screen_image_bytes>;

// The status screen as the display buffer holds it: character, attribute,
// cell after cell, row after row.
const screen_image& status_screen_image();

// Rows of the value fields; a value is written at column status_value_column,
// cut or padded to status_value_width cells.
inline constexpr int status_row_action = 9;
inline constexpr int status_row_path = 11;
inline constexpr int status_row_url = 12;
inline constexpr int status_row_title = 13;
inline constexpr int status_row_keyword = 14;
inline constexpr int status_row_time = 16;
inline constexpr int status_value_column = 17;
inline constexpr int status_value_width = 59;
inline constexpr std::uint8_t status_value_attribute = 0x1F;

// Shows the image and writes the version over the one in the title line.
void show_status_screen(const char* version);

// Field writers. Path is shown in DOS form and URL in web form; the texts
// passed are not changed.
void status_action(const char* text);
void status_path(const char* text);
void status_url(const char* text);
void status_title(const char* text);
void status_keyword(std::string_view text);

// Blanks Action, Path, URL, Keyword and Page Title.
void clear_status();
