// The directory walk.
#include "indexer/walk.h"

#include <string>

#include "common/format_temp.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/text.h"
#include "indexer/filters.h"
#include "indexer/index_page.h"
#include "indexer/run_log.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

constexpr std::size_t longest_directory = 120;

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

void scan_directory(const char* directory) {
  std::string walked(directory);
  if (walked.size() > longest_directory) {
    log_line(format_temp("Path too long, directory skipped: %s", directory));
    return;
  }
  for (char& c : walked) c = c == '/' ? '\\' : upper_char(c);
  walked += '\\';
  walked[0] = indexer.local_drive;
  status_action("Scanning...");
  status_path(walked.c_str());
  std::size_t names_at = walked.size();

  if (file_exists((walked.substr(0, names_at - 1) + "\\NOSEARCH.FLG").c_str())) return;
  FileFind entry;
  if (!find_file(entry, (walked + "*.*").c_str(), dos_attribute_directory)) return;
  if (time_left() <= 0) return;
  do {
    walked.resize(names_at);
    walked += entry.name;
    if (entry.attribute & dos_attribute_directory) {
      if (!is_dot_entry(entry.name)) scan_directory(walked.c_str());
    } else if (has_indexed_extension(walked.c_str(), indexer.indexed_extensions) &&
               file_name_allowed(walked.c_str(), indexer.excluded_file_names) &&
               directory_allowed(walked.c_str(), indexer.excluded_directories)) {
      index_page(walked.c_str(), entry.size, entry.date, entry.time);
    }
  } while (find_next(entry) && time_left() > 0);
}
