#include "module/options.h"

#include <cstdlib>
#include <cstring>

#include "host/options.h"
#include "module/state.h"

namespace qs {

namespace {

void drop_one_trailing(char* text, const char* characters) {
  const std::size_t length = std::strlen(text);
  if (length > 0 && std::strchr(characters, text[length - 1]) != nullptr) text[length - 1] = '\0';
}

// A module started again in the same process (the tests do) lets go of the
// texts of its previous start.
void take_text(char*& held, char* text) {
  std::free(held);
  held = text;
}

}  // namespace

void read_module_options() {
  take_text(search_path, option_string(11));
  max_hits_largest = 0;
  for (int set = 0; set < template_set_count; ++set) {
    max_hits[set] = option_number(12 + set, 5, 100);
    if (max_hits[set] > max_hits_largest) max_hits_largest = max_hits[set];
  }
  take_text(default_site, option_string(26));
  default_set = option_number(24, 1, 10) - 1;
  take_text(graphics_directory, option_string(23));
  take_text(index_directory, option_string(4));
  drop_one_trailing(index_directory, "\\");
  min_keyword_length = option_number(5, 2, 30);
  sets_selectable = option_yes_no(25);
  take_text(start_page, option_string(22));
  drop_one_trailing(graphics_directory, "\\/");
  log_requests = option_yes_no(27);
  log_lifecycle = option_yes_no(28);
  log_searches = option_yes_no(29);
  // Appended later: an older option file keeps the keyword search.
  ranked_mode = option_count() >= 122 && option_yes_no(122);
}

}  // namespace qs
