// The template set tool's run: banner, checks in their order, the command,
// the closing screen.
#include "tools/msgsets/msgsets_run.h"

#include <cstdlib>

#include "host/console.h"
#include "host/dos_files.h"
#include "host/fatal.h"
#include "host/keyboard.h"
#include "host/text.h"
#include "tools/msgsets/set_commands.h"
#include "tools/tool_screen.h"

namespace {

constexpr const char* title = "Scoutex HTML Set Handler";
constexpr int work_buffer_size = 16384;

enum class command { import_set, export_set, clear_set, none };

command command_word(const char* word) {
  if (same_text(word, "Import")) return command::import_set;
  if (same_text(word, "Export")) return command::export_set;
  if (same_text(word, "Clear")) return command::clear_set;
  return command::none;
}

void print_usage(const char* program) {
  console_printf("\nUsage:\n          %s <Import|Export> <otherfile> <Set Number>\n", program);
  console_printf("          %s Clear <Set Number>\n", program);
  console_printf("Examples:\n          %s Import mystuff.msg 1\n", program);
  console_printf("          %s Export mystuff.msg 7\n", program);
  console_printf("          %s Clear 4\n", program);
}

// A run that stops at a check leaves its message under the banner.
int stop_with_message() {
  show_cursor();
  console_end();
  return 0;
}

void carry_out(command what, const char* other_file, int digit, char* work_buffer) {
  switch (what) {
    case command::import_set: import_set(other_file, digit); break;
    case command::clear_set: clear_set(digit, work_buffer, work_buffer_size); break;
    case command::export_set:
      if (!export_set(other_file, digit)) {
        console_print("Cannot open output file.\nPress any key");
        read_key();
      }
      break;
    case command::none: break;
  }
}

}  // namespace

int read_set_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < 100000) value = value * 10 + (*text - '0');  // far out of range already
  return negative ? -value : value;
}

int run_msgsets(int argc, char** argv) {
  console_start();
  show_tool_banner(title);

  int arguments = argc - 1;
  command what = arguments >= 2 && arguments <= 3 ? command_word(argv[1]) : command::none;
  if (what == command::none) {
    print_usage(program_file_name(argc > 0 ? argv[0] : "msgsets"));
    return stop_with_message();
  }
  if (!file_exists(module_message_file)) {
    console_print("\nCan't find QS_WWW.MSG\n");
    return stop_with_message();
  }
  const char* other_file = what == command::clear_set ? nullptr : argv[2];
  if (what == command::import_set && !file_exists(other_file)) {
    console_printf("\nCan't find %s\n", other_file);
    return stop_with_message();
  }
  int set_argument = what == command::clear_set ? 2 : 3;
  int set_number = set_argument <= arguments ? read_set_number(argv[set_argument]) : 0;
  if (set_number < 1 || set_number > 10) {
    console_print("\nSet Number out of range (1 <> 10)\n");
    return stop_with_message();
  }

  start_tool_output_region();
  char* work_buffer = static_cast<char*>(std::malloc(work_buffer_size));
  if (!work_buffer) out_of_memory();
  carry_out(what, other_file, set_number - 1, work_buffer);
  std::free(work_buffer);

  release_output_region();
  show_tool_banner(title);
  show_cursor();
  console_end();
  return 0;
}
