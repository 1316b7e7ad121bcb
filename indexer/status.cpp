// Field writers of the status screen.
#include <string>
#include <string_view>

#include "common/path_forms.h"
#include "host/console.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

constexpr int version_column = 51;
constexpr int version_row = 2;
constexpr std::uint8_t version_attribute = 0x4F;

// The time row as last shown (shown_time_valid false: not yet on screen).
// The clock and the keyboard are asked at every status write, so ESC is
// noticed at the next screen update; the console is written only when the
// minutes change.
int shown_time_left = 0;
bool shown_time_valid = false;

void write_time_row() {
  int left = time_left();
  if (shown_time_valid && (left == shown_time_left || (left < 0 && shown_time_left < 0))) return;
  shown_time_left = left;
  shown_time_valid = true;
  set_attribute(status_value_attribute);
  move_cursor(status_value_column, status_row_time);
  if (left >= 0)
    console_printf("%d Minutes      ", left);
  else
    console_print("(Aborting)             ");
}

// The text each field was last given, as given: the same text again (a
// keyword shown once more after it was stored) costs one comparison.
std::string given_fields[screen_rows];

void write_field(int row, std::string_view text) {
  if (text != given_fields[row]) {
    given_fields[row].assign(text);
    // "%-59.59s": cut, then padded, so a shorter value wipes the longer one.
    console_field(status_value_column, row, status_value_width, status_value_attribute, text);
  }
  write_time_row();
}

}  // namespace

void show_status_screen(const char* version) {
  show_screen_image(status_screen_image().data());
  set_attribute(version_attribute);
  move_cursor(version_column, version_row);
  console_printf("%s", version);
  shown_time_valid = false;
  // The image's fields are blank, as an empty text shows them.
  for (std::string& field : given_fields) field.clear();
}

void status_action(const char* text) { write_field(status_row_action, text); }

void status_path(const char* text) {
  std::string path(text);
  write_field(status_row_path, to_dos_form(path.data()));
}

void status_url(const char* text) {
  std::string url(text);
  write_field(status_row_url, to_url_form(url.data()));
}

void status_title(const char* text) { write_field(status_row_title, text); }

void status_keyword(std::string_view text) { write_field(status_row_keyword, text); }

void clear_status() {
  for (int row : {status_row_action, status_row_path, status_row_url, status_row_keyword, status_row_title})
    write_field(row, "");
}
