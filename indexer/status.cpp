// Field writers of the status screen.
#include <string>

#include "common/path_forms.h"
#include "host/console.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

constexpr int version_column = 51;
constexpr int version_row = 2;
constexpr std::uint8_t version_attribute = 0x4F;

// The field writers run once per stored word; the keyboard and the clock are
// asked only every so many writes, which still notices ESC within a blink.
constexpr unsigned time_row_interval = 64;
unsigned writes_since_time_check = time_row_interval;
int shown_time_left = 0;

void write_time_row() {
  if (++writes_since_time_check >= time_row_interval) {
    writes_since_time_check = 0;
    shown_time_left = time_left();
  }
  set_attribute(status_value_attribute);
  move_cursor(status_value_column, status_row_time);
  if (shown_time_left >= 0)
    console_printf("%d Minutes      ", shown_time_left);
  else
    console_print("(Aborting)             ");
}

// What each field shows now: a field written again with the same text (a
// keyword shown once more after it was stored) costs nothing.
std::string shown_fields[screen_rows];

void write_field(int row, std::string_view text) {
  // "%-59.59s": cut, then padded, so a shorter value wipes the longer one.
  std::string shown(text.substr(0, text.find('\0')).substr(0, status_value_width));
  shown.resize(status_value_width, ' ');
  // Page text must not steer the console: a control byte (an escape
  // sequence, a tab) would move the cursor out of the field.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  if (shown == shown_fields[row]) return;
  shown_fields[row] = shown;
  set_attribute(status_value_attribute);
  move_cursor(status_value_column, row);
  console_print(shown.c_str());
  write_time_row();
}

}  // namespace

void show_status_screen(const char* version) {
  show_screen_image(status_screen_image().data());
  set_attribute(version_attribute);
  move_cursor(version_column, version_row);
  console_printf("%s", version);
  writes_since_time_check = time_row_interval;
  for (std::string& field : shown_fields) field.assign(status_value_width, ' ');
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

// Keywords come by the thousand a second while the display shows twenty
// frames: every eighth one is enough to show the parse moving.
void status_keyword(std::string_view text) {
  static unsigned keywords_written = 0;
  if (keywords_written++ % 8 == 0) write_field(status_row_keyword, text);
}

void clear_status() {
  for (int row : {status_row_action, status_row_path, status_row_url, status_row_keyword,
                  status_row_title})
    write_field(row, "");
}
