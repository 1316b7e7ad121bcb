// Colour or monochrome, as the host's console settings say.
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/dos_path.h"
#include "host/message_file.h"
#include "host/options.h"
#include "host/text.h"
#include "platform/dos/console_state.h"

bool colour_from_setting(std::string_view option_text, bool display_colour) {
  const std::string_view word = trimmed_end(option_text, " \t");
  if (same_text(word, "COLOR")) return true;
  if (same_text(word, "AUTO")) return display_colour;
  return false;
}

bool choose_console_colour(bool display_colour) {
  // Named with its directory so the reader takes this file and does not
  // look for a bare name in its search directory.
  const char* name = ".\\bbsmajor.mcv";
  std::optional<std::string> path = host_path(name);
  struct stat info {};
  if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return display_colour;
  option_file* file = open_option_file(name);
  // A choice option's text carries its prompt before the value: the value
  // is its last word (for a one-word text, the whole of it).
  char* setting = option_string(1);
  std::string_view text = setting != nullptr ? setting : "";
  bool colour = colour_from_setting(text.substr(value_part_offset(text)), display_colour);
  std::free(setting);
  close_option_file(file);
  return colour;
}
