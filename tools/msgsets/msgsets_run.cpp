// The template set tool's run: banner, checks in their order, the command,
// the closing screen.
#include "tools/msgsets/msgsets_run.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "common/number_text.h"
#include "common/program_flags.h"
#include "host/console.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/dos_path.h"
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
int stop_with_message(int status) {
  show_cursor();
  console_end();
  return status;
}

// Why the command line was not understood, under the usage text.
const char* usage_reason(int arguments, const char* first) {
  if (arguments == 0) return "No command given.";
  if (command_word(first) == command::none) return "The command must be Import, Export or Clear.";
  return "Wrong number of arguments for the command.";
}

// Whether the directory that would hold the file exists, read as a DOS path.
bool dos_directory_of_exists(const std::string& path) {
  const std::size_t end = path.find_last_of("\\/");
  if (end == std::string::npos || end == 0) return true;  // the current directory, or a drive's root
  file_find found;
  return find_file(found, path.substr(0, end).c_str(), dos_attribute_directory) &&
         (found.attribute & dos_attribute_directory) != 0;
}

// The other file as the DOS layer reaches it. A name that reads as a DOS
// path whose directory exists is taken as it is; a Linux path ("/tmp/x.msg")
// on a mapped drive becomes its DOS form; none for a Linux path that no
// drive holds.
std::optional<std::string> reachable_other_file(const char* argument) {
  const std::string given = argument;
  if (given.empty() || given.front() != '/' || dos_directory_of_exists(given)) return given;
  return dos_form_of_host_path(given);
}

// False when the command could not be carried out.
bool carry_out(command what, const char* other_file, int digit, char* work_buffer) {
  switch (what) {
    case command::import_set:
      import_set(other_file, digit);
      break;
    case command::clear_set:
      clear_set(digit, work_buffer, work_buffer_size);
      break;
    case command::export_set:
      if (!export_set(other_file, digit)) {
        console_print("Cannot open output file.\nPress any key");
        read_key();
        return false;
      }
      break;
    case command::none:
      break;
  }
  return true;
}

// The set number as typed: leading blanks and tabs and a sign allowed,
// digits up to the first other byte; no leading digits reads as 0.
long long read_set_number(const char* text) { return read_leading_number(text, " \t").value; }

}  // namespace

int run_msgsets(int argc, char** argv) {
  console_start();
  show_tool_banner(title);

  int arguments = argc - 1;
  command what = arguments >= 2 && arguments <= 3 ? command_word(argv[1]) : command::none;
  if (what == command::none) {
    print_usage(program_file_name(argc > 0 ? argv[0] : "msgsets"));
    console_printf("\n%s\n", usage_reason(arguments, arguments > 0 ? argv[1] : ""));
    return stop_with_message(exit_usage);
  }
  if (!file_exists(module_message_file)) {
    console_print("\nCan't find QS_WWW.MSG\n");
    return stop_with_message(exit_missing);
  }
  std::optional<std::string> other_path;
  if (what != command::clear_set) {
    other_path = reachable_other_file(argv[2]);
    if (!other_path) {
      console_printf(
          "\n%s is on no DOS drive: give it as a DOS path (C:\\DIR\\FILE.MSG), by a name in\n"
          "the current directory, or map its directory with DOS_DRIVES.\n",
          argv[2]);
      return stop_with_message(exit_usage);
    }
  }
  const char* other_file = other_path ? other_path->c_str() : nullptr;
  if (what == command::import_set && !file_exists(other_file)) {
    console_printf("\nCan't find %s\n", argv[2]);
    return stop_with_message(exit_missing);
  }
  int set_argument = what == command::clear_set ? 2 : 3;
  const long long set_number = set_argument <= arguments ? read_set_number(argv[set_argument]) : 0;
  if (set_number < 1 || set_number > 10) {
    console_print("\nSet Number out of range (1 <> 10)\n");
    return stop_with_message(exit_usage);
  }

  start_tool_output_region();
  char* work_buffer = static_cast<char*>(std::malloc(work_buffer_size));
  if (!work_buffer) out_of_memory();
  const bool done = carry_out(what, other_file, static_cast<int>(set_number) - 1, work_buffer);
  std::free(work_buffer);

  release_output_region();
  show_tool_banner(title);
  show_cursor();
  console_end();
  return done ? 0 : exit_missing;
}
