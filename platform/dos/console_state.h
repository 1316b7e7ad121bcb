// What the console's files share: the cell buffer with its cursor and
// modes (console_screen.cpp), and the display that shows it on a terminal
// or as plain text (console_display.cpp). Not part of the seam.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/console.h"

struct console_state {
  std::array<std::uint8_t, screen_image_bytes> cells{};
  int column = 0;
  int row = 0;
  bool cursor_shown = true;
  bool pending_wrap = false;                // a character went into column 79
  std::uint8_t attribute = 0x07;            // after map_attribute
  std::uint8_t requested_attribute = 0x07;  // before it, so ANSI colours can change one part
  bool colour = true;
  int region_top = 0;
  int region_bottom = screen_rows - 1;
  bool full_screen = false;  // an image is shown: printing is not output lines
  int ansi_state = 0;        // 0 text, 1 after ESC, 2 inside ESC[
  std::string ansi_parameters;
};

console_state& console_screen();

// Blanks the cells (blank, 0x07) and puts every mode back as at start.
void reset_console_screen(bool colour);

// The display. display_start_auto decides terminal or plain from the
// process's standard streams; display_start_plain never draws.
void display_start_auto();
void display_start_plain(std::string* capture);
void display_end();
bool display_is_colour_terminal();
// Cells or cursor changed: redraws when 50 ms have passed since the last draw.
void display_changed();
// Draws now and flushes plain output (before a key wait, at the end).
void display_now();
// Text that goes out as plain output lines when the display is plain.
void display_plain(std::string_view bytes);

// The keyboard's raw mode on a terminal, put back by display_end and on
// every exit path.
void keyboard_take_terminal();

// Colour or monochrome from option 1 of the host's console settings file
// (see console_start); pure, so it can be tested without the file.
bool colour_from_setting(std::string_view option_text, bool display_colour);
// Reads "bbsmajor.mcv" in the current directory when it is there.
bool choose_console_colour(bool display_colour);
