// Shows the cell buffer: on a terminal by ANSI drawing of the cells that
// changed since the last draw, no more often than every 50 ms, so a program
// that updates a field for every word it stores is never slowed by its
// screen; elsewhere as plain text lines. Owns the terminal's state and puts
// it back on every way out.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "host/fatal.h"
#include "platform/dos/console_cp437.h"
#include "platform/dos/console_state.h"

namespace {

enum class display_kind { not_started, plain, terminal };

display_kind display = display_kind::not_started;
std::string* plain_capture = nullptr;

using steady_clock = std::chrono::steady_clock;
constexpr auto redraw_interval = std::chrono::milliseconds(50);
steady_clock::time_point last_draw;

// What the terminal shows now, so only differences are sent.
std::array<std::uint8_t, screen_image_bytes> shown{};
bool shown_valid = false;

bool keyboard_raw = false;
termios saved_keyboard{};
bool exit_hooks_installed = false;

// Written from a signal handler: fixed bytes, no formatting.
constexpr char terminal_reset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

void write_all(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Display colour order (blue = 1) to ANSI (red = 1).
constexpr int display_to_ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_colours(std::string& out, std::uint8_t attribute) {
  int foreground = display_to_ansi_colour[attribute & 7];
  out += "\x1b[0;";
  out += std::to_string((attribute & 0x08 ? 90 : 30) + foreground);
  out += ';';
  out += std::to_string(40 + display_to_ansi_colour[(attribute >> 4) & 7]);
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

void append_position(std::string& out, int column, int row) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

void draw() {
  const console_state& screen = console_screen();
  std::string out;
  if (!shown_valid) out += "\x1b[0m\x1b[H\x1b[2J";
  int next_column = -1;  // where the terminal's cursor stands after the last cell sent
  int next_row = -1;
  int attribute = -1;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      std::size_t at = (static_cast<std::size_t>(row) * screen_columns + column) * 2;
      if (shown_valid && shown[at] == screen.cells[at] && shown[at + 1] == screen.cells[at + 1]) continue;
      if (column != next_column || row != next_row) append_position(out, column, row);
      if (screen.cells[at + 1] != attribute) {
        attribute = screen.cells[at + 1];
        append_colours(out, screen.cells[at + 1]);
      }
      out += cp437_utf8(screen.cells[at]);
      next_column = column + 1;
      next_row = row;
    }
  }
  shown = screen.cells;
  shown_valid = true;
  append_position(out, screen.column, screen.row);
  out += screen.cursor_shown ? "\x1b[?25h" : "\x1b[?25l";
  write_all(out.data(), out.size());
  last_draw = steady_clock::now();
}

void restore_keyboard() {
  if (keyboard_raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_keyboard);
    keyboard_raw = false;
  }
}

// A program stopped by fatal_error or a signal: its message or the shell
// follows below the screen.
void restore_for_abort() {
  if (display == display_kind::terminal) {
    draw();
    write_all(terminal_reset, sizeof terminal_reset - 1);
  }
  if (display != display_kind::not_started) std::fflush(stdout);
  display = display_kind::not_started;
  restore_keyboard();
}

void on_stop_signal(int signal_number) {
  // Only async-signal-safe calls here.
  if (display == display_kind::terminal) write_all(terminal_reset, sizeof terminal_reset - 1);
  if (keyboard_raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_keyboard);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A program with its own handler (the host's orderly shutdown) keeps it.
void catch_if_default(int signal_number) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_DFL) return;
  struct sigaction mine {};
  mine.sa_handler = on_stop_signal;
  sigemptyset(&mine.sa_mask);
  ::sigaction(signal_number, &mine, nullptr);
}

void at_exit() { console_end(); }

void install_exit_hooks() {
  set_fatal_cleanup(restore_for_abort);
  if (exit_hooks_installed) return;
  exit_hooks_installed = true;
  std::atexit(at_exit);
  catch_if_default(SIGINT);
  catch_if_default(SIGTERM);
}

bool terminal_on_stdout() {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

void display_start_auto() {
  display = terminal_on_stdout() ? display_kind::terminal : display_kind::plain;
  plain_capture = nullptr;
  shown_valid = false;
  install_exit_hooks();
  keyboard_take_terminal();
}

void display_start_plain(std::string* capture) {
  display = display_kind::plain;
  plain_capture = capture;
  install_exit_hooks();
}

void display_end() {
  if (display == display_kind::terminal) {
    draw();
    write_all("\x1b[0m", 4);
  }
  if (display != display_kind::not_started) std::fflush(stdout);
  display = display_kind::not_started;
  plain_capture = nullptr;
  restore_keyboard();
  set_fatal_cleanup(nullptr);
}

bool display_is_colour_terminal() { return terminal_on_stdout(); }

void display_changed() {
  if (display != display_kind::terminal) return;
  if (steady_clock::now() - last_draw >= redraw_interval) draw();
}

void display_now() {
  if (display == display_kind::terminal)
    draw();
  else
    std::fflush(stdout);
}

void display_plain(std::string_view bytes) {
  if (display == display_kind::terminal) return;
  if (plain_capture != nullptr) {
    plain_capture->append(bytes);
  } else {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
}

void keyboard_take_terminal() {
  // Asked once: every key check comes here, and the indexer checks between
  // every two words.
  static const bool stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  if (keyboard_raw || !stdin_is_terminal) return;
  if (::tcgetattr(STDIN_FILENO, &saved_keyboard) != 0) return;
  termios raw = saved_keyboard;
  // Keys without Enter and without echo; Ctrl-C still interrupts.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) keyboard_raw = true;
  install_exit_hooks();
}
