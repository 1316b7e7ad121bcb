// The directory walk.
#include "indexer/walk.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "common/format_temp.h"
#include "common/path_forms.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/dos_path.h"
#include "indexer/filters.h"
#include "indexer/index_page.h"
#include "indexer/page_read_ahead.h"
#include "indexer/parse_pool.h"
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
struct walk_state {
  std::string root;
  std::set<file_id> entered;
};

bool passes_filters(const char* path) {
  return has_indexed_extension(path, indexer.indexed_extensions) &&
         file_name_allowed(path, indexer.excluded_file_names) && directory_allowed(path, indexer.excluded_directories);
}

// A linked directory is walked only when it stays inside the tree: outside
// it the host would refuse the pages anyway.
bool may_enter(walk_state& walk, const file_find& entry, const std::string& path) {
  if (entry.link && !real_path_within(path, walk.root)) return false;
  return walk.entered.insert(entry.identity).second;
}

// What the walk does besides listing. The run's walk shows, logs, counts,
// keeps to the time limit and indexes; the read-ahead's listing only hands
// on the files, in the same order.
class walk_steps {
 public:
  virtual void directory_too_long(const char* directory) = 0;
  virtual void entering(const std::string& walked) = 0;
  // Asked before a directory's first entry and after each entry.
  virtual bool keep_going() = 0;
  virtual void entry() = 0;
  virtual void linked_file() = 0;
  virtual void file(const std::string& walked, const file_find& entry) = 0;

 protected:
  ~walk_steps() = default;
};

class run_steps final : public walk_steps {
 public:
  explicit run_steps(page_read_ahead* ahead) : ahead_(ahead) {}
  void directory_too_long(const char* directory) override {
    log_line(format_temp("Path too long, directory skipped: %s", directory));
  }
  void entering(const std::string& walked) override {
    status_action("Scanning...");
    status_path(walked.c_str());
  }
  bool keep_going() override { return time_left() > 0; }
  void entry() override { report_progress(); }
  void linked_file() override {
    ++indexer.counts.seen;
    ++indexer.counts.skipped;
  }
  void file(const std::string& walked, const file_find& entry) override {
    index_page(walked, entry.size, entry.date, entry.time, ahead_);
  }

 private:
  page_read_ahead* ahead_;
};

class listing_steps final : public walk_steps {
 public:
  explicit listing_steps(const std::function<bool(walked_file)>& emit) : emit_(emit) {}
  void directory_too_long(const char*) override {}
  void entering(const std::string&) override {}
  bool keep_going() override { return going_; }
  void entry() override {}
  void linked_file() override {}
  void file(const std::string& walked, const file_find& entry) override {
    going_ = emit_(walked_file{walked, entry.size, entry.date, entry.time});
  }

 private:
  const std::function<bool(walked_file)>& emit_;
  bool going_ = true;
};

void scan(walk_state& walk, walk_steps& steps, const char* directory) {
  std::string walked(directory);
  if (walked.size() > longest_directory) {
    steps.directory_too_long(directory);
    return;
  }
  to_dos_form(walked);
  walked += '\\';
  walked[0] = indexer.local_drive;
  steps.entering(walked);
  std::size_t names_at = walked.size();

  if (file_exists((walked.substr(0, names_at - 1) + "\\NOSEARCH.FLG").c_str())) return;
  file_find entry;
  if (!find_file(entry, (walked + "*.*").c_str(), dos_attribute_directory)) return;
  if (!steps.keep_going()) return;
  do {
    steps.entry();
    walked.resize(names_at);
    walked += entry.name;
    if (entry.attribute & dos_attribute_directory) {
      if (!is_dot_entry(entry.name) && may_enter(walk, entry, walked)) scan(walk, steps, walked.c_str());
    } else if (passes_filters(walked.c_str())) {
      // A linked file is never stored under the link's name: inside the
      // tree its target is met under its own name, outside it is not ours.
      if (entry.link)
        steps.linked_file();
      else
        steps.file(walked, entry);
    }
  } while (find_next(entry) && steps.keep_going());
}

void walk_tree(const char* directory, walk_steps& steps) {
  walk_state walk;
  walk.root = std::string(directory) + "\\";
  walk.root[0] = indexer.local_drive;
  if (std::optional<file_id> root = file_identity(walk.root)) walk.entered.insert(*root);
  scan(walk, steps, directory);
}

}  // namespace

void scan_directory(const char* directory) {
  parse_settings settings = page_parse_settings();
  std::optional<page_read_ahead> ahead;
  if (int threads = parse_threads(); threads > 1)
    ahead.emplace(threads - 1, settings, [tree = std::string(directory)](const auto& emit) {
      listing_steps steps(emit);
      walk_tree(tree.c_str(), steps);
    });
  run_steps steps(ahead ? &*ahead : nullptr);
  walk_tree(directory, steps);
}
