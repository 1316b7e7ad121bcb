// The directory walk.
#include "indexer/walk.h"

#include <set>
#include <string>

#include "common/format_temp.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/dos_path.h"
#include "host/text.h"
#include "indexer/filters.h"
#include "indexer/index_page.h"
#include "indexer/run_log.h"
#include "indexer/run_report.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

constexpr std::size_t longest_directory = 120;

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

// What the whole walk shares: the tree's root as the walk reads it, and
// the directories already entered, by identity, so that a link loop or a
// second name for a directory is walked once.
struct Walk {
  std::string root;
  std::set<FileIdentity> entered;
};

bool passes_filters(const char* path) {
  return has_indexed_extension(path, indexer.indexed_extensions) &&
         file_name_allowed(path, indexer.excluded_file_names) &&
         directory_allowed(path, indexer.excluded_directories);
}

// A linked directory is walked only when it stays inside the tree: outside
// it the host would refuse the pages anyway.
bool may_enter(Walk& walk, const FileFind& entry, const std::string& path) {
  if (entry.link && !real_path_within(path, walk.root)) return false;
  return walk.entered.insert(entry.identity).second;
}

void scan(Walk& walk, const char* directory) {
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
    report_progress();
    walked.resize(names_at);
    walked += entry.name;
    if (entry.attribute & dos_attribute_directory) {
      if (!is_dot_entry(entry.name) && may_enter(walk, entry, walked)) scan(walk, walked.c_str());
    } else if (passes_filters(walked.c_str())) {
      // A linked file is never stored under the link's name: inside the
      // tree its target is met under its own name, outside it is not ours.
      if (entry.link) {
        ++indexer.counts.seen;
        ++indexer.counts.skipped;
      } else {
        index_page(walked.c_str(), entry.size, entry.date, entry.time);
      }
    }
  } while (find_next(entry) && time_left() > 0);
}

}  // namespace

void scan_directory(const char* directory) {
  Walk walk;
  walk.root = std::string(directory) + "\\";
  walk.root[0] = indexer.local_drive;
  if (std::optional<FileIdentity> root = file_identity(walk.root)) walk.entered.insert(*root);
  scan(walk, directory);
}
