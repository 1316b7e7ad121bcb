// The directory walk.
#include "indexer/walk.h"

#include <algorithm>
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
#include "indexer/page_lookup.h"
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

// Whether the listed directory holds NOSEARCH.FLG, as the path lookup says.
// Its listing answers for most directories: the lookup can find an ordinary
// file of that name only when the listing shows one, since the search leaves
// out only entries that are not (hidden names cannot match the flag's).
// Where it shows one, the lookup decides: a name the search leaves out may
// come before it.
bool holds_no_search_flag(const std::string& directory, const file_find& listing) {
  constexpr const char* flag = "NOSEARCH.FLG";
  if (!listing.entries ||
      std::none_of(listing.entries->begin(), listing.entries->end(), [&](const dos_dir_entry& entry) {
        return entry.name == flag && !(entry.attribute & dos_attribute_directory);
      }))
    return false;
  return file_exists((directory + "\\" + flag).c_str());
}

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
  // The directory's search (find_file with directories).
  virtual bool search(const std::string& search_path, file_find& entry) = 0;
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
  // The listing walk's search when it has one, else a search of our own.
  bool search(const std::string& search_path, file_find& entry) override {
    if (ahead_ != nullptr)
      if (std::optional<file_find> listed = ahead_->search_of(search_path)) {
        entry = std::move(*listed);
        return true;
      }
    return find_file(entry, search_path.c_str(), dos_attribute_directory);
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
  explicit listing_steps(const listing_sink& sink) : sink_(sink) {}
  void directory_too_long(const char*) override {}
  void entering(const std::string&) override {}
  bool search(const std::string& search_path, file_find& entry) override {
    sink_.searching();
    bool found = find_file(entry, search_path.c_str(), dos_attribute_directory);
    sink_.directory(search_path, found ? &entry : nullptr);
    return found;
  }
  bool keep_going() override { return going_; }
  void entry() override {}
  void linked_file() override {}
  void file(const std::string& walked, const file_find& entry) override {
    going_ = sink_.file(walked_file{walked, entry.size, entry.date, entry.time});
  }

 private:
  const listing_sink& sink_;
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

  file_find entry;
  bool listed = steps.search(walked + "*.*", entry);
  if (!listed || holds_no_search_flag(walked.substr(0, names_at - 1), entry)) return;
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

struct tree_walk::listing {
  parse_settings settings = page_parse_settings();
  std::optional<page_read_ahead> ahead;
};

tree_walk::tree_walk(const char* directory) : directory_(directory), listing_(std::make_unique<listing>()) {
  if (int threads = parse_threads(); threads > 1)
    listing_->ahead.emplace(threads - 1, listing_->settings, [tree = directory_](const listing_sink& sink) {
      listing_steps steps(sink);
      walk_tree(tree.c_str(), steps);
    });
}

tree_walk::~tree_walk() = default;

void tree_walk::run() {
  run_steps steps(listing_->ahead ? &*listing_->ahead : nullptr);
  walk_tree(directory_.c_str(), steps);
  listing_.reset();
  forget_swept_pages();
}

void scan_directory(const char* directory) { tree_walk(directory).run(); }
