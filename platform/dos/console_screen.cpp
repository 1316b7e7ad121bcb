// The cell buffer: cursor, attributes, output region, text and ANSI
// sequences. Every change ends in display_changed, which decides whether
// the terminal is redrawn now. A field write may wait (see held_field);
// every other entry here writes it first.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/console_state.h"

namespace {

console_state state;
bool started = false;

// A status display rewrites one field for every word it handles, far more
// often than anyone looks: the last field write waits here until the next
// console call, so only the last of a run of writes to a field is made.
struct held_field {
  bool waiting = false;
  int column = 0;
  int row = 0;
  int width = 0;
  std::uint8_t attribute = 0;
  std::string text;  // cut to the width; zero and control bytes not yet blanked
};
held_field held;

constexpr std::uint8_t blank = ' ';
constexpr int last_column = screen_columns - 1;
constexpr int last_row = screen_rows - 1;

// ANSI colour numbers (red = 1, blue = 4) to the display's (blue = 1, red = 4).
constexpr std::uint8_t ansi_to_display_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int clamp_column(int column) { return std::clamp(column, 0, last_column); }
int clamp_row(int row) { return std::clamp(row, 0, last_row); }

std::size_t cell_offset(int column, int row) {
  return (static_cast<std::size_t>(clamp_row(row)) * screen_columns + clamp_column(column)) * 2;
}

void fill_cells(int first_column, int row, int last, std::uint8_t attribute) {
  for (int column = first_column; column <= last; ++column) {
    std::size_t at = cell_offset(column, row);
    state.cells[at] = blank;
    state.cells[at + 1] = attribute;
  }
}

void fill_screen(std::uint8_t attribute) {
  for (int row = 0; row < screen_rows; ++row) fill_cells(0, row, last_column, attribute);
  state.column = 0;
  state.row = 0;
  state.pending_wrap = false;
  state.full_screen = false;
}

void scroll_region() {
  std::size_t row_bytes = screen_columns * 2;
  std::uint8_t* top = state.cells.data() + cell_offset(0, state.region_top);
  std::memmove(top, top + row_bytes, row_bytes * (state.region_bottom - state.region_top));
  fill_cells(0, state.region_bottom, last_column, state.attribute);
}

void line_feed() {
  state.pending_wrap = false;
  if (state.row == state.region_bottom) {
    scroll_region();
  } else if (state.row < last_row) {
    ++state.row;
  }
}

void put_char(std::uint8_t c) {
  if (state.pending_wrap) {
    state.column = 0;
    line_feed();
  }
  std::size_t at = cell_offset(state.column, state.row);
  state.cells[at] = c;
  state.cells[at + 1] = state.attribute;
  if (state.column == last_column) {
    state.pending_wrap = true;
  } else {
    ++state.column;
  }
}

void write_byte(std::uint8_t c) {
  switch (c) {
    case '\n':  // as text-mode output does: a new line starts at column 0
      state.column = 0;
      line_feed();
      break;
    case '\r':
      state.column = 0;
      state.pending_wrap = false;
      break;
    case '\b':
      if (state.column > 0) --state.column;
      state.pending_wrap = false;
      break;
    case '\t':
      state.column = std::min(last_column, (state.column / 8 + 1) * 8);
      state.pending_wrap = false;
      break;
    case '\a':
      break;
    default:
      put_char(c);
      break;
  }
}

void set_requested_attribute(std::uint8_t attribute) {
  state.requested_attribute = attribute;
  state.attribute = map_attribute(attribute);
}

// Numbers of an ESC[ sequence; an empty one is -1 so each command applies
// its own default. Very long numbers are held at a bound.
std::vector<int> ansi_numbers() {
  std::vector<int> numbers;
  int value = -1;
  for (char c : state.ansi_parameters) {
    if (c >= '0' && c <= '9') {
      value = std::min(9999, (value < 0 ? 0 : value * 10) + (c - '0'));
    } else if (c == ';') {
      numbers.push_back(value);
      value = -1;
    }
  }
  numbers.push_back(value);
  return numbers;
}

int number_or(const std::vector<int>& numbers, std::size_t i, int fallback) {
  return i < numbers.size() && numbers[i] >= 0 ? numbers[i] : fallback;
}

void ansi_colours(const std::vector<int>& numbers) {
  std::uint8_t a = state.requested_attribute;
  for (int n : numbers) {
    if (n <= 0)
      a = 0x07;
    else if (n == 1)
      a |= 0x08;
    else if (n == 5)
      a |= 0x80;
    else if (n == 22)
      a &= 0xF7;
    else if (n >= 30 && n <= 37)
      a = (a & 0xF8) | ansi_to_display_colour[n - 30];
    else if (n >= 40 && n <= 47)
      a = (a & 0x8F) | (ansi_to_display_colour[n - 40] << 4);
  }
  set_requested_attribute(a);
}

void ansi_command(char final) {
  std::vector<int> numbers = ansi_numbers();
  int count = std::max(1, number_or(numbers, 0, 1));
  switch (final) {
    case 'm':
      ansi_colours(numbers);
      return;
    case 'J':
      if (number_or(numbers, 0, 0) == 2) fill_screen(state.attribute);
      return;
    case 'K': {
      int mode = number_or(numbers, 0, 0);
      fill_cells(mode == 0 ? state.column : 0, state.row, mode == 1 ? state.column : last_column, state.attribute);
      return;
    }
    case 'H':
    case 'f':
      state.row = clamp_row(number_or(numbers, 0, 1) - 1);
      state.column = clamp_column(number_or(numbers, 1, 1) - 1);
      break;
    case 'A':
      state.row = clamp_row(state.row - count);
      break;
    case 'B':
      state.row = clamp_row(state.row + count);
      break;
    case 'C':
      state.column = clamp_column(state.column + count);
      break;
    case 'D':
      state.column = clamp_column(state.column - count);
      break;
    default:
      return;  // not one we obey: swallowed
  }
  state.pending_wrap = false;
}

// Feeds one byte through the ANSI interpreter; true when it is text.
bool ansi_byte(std::uint8_t c) {
  constexpr std::size_t parameter_limit = 64;
  switch (state.ansi_state) {
    case 0:
      if (c != 27) return true;
      state.ansi_state = 1;
      return false;
    case 1:
      state.ansi_state = c == '[' ? 2 : 0;
      state.ansi_parameters.clear();
      return false;
    default:
      if (c >= 0x20 && c <= 0x3F) {
        if (state.ansi_parameters.size() < parameter_limit) state.ansi_parameters.push_back(c);
        return false;
      }
      state.ansi_state = 0;
      if (c >= 0x40 && c <= 0x7E) {
        ansi_command(static_cast<char>(c));
        return false;
      }
      return c != 27 ? true : ansi_byte(c);  // a broken sequence: the byte is text again
  }
}

// The characters a field shows: the text up to its first zero byte, its
// control bytes as blanks, then blanks to the width.
template <typename Put>
void field_chars(std::string_view text, int width, Put put) {
  bool ended = false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(width); ++at) {
    const auto c = !ended && at < text.size() ? static_cast<std::uint8_t>(text[at]) : blank;
    ended = ended || c == 0;
    put(at, c < 0x20 ? blank : c);
  }
}

// What set_attribute, move_cursor and console_print of the padded text do
// when the field lies before the last column, no sequence is open and an
// image is shown (so nothing goes to the plain output).
void write_held_field() {
  if (!held.waiting) return;
  held.waiting = false;
  set_requested_attribute(held.attribute);
  std::uint8_t* cells = state.cells.data() + cell_offset(held.column, held.row);
  field_chars(held.text, held.width, [cells](std::size_t at, std::uint8_t c) {
    cells[2 * at] = c;
    cells[2 * at + 1] = state.attribute;
  });
  state.column = held.column + held.width;
  state.row = held.row;
  state.pending_wrap = false;
}

bool can_hold(int column, int row, int width) {
  return state.full_screen && state.ansi_state == 0 && column >= 0 && row >= 0 && row <= last_row &&
         column + width <= last_column;
}

bool same_field(int column, int row, int width, std::uint8_t attribute) {
  return held.waiting && held.column == column && held.row == row && held.width == width && held.attribute == attribute;
}

}  // namespace

console_state& console_screen() {
  write_held_field();
  return state;
}

void reset_console_screen(bool colour) {
  held.waiting = false;
  state = console_state{};
  state.colour = colour;
  fill_screen(0x07);
}

void console_start() {
  if (started) return;
  reset_console_screen(true);
  display_start_auto();
  state.colour = choose_console_colour(display_is_colour_terminal());
  started = true;
  hide_cursor();
}

void console_start_plain(bool colour, std::string* capture) {
  if (started) return;
  reset_console_screen(colour);
  display_start_plain(capture);
  started = true;
  hide_cursor();
}

void console_end() {
  if (!started) return;
  started = false;
  show_cursor();
  display_end();
}

bool console_is_colour() { return state.colour; }

std::uint8_t monochrome_attribute(std::uint8_t attribute) {
  if ((attribute & 0x70) == 0x70) return 0x70;
  return (attribute & 0x88) | 0x07;
}

std::uint8_t map_attribute(std::uint8_t attribute) {
  return state.colour ? attribute : monochrome_attribute(attribute);
}

void hide_cursor() {
  write_held_field();
  state.cursor_shown = false;
  display_changed();
}

void show_cursor() {
  write_held_field();
  state.cursor_shown = true;
  display_changed();
}

bool cursor_visible() {
  write_held_field();
  return state.cursor_shown;
}

void set_attribute(std::uint8_t attribute) {
  write_held_field();
  set_requested_attribute(attribute);
}

std::uint8_t current_attribute() {
  write_held_field();
  return state.attribute;
}

void clear_screen(std::uint8_t attribute) {
  write_held_field();
  set_requested_attribute(attribute);
  fill_screen(state.attribute);
  display_changed();
}

void set_output_region(int top, int bottom) {
  write_held_field();
  if (top < 0 || top > bottom || bottom > last_row) return;
  state.region_top = top;
  state.region_bottom = bottom;
}

void release_output_region() {
  write_held_field();
  state.region_top = 0;
  state.region_bottom = last_row;
}

void move_cursor(int column, int row) {
  write_held_field();
  state.column = clamp_column(column);
  state.row = clamp_row(row);
  state.pending_wrap = false;
  display_changed();
}

int cursor_column() {
  write_held_field();
  return state.column;
}

int cursor_row() {
  write_held_field();
  return state.row;
}

namespace {

// The printable bytes at text that go into the cursor's row before its last
// column, outside a sequence: they are stored at once. (The last column,
// control bytes and sequences take the byte-by-byte way.)
std::size_t put_run(const char* text) {
  if (state.ansi_state != 0 || state.pending_wrap) return 0;
  const auto room = static_cast<std::size_t>(last_column - state.column);
  std::size_t run = 0;
  while (run < room && static_cast<std::uint8_t>(text[run]) >= 0x20) ++run;
  std::uint8_t* cell = state.cells.data() + cell_offset(state.column, state.row);
  for (std::size_t i = 0; i < run; ++i, cell += 2) {
    cell[0] = static_cast<std::uint8_t>(text[i]);
    cell[1] = state.attribute;
  }
  state.column += static_cast<int>(run);
  return run;
}

}  // namespace

void console_print(const char* text) {
  write_held_field();
  if (text == nullptr) return;
  // Plain output keeps the text's own bytes, without the sequences, and
  // only while no full-screen image is up.
  std::string plain;
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::size_t run = put_run(p)) {
      if (!state.full_screen) plain.append(p, run);
      p += run - 1;
      continue;
    }
    auto c = static_cast<std::uint8_t>(*p);
    if (!ansi_byte(c)) continue;
    write_byte(c);
    if (!state.full_screen) plain.push_back(*p);
  }
  if (!plain.empty()) display_plain(plain);
  display_changed();
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    console_print(text.c_str());
  }
  va_end(again);
}

void show_screen_image(const std::uint8_t* image) {
  write_held_field();
  if (image == nullptr) return;
  std::memcpy(state.cells.data(), image, screen_image_bytes);
  state.full_screen = true;
  display_changed();
}

void console_field(int column, int row, int width, std::uint8_t attribute, std::string_view text) {
  width = std::max(width, 0);
  text = text.substr(0, static_cast<std::size_t>(width));
  if (!same_field(column, row, width, attribute)) {
    write_held_field();
    if (!can_hold(column, row, width)) {
      std::string shown(static_cast<std::size_t>(width), static_cast<char>(blank));
      field_chars(text, width, [&shown](std::size_t at, std::uint8_t c) { shown[at] = static_cast<char>(c); });
      set_attribute(attribute);
      move_cursor(column, row);
      console_print(shown.c_str());
      return;
    }
    held.waiting = true;
    held.column = column;
    held.row = row;
    held.width = width;
    held.attribute = attribute;
  }
  held.text.assign(text);
  display_changed();
}

std::uint8_t screen_char(int column, int row) {
  write_held_field();
  return state.cells[cell_offset(column, row)];
}

std::uint8_t screen_attribute(int column, int row) {
  write_held_field();
  return state.cells[cell_offset(column, row) + 1];
}

std::string screen_row_text(int row) {
  std::string text(screen_columns, ' ');
  for (int column = 0; column < screen_columns; ++column) text[column] = static_cast<char>(screen_char(column, row));
  return text;
}
