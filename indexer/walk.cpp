// The directory walk.
#include "indexer/walk.h"

#include <algorithm>
#include <limits>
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

// What list_ahead returns when it lists nothing, now or later.
constexpr std::size_t nothing_to_list = std::numeric_limits<std::size_t>::max();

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
  // At the search's entry `at` of the directory (names_prefix: its DOS path
  // with the separator), once the walk has passed what was listed ahead:
  // lists on; returns the entry to list from next.
  virtual std::size_t list_ahead(const std::string& names_prefix, const file_find& at) = 0;
  // Asked before a directory's first entry and after each entry.
  virtual bool keep_going() = 0;
  virtual void entry() = 0;
  virtual void linked_file() = 0;
  virtual void file(const std::string& walked, const file_find& entry) = 0;

 protected:
  ~walk_steps() = default;
};

// The run's walk. Its read-ahead is made with the walk when a listing thread
// lists ahead; otherwise, with later_workers, at the first page the walk
// stores, and the walk lists its files for it.
class run_steps final : public walk_steps {
 public:
  run_steps(std::optional<page_read_ahead>& ahead, const parse_settings& settings, int later_workers)
      : ahead_(ahead), settings_(settings), later_workers_(later_workers) {}
  void directory_too_long(const char* directory) override {
    log_line(format_temp("Path too long, directory skipped: %s", directory));
  }
  void entering(const std::string& walked) override {
    status_action("Scanning...");
    status_path(walked.c_str());
  }
  // The listing walk's search when it has one, else a search of our own.
  bool search(const std::string& search_path, file_find& entry) override {
    if (ahead_ && !ahead_->lists_in_line())
      if (std::optional<file_find> listed = ahead_->search_of(search_path)) {
        entry = std::move(*listed);
        return true;
      }
    return find_file(entry, search_path.c_str(), dos_attribute_directory);
  }
  // From the entry the walk is at up to the next directory, which the walk
  // enters first, so that the list keeps the walk's order.
  std::size_t list_ahead(const std::string& names_prefix, const file_find& at) override {
    if (!ahead_) return later_workers_ > 0 ? at.next : nothing_to_list;
    if (!ahead_->lists_in_line() || !at.entries || at.next == 0) return nothing_to_list;
    const std::vector<dos_dir_entry>& entries = *at.entries;
    const std::size_t room = ahead_->room();
    std::size_t next = at.next - 1;
    for (; next < entries.size() && listed_.size() < room; ++next) {
      const dos_dir_entry& entry = entries[next];
      if (entry.attribute & dos_attribute_directory) {
        if (is_dot_entry(entry.name)) continue;
        break;
      }
      std::string path = names_prefix + entry.name;
      if (!entry.link && passes_filters(path.c_str()))
        listed_.push_back({std::move(path), entry.size, entry.date, entry.time});
    }
    ahead_->list(listed_);
    return next;
  }
  bool keep_going() override { return time_left() > 0; }
  void entry() override { report_progress(); }
  void linked_file() override {
    ++indexer.counts.seen;
    ++indexer.counts.skipped;
  }
  void file(const std::string& walked, const file_find& entry) override {
    const std::uint64_t changes = page_file_changes();
    index_page(walked, entry.size, entry.date, entry.time, ahead_ ? &*ahead_ : nullptr);
    if (!ahead_ && later_workers_ > 0 && page_file_changes() != changes)
      ahead_.emplace(later_workers_, settings_, file_listing{});
  }

 private:
  std::optional<page_read_ahead>& ahead_;
  const parse_settings& settings_;
  const int later_workers_;
  std::vector<walked_file> listed_;  // list_ahead's, kept for its capacity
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
  std::size_t list_ahead(const std::string&, const file_find&) override { return nothing_to_list; }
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
  std::size_t list_from = 0;  // the search's first entry not listed ahead
  do {
    steps.entry();
    walked.resize(names_at);
    if (entry.next > list_from) list_from = steps.list_ahead(walked, entry);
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

// Whether the tree's top directory holds a directory: only then can a
// listing thread get further ahead than the walk's own first search.
bool holds_directories(const std::string& tree) {
  std::string top(tree);
  to_dos_form(top);
  top += '\\';
  top[0] = indexer.local_drive;
  std::vector<dos_dir_name> names;
  return list_directory(top.c_str(), names) && std::any_of(names.begin(), names.end(), [](const dos_dir_name& name) {
           return name.kind == dos_entry_kind::directory;
         });
}

// A listing thread pays for itself on a tree of several directories, and in
// a ranked run, whose checks of the full-text file before the walk leave it
// time to finish the tree's one search (bench/index.md).
bool lists_on_a_thread(const std::string& tree) { return indexer.fulltext_file != nullptr || holds_directories(tree); }

}  // namespace

struct tree_walk::listing {
  parse_settings settings = page_parse_settings();
  std::optional<page_read_ahead> ahead;
  int later_workers = 0;  // of a read-ahead made at the walk's first stored page
};

tree_walk::tree_walk(const char* directory) : directory_(directory), listing_(std::make_unique<listing>()) {
  const int threads = parse_threads();
  if (threads == 1) return;
  if (!lists_on_a_thread(directory_)) {
    listing_->later_workers = threads - 1;
    return;
  }
  listing_->ahead.emplace(threads - 1, listing_->settings, [tree = directory_](const listing_sink& sink) {
    listing_steps steps(sink);
    walk_tree(tree.c_str(), steps);
  });
}

tree_walk::~tree_walk() = default;

void tree_walk::run() {
  run_steps steps(listing_->ahead, listing_->settings, listing_->later_workers);
  walk_tree(directory_.c_str(), steps);
  listing_.reset();
  forget_swept_pages();
}

void scan_directory(const char* directory) { tree_walk(directory).run(); }
