// The order of a run: command line, option file, status screen, options,
// index files, sweep, walk, closing screen and log lines.
#include "indexer/indexer_run.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/format_temp.h"
#include "common/path_forms.h"
#include "common/program_flags.h"
#include "common/replace.h"
#include "host/console.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/fatal.h"
#include "host/message_file.h"
#include "host/options.h"
#include "host/text.h"
#include "indexer/filters.h"
#include "indexer/index_files.h"
#include "indexer/run_log.h"
#include "indexer/run_report.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/sweep.h"
#include "indexer/time_limit.h"
#include "indexer/walk.h"

namespace {

constexpr std::size_t longest_setting = 119;
constexpr int ranked_option = 122;

struct command_line {
  std::string server_path;
  std::string domain;
  char server_drive = 0;  // 0: the first form
};

// A command line that gets the usage screen, and why: the line shown after it.
struct command_line_check {
  std::optional<command_line> line;
  std::string wrong;
};

bool ends_with_separator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_drive_root(const std::string& path) {
  return path.size() == 3 && is_letter(path[0]) && path[1] == ':' && ends_with_separator(path);
}

command_line_check wrong(const char* format, const std::string& argument = "") {
  return {std::nullopt, format_temp(format, argument.c_str())};
}

// The two forms. Besides a wrong count or a trailing separator, the usage
// screen answers a first argument that is not a full path ("C:\..."), and a
// path or domain too long to be kept whole. A drive root ("X:\") is a full
// path; it is kept as "X:", so that the walk and the path split add the
// backslash as they do for any other directory.
command_line_check read_command_line(int argc, char** argv) {
  if (argc != 3 && argc != 4)
    return wrong(argc < 3 ? "Too few arguments: give ServerPath and Domain (and ServerDrive)."
                          : "Too many arguments: at most ServerPath, Domain and ServerDrive.");
  command_line line{argv[1], argv[2], argc == 4 ? argv[3][0] : '\0'};
  std::string& path = line.server_path;
  bool drive_root = is_drive_root(path);
  if (!drive_root && ends_with_separator(path))
    return wrong("ServerPath \"%s\" ends with a separator: leave it off (a drive root such as C:\\ is fine).", path);
  if (ends_with_separator(line.domain)) return wrong("Domain \"%s\" ends with a separator: leave it off.", line.domain);
  if (path.size() < 3 || !is_letter(path[0]) || path[1] != ':' || (path[2] != '\\' && path[2] != '/'))
    return wrong("ServerPath \"%s\" is not a full path beginning with its drive letter, such as C:\\WEB.", path);
  if (argc == 4 && !is_letter(line.server_drive))
    return wrong("ServerDrive \"%s\" is not a drive letter, such as O:.", argv[3]);
  if (path.size() > longest_setting) return wrong("ServerPath is longer than 119 characters.");
  if (line.domain.size() > longest_setting) return wrong("Domain is longer than 119 characters.");
  if (drive_root) path.pop_back();
  return {line, ""};
}

// The program's own file name: after the last separator, else after ":".
std::string program_name(const char* argv0) {
  std::string name(argv0);
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos) cut = name.rfind(':');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

void show_usage(const char* argv0) {
  std::string name = program_name(argv0);
  const char* program = name.c_str();
  clear_screen(0x07);
  move_cursor(0, 0);
  console_printf("\x1b[2J\x1b[1;32m                             Crawlmar \x1b[33m%s\n", product_version);
  console_printf("\x1b[32m%s\n\n", credit_line);
  console_printf("\x1b[34mUsage:          \x1b[37m%s <ServerPath> <Domain>\n", program);
  console_printf("\x1b[34mExample:        \x1b[37m%s C:\\WGSERV\\WEBPAGES www.mybbs.example\n", program);
  console_print("\x1b[32m\n\nOr\n\n");
  console_printf("\x1b[34mUsage:          \x1b[37m%s <LocalPath> <Domain> <ServerDrive>\n", program);
  console_printf("\x1b[34mExample:        \x1b[37m%s C:\\WGSERV\\WEBPAGES www.mybbs.example O:\n", program);
  log_line("Wrong Command Line");
}

// A text option as the filters use it: ANSI sequences removed, line breaks
// turned into blanks.
std::string text_option(int number) {
  char* text = option_string(number);
  strip_ansi(text);
  std::size_t size = std::strlen(text) + 1;
  replace_all(text, size, "\n", " ");
  replace_all(text, size, "\r", " ");
  std::string kept(text);
  std::free(text);
  return kept;
}

// Options in the order 3, 4, 7, 8, 9, 10, 5, 6; returns the data directory.
std::string read_options() {
  bool accelerated = option_yes_no(3);
  char* directory = option_string(4);
  std::string data_directory(directory);
  std::free(directory);
  if (!data_directory.empty() && data_directory.back() == '\\') data_directory.pop_back();
  indexer.indexed_extensions = extension_entries(text_option(7));
  indexer.excluded_words = space_led_text(upper_text(text_option(8)));
  indexer.excluded_file_names = space_led_text(upper_text(text_option(9)));
  indexer.excluded_directories = directory_entries(upper_text(text_option(10)));
  indexer.minimum_word_length = option_number(5, 2, 30);
  start_time_limit(option_number(6, 5, 360));
  // Appended after the keyword search's options: a file without it keeps
  // the keyword search alone.
  indexer.ranked = option_count() >= ranked_option && option_yes_no(ranked_option);
  keyed_open_mode(accelerated ? -1 : 0);
  return data_directory;
}

// The packed date and time of a file as one number that orders them; none
// when the file does not exist.
std::optional<std::uint32_t> file_stamp(const std::string& path) {
  file_find found;
  if (!find_file(found, path.c_str(), 0)) return std::nullopt;
  return static_cast<std::uint32_t>(found.date) << 16 | found.time;
}

// The option file, compiled first from a QS_WWW.MSG beside it that is newer
// (or has no compiled file yet), as the host does at its start; the host
// directory's first. Empty when neither place has one.
std::string option_file_path() {
  for (std::string directory : {"\\WGSERV\\", ""}) {
    std::string compiled = directory + "QS_WWW.MCV";
    std::string source = directory + "QS_WWW.MSG";
    std::optional<std::uint32_t> source_stamp = file_stamp(source);
    std::optional<std::uint32_t> compiled_stamp = file_stamp(compiled);
    if (source_stamp && (!compiled_stamp || *source_stamp > *compiled_stamp))
      compile_message_file(source.c_str(), compiled.c_str());
    if (file_exists(compiled.c_str())) return compiled;
  }
  return "";
}

void note_fatal_stop(const char* message) { log_line(format_temp("Stopped: %s", message)); }

// Runs the tree's sweep and walk; returns the summary line, which the
// closing screen shows and the log gets after its closing lines.
std::string index_the_tree(const command_line& line, option_file* options) {
  start_run_report();
  show_status_screen(product_version);
  indexer.domain = line.domain;
  to_url_form(indexer.domain);
  std::string data_directory = read_options();
  indexer.server_path = upper_text(line.server_path);
  indexer.local_drive = indexer.server_path[0];
  indexer.server_drive = upper_char(line.server_drive != 0 ? line.server_drive : indexer.server_path[0]);

  // The second form runs on another machine: the index lies where it runs.
  std::string prefix = line.server_drive != 0 ? "" : data_directory + "\\";
  open_index_files(prefix + "QS_WWWK.DAT", prefix + "QS_WWWP.DAT", prefix + "QS_WWWD.DAT");
  keep_fulltext_file(prefix + "QS_WWWF.DAT", indexer.ranked);
  tree_walk walk(indexer.server_path.c_str());
  remove_orphan_keywords();
  remove_orphan_fulltext_entries();
  sweep_stale_pages();
  walk.run();

  clear_screen(0x0A);
  move_cursor(0, 0);
  console_printf("\nCrawlmar %s\n", product_version);
  console_printf("%s\n", credit_line);
  close_option_file(options);
  close_index_files();
  std::string summary = summary_line();
  console_printf("%s\n", summary.c_str());
  return summary;
}

}  // namespace

int run_indexer(int argc, char** argv) {
  // Every allocation failure ends the run with the host's report.
  std::set_new_handler([] { out_of_memory(); });
  // A stop on a full disk or a broken index is noted where the sysop looks.
  set_fatal_report(note_fatal_stop);
  console_start();
  hide_cursor();
  log_line("Start");
  command_line_check check = read_command_line(argc, argv);
  std::string summary;
  if (!check.line) {
    show_usage(argc > 0 ? argv[0] : "indexer");
    console_printf("\n%s\n", check.wrong.c_str());
  } else {
    std::string option_path = option_file_path();
    if (option_path.empty()) {
      console_print("\nCan't find \\WGSERV\\QS_WWW.MCV or QS_WWW.MCV!\n");
      log_line("Can't find \\WGSERV\\QS_WWW.MCV or QS_WWW.MCV!");
      console_print("Compile the option file first: run msgcomp QS_WWW.MSG in the host directory.\n");
      show_cursor();
      return exit_missing;
    }
    set_option_text_size(16384);
    summary = index_the_tree(*check.line, open_option_file(option_path.c_str()));
  }
  show_cursor();
  if (esc_pressed())
    log_line("ESC pressed");
  else if (time_left() <= 0)
    log_line("Max Time Spend");
  else
    log_line("All Done");
  log_line("End");
  if (!check.line) return exit_usage;
  log_line(summary.c_str());
  return 0;
}
