// Keys from standard input: a terminal in raw mode, or the bytes of a pipe
// or file. Reads what is there into a small queue; end of input is
// remembered so that every later wait returns at once.
#include <cerrno>
#include <deque>

#include <poll.h>
#include <unistd.h>

#include "host/keyboard.h"
#include "platform/dos/console_state.h"

namespace {

std::deque<int> keys;
bool input_ended = false;

// One read of what is available (waiting when wait is set). A terminal
// sends a function key as ESC and more bytes in one burst: that is one
// extended key, never a lone ESC.
void fill_keys(bool wait) {
  while (keys.empty() && !input_ended) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, wait ? -1 : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      input_ended = true;
      return;
    }
    if (ready == 0) return;
    if (input.revents & POLLNVAL) {
      input_ended = true;
      return;
    }
    unsigned char bytes[64];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        if (!wait) return;
        continue;
      }
      input_ended = true;
      return;
    }
    if (n == 0) {
      input_ended = true;
      return;
    }
    if (bytes[0] == 27 && n > 1 && ::isatty(STDIN_FILENO) == 1) {
      keys.push_back(key_extended);
      return;
    }
    keys.insert(keys.end(), bytes, bytes + n);
  }
}

}  // namespace

bool key_waiting() {
  keyboard_take_terminal();
  display_changed();
  fill_keys(false);
  return !keys.empty();
}

int read_key() {
  keyboard_take_terminal();
  display_now();
  fill_keys(true);
  if (keys.empty()) return key_end_of_input;
  int key = keys.front();
  keys.pop_front();
  return key;
}
