// Runs one console scene chosen by its argument; the tests read what it
// prints (and, for "keys", what it read).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/fatal.h"
#include "host/keyboard.h"

namespace {

const std::uint8_t* status_image() {
  static std::uint8_t image[screen_image_bytes];
  for (int i = 0; i < screen_image_bytes; i += 2) {
    image[i] = 0xC4;
    image[i + 1] = 0x1B;
  }
  return image;
}

void usage_scene() {
  clear_screen(0x0A);
  console_printf("\n%s %s\n", "Crawlmar Tester", "V1.00");
  set_output_region(4, 24);
  move_cursor(0, 4);
  console_print("\x1b[2J\x1b[1;32m  Crawlmar \x1b[33mV1.00\n");
  console_printf("\x1b[34mUsage: \x1b[37m%s <keyword>\n", "indextest");
}

void status_scene() {
  console_print("before\n");
  show_screen_image(status_image());
  set_attribute(0x1F);
  move_cursor(17, 9);
  console_printf("%-59.59s", "Scanning");
  clear_screen(0x0A);
  console_print("after\n");
}

// A field write that waits is drawn before a key wait and at the end.
void field_scene() {
  show_screen_image(status_image());
  console_field(17, 9, 59, 0x1F, "Waiting");
  read_key();
  console_field(17, 9, 59, 0x1F, "Ending");
}

}  // namespace

int main(int argc, char** argv) {
  std::string scene = argc > 1 ? argv[1] : "";
  console_start();
  if (scene == "usage") {
    usage_scene();
  } else if (scene == "status") {
    status_scene();
  } else if (scene == "field") {
    field_scene();
  } else if (scene == "colour") {
    std::printf("%s\n", console_is_colour() ? "colour" : "monochrome");
  } else if (scene == "keys") {
    // Every key as a number, then two more waits at the end of input.
    std::string seen;
    while (key_waiting()) seen += std::to_string(read_key()) + " ";
    seen += std::to_string(read_key()) + " " + std::to_string(read_key());
    seen += key_waiting() ? " waiting" : " none";
    console_printf("%s\n", seen.c_str());
  } else if (scene == "wait") {
    console_print("Press any key\n");
    console_printf("key=%d\n", read_key());
  } else if (scene == "fatal") {
    clear_screen(0x1F);
    console_print("working\n");
    fatal_error("BROKEN");
  } else if (scene == "hang") {
    clear_screen(0x1F);
    console_print("waiting\n");
    read_key();
  }
  console_end();
  return 0;
}
