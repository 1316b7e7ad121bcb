// The text console of the DOS programs: an 80 x 25 screen of cells.
//
// The indexer, indextest and msgsets draw on this screen the way they would
// on the colour text-mode display: each cell is a character byte (code page
// 437) and an attribute byte (foreground in bits 0-3, background in bits 4-6,
// blink in bit 7). Everything the programs show goes through these calls;
// the cell buffer is the truth, and tests read it directly.
//
// Where the screen goes (decided by console_start):
// - Standard output is a terminal: the cells are drawn with ANSI sequences,
//   code page 437 shown as Unicode, changed cells only, at most every 50 ms,
//   and whenever the program waits for a key and at the end. The terminal's
//   cursor, attributes and keyboard mode are put back on every exit path
//   (return from main or exit, fatal_error, SIGINT, SIGTERM).
// - Otherwise: no escape sequences ever reach standard output. Text printed
//   with console_print / console_printf goes out plainly, byte for byte, with
//   line feeds as line ends (ANSI sequences in it change the cells only). Once
//   a full-screen image has been shown (show_screen_image), printed text
//   changes the cell buffer only, until the next clear_screen: positioned
//   field updates of a status screen are not lines of output.
//
// Attributes: every attribute a program sets (set_attribute, clear_screen,
// ANSI colours) passes through map_attribute; images copied with
// show_screen_image are stored as they are.
//
// Coordinates are counted from 0: column 0..79, row 0..24. Values outside
// are clamped to the screen.
//
// Single-threaded: call from the program's one thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int screen_image_bytes = screen_columns * screen_rows * 2;  // 4000

// Starts the console: hides the cursor, blanks the cells (blank, 0x07),
// chooses colour or monochrome, and takes over the terminal when standard
// output is one. Colour: when "bbsmajor.mcv" is in the current directory its
// option 1 decides ("COLOR" colour, "AUTO" the display: colour when standard
// output is a colour terminal, anything else monochrome); without that file
// the display decides. Calling it again does nothing.
// REQUIRES: called before the program opens its own option file, since
// reading the settings file replaces the option reader's current file.
void console_start();

// Tests: like console_start, but never a terminal and the colour mode fixed.
// When capture is not nullptr, the plain output is appended to *capture
// instead of standard output; it must stay valid until console_end.
void console_start_plain(bool colour, std::string* capture);

// Ends the console: last redraw, normal cursor shown, terminal put back,
// plain output flushed. Runs by itself at exit; calling it again does nothing.
// console_start may be called again afterwards (tests).
void console_end();

// True when attributes are shown in colour, false for monochrome.
bool console_is_colour();

// The one attribute mapping: unchanged in colour; in monochrome, 0x70 when
// all background bits (0x70) are set, else (attribute AND 0x88) OR 0x07.
std::uint8_t map_attribute(std::uint8_t attribute);
std::uint8_t monochrome_attribute(std::uint8_t attribute);  // the monochrome rule itself

void hide_cursor();
void show_cursor();
bool cursor_visible();

// The attribute of printed text and of cells blanked by scrolling, ESC[K,
// ESC[2J. Stored through map_attribute.
void set_attribute(std::uint8_t attribute);
std::uint8_t current_attribute();

// Every cell becomes a blank with the (mapped) attribute, which also becomes
// the current attribute; the cursor goes to column 0 of row 0. Ends the
// full-screen state of show_screen_image. The output region is kept.
void clear_screen(std::uint8_t attribute);

// Output region: line feeds at its bottom row scroll rows top..bottom up by
// one, the new bottom row blanked with the current attribute. The rest of the
// screen never moves. REQUIRES 0 <= top <= bottom <= 24 (else ignored).
void set_output_region(int top, int bottom);
// Back to the whole screen, rows 0..24.
void release_output_region();

void move_cursor(int column, int row);
int cursor_column();
int cursor_row();

// Writes text at the cursor with the current attribute. Line feed: column 0
// of the next row of the region (scrolling at its bottom), as text-mode
// output ends a line; carriage return: column 0;
// backspace: one column left; tab: next multiple of 8. A character written
// in column 79 leaves the cursor there; the next character first moves to
// column 0 of the next row. ANSI sequences are obeyed (ESC[2J clear and
// home, ESC[<r>;<c>H and ESC[<r>;<c>f position from 1, ESC[K clear to end
// of line, ESC[<n>;...m colours: 0 reset, 1 bright, 30-37 foreground, 40-47
// background; ESC[<n>A/B/C/D cursor moves); other sequences are swallowed.
// A sequence may be split across calls.
void console_print(const char* text);

// printf-style console_print. The format is always the program's own; text
// from outside goes in as a "%s" argument.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A value field of a full-screen display: the same as set_attribute,
// move_cursor(column, row) and console_print of the text (up to its first
// zero byte) cut to width and padded with blanks to it, except that bytes
// below 0x20 show as blanks, so text from outside cannot move the cursor out
// of its field. While an image is shown the write may be held back and
// replaced by the next write to the same field; every other console call
// (a draw and a key wait included) and every read of the cells or the cursor
// applies it first, so nothing can see that it waited.
void console_field(int column, int row, int width, std::uint8_t attribute, std::string_view text);

// Off a terminal: writes the text and a line feed to the plain output at
// once, even while a full-screen image is shown, so that a script sees a
// long run's progress; the cells are not changed. On a terminal: nothing
// (the screen itself shows the progress).
void console_plain_line(const char* text);

// Copies a full-screen image at once: screen_image_bytes bytes, row after
// row, character byte then attribute byte per cell, stored unchanged. From
// then on printed text changes the cells only (see above).
void show_screen_image(const std::uint8_t* image);

// Reading the cells back (tests, and the indexer's own tests).
std::uint8_t screen_char(int column, int row);
std::uint8_t screen_attribute(int column, int row);
// The 80 character bytes of a row.
std::string screen_row_text(int row);
