// Stale-page sweep and subtree removal.
#include "indexer/sweep.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/path_forms.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/text.h"
#include "index/records.h"
#include "indexer/filters.h"
#include "indexer/index_files.h"
#include "indexer/page_lookup.h"
#include "indexer/run_report.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

constexpr const char* no_search_flag = "NOSEARCH.FLG";

std::string field(const PageDat& page, int offset) {
  return std::string(get_text(page.data(), offset, pagedat::text_width));
}

// Positions of the page records in location order, taken before anything is
// deleted: a record deleted meanwhile is no longer found at its position.
std::vector<std::uint32_t> page_positions() {
  std::vector<std::uint32_t> positions;
  if (!query_key(nullptr, pagedat::key_location, key_query::first)) return positions;
  do positions.push_back(record_position());
  while (query_step());
  return positions;
}

// What the sweep knows of one directory: whether it holds the flag and which
// ordinary files it holds, from one listing by name instead of a path
// resolved for every page in it. A name the listing answers differently from
// a lookup is asked of the file system itself: one the host hides (a leading
// dot), one that stands for more than one entry (names differing in case
// only), every name of a directory that could not be listed.
class directory_listing {
 public:
  explicit directory_listing(std::string directory) : directory_(std::move(directory)) {
    searched_ = list_directory((directory_ + "\\").c_str(), entries_);
  }

  const std::string& directory() const { return directory_; }

  // name: upper case, as the walk stores it.
  bool has_file(std::string_view name) const {
    auto [first, last] = entries_named(name);
    if (!searched_ || name.empty() || name[0] == '.' || last - first > 1)
      return file_exists((directory_ + "\\").append(name).c_str());
    return first != last && first->kind == dos_entry_kind::file;
  }

  // Asked for every page of the directory: answered once, from the same
  // listing the pages' own answers come from.
  bool holds_flag() const {
    if (!holds_flag_) holds_flag_ = has_file(no_search_flag);
    return *holds_flag_;
  }

 private:
  struct name_order {
    bool operator()(const dos_dir_name& entry, std::string_view name) const { return entry.name < name; }
    bool operator()(std::string_view name, const dos_dir_name& entry) const { return name < entry.name; }
  };

  using entry_range = std::pair<std::vector<dos_dir_name>::const_iterator, std::vector<dos_dir_name>::const_iterator>;

  // The directory's pages come in location order, mostly the listing's own:
  // the entry after the last one found is tried before a search.
  entry_range entries_named(std::string_view name) const {
    const auto begin = entries_.begin(), end = entries_.end();
    const auto next = begin + static_cast<std::ptrdiff_t>(std::min(after_last_found_, entries_.size()));
    const auto named = [name](auto entry) { return entry->name == name; };
    if (next != end && named(next) && (next == begin || !named(next - 1)) && (next + 1 == end || !named(next + 1))) {
      ++after_last_found_;
      return {next, next + 1};
    }
    entry_range found = std::equal_range(begin, end, name, name_order{});
    if (found.first != found.second) after_last_found_ = static_cast<std::size_t>(found.second - begin);
    return found;
  }

  std::string directory_;
  bool searched_ = false;
  std::vector<dos_dir_name> entries_;  // sorted by name, as the listing gives them
  mutable std::size_t after_last_found_ = 0;
  mutable std::optional<bool> holds_flag_;
};

// Pages come in location order: the pages of one directory follow each
// other, interrupted only by those of its subdirectories (A\SUB\X sorts
// between A\M and A\Z). So the listings of the directory last met and
// of those above it are kept, and each directory is searched once.
class directory_listings {
 public:
  const directory_listing& of(std::string_view directory) {
    while (!open_.empty() && !within(directory, open_.back().directory())) open_.pop_back();
    if (open_.empty() || open_.back().directory() != directory) open_.emplace_back(std::string(directory));
    return open_.back();
  }

 private:
  static bool within(std::string_view directory, std::string_view above) {
    return directory.starts_with(above) && (directory.size() == above.size() || directory[above.size()] == '\\');
  }

  std::vector<directory_listing> open_;  // outermost first
};

// The pages of this run's tree: stored under its server path (server drive
// letter), in it or below it. Other trees of the same index are checked
// when they are indexed themselves; checked here, a tree read under another
// drive letter would lose every page.
bool in_this_tree(const PageDat& page, std::string_view tree) {
  std::string_view directory = get_text(page.data(), pagedat::dos_directory, pagedat::text_width);
  return directory.size() >= tree.size() && same_text(directory.substr(0, tree.size()), tree) &&
         (directory.size() == tree.size() || directory[tree.size()] == '\\');
}

// The tree as its pages are stored: the server path under the server drive.
std::string stored_tree() {
  std::string tree = indexer.server_path;
  tree[0] = indexer.server_drive;
  return tree;
}

enum class page_verdict { kept, removed, removed_with_subtree };

page_verdict check_page(const PageDat& page, directory_listings& listings) {
  status_action("Checking for deleted/excluded pages...");
  std::string file_name = field(page, pagedat::file_name);
  // The whole path, never cut: a cut path names no file.
  std::string path = field(page, pagedat::dos_directory) + file_name;
  to_dos_form(path);
  path[0] = indexer.local_drive;
  status_path(path.c_str());
  status_url((field(page, pagedat::site_url) + file_name).c_str());
  status_title(field(page, pagedat::title).c_str());

  std::uint32_t page_number = get_u32(page.data(), pagedat::page_number);
  std::string_view directory = directory_part(path);
  const directory_listing& listing = listings.of(directory);
  if (!listing.has_file(std::string_view(path).substr(std::min(path.size(), directory.size() + 1)))) {
    status_action("Deleting Page References...");
    delete_page_references(page_number);
    return page_verdict::removed;
  }
  if (listing.holds_flag()) {
    status_action("Deleting Page References (With Subdirs)...");
    delete_subtree_references(page_number);
    return page_verdict::removed_with_subtree;
  }
  // Option 10 is asked with the local drive letter, as the walk asks it:
  // with the server letter here, a page the walk keeps would be removed on
  // every run (or one the walk excludes never removed) when the two differ.
  if (!has_indexed_extension(file_name.c_str(), indexer.indexed_extensions) ||
      !file_name_allowed(file_name.c_str(), indexer.excluded_file_names) ||
      !directory_allowed(path.c_str(), indexer.excluded_directories)) {
    status_action("Deleting Page References...");
    delete_page_references(page_number);
    return page_verdict::removed;
  }
  return page_verdict::kept;
}

}  // namespace

void sweep_stale_pages() {
  forget_swept_pages();
  {
    const keyed_file_selection pages(indexer.page_file);
    PageDat page{};
    directory_listings listings;
    const std::string tree = stored_tree();
    std::uint32_t pages_before = count_records();
    for (std::uint32_t position : page_positions()) {
      if (!read_at_position(page.data(), position, pagedat::key_location)) continue;
      if (!in_this_tree(page, tree)) continue;
      // The walk asks for these records next: what stays is handed over.
      if (page_verdict verdict = check_page(page, listings); verdict == page_verdict::kept)
        keep_swept_page(page);
      else
        note_sweep_removal(get_u32(page.data(), pagedat::page_number), verdict == page_verdict::removed_with_subtree);
      commit_page();
      report_progress();
      if (time_left() <= 0) break;
    }
    indexer.counts.removed += pages_before - count_records();
  }
  clear_status();
}

void delete_subtree_references(std::uint32_t page_number) {
  const keyed_file_selection pages(indexer.page_file);
  PageDat page{};
  std::uint8_t number[4];
  put_u32(number, 0, page_number);
  // Without the page there is no directory: an empty key would match all.
  if (!qeqbtv(number, pagedat::key_page)) return;
  read_at_position(page.data(), record_position(), pagedat::key_page);
  delete_page_references(page_number);

  std::string directory = field(page, pagedat::dos_directory);
  directory[0] = indexer.server_drive;
  std::string below(directory_part(field(page, pagedat::file_name)));
  std::vector<std::uint8_t> key(2 * pagedat::text_width, 0);
  put_text(key.data(), 0, pagedat::text_width, directory);
  put_text(key.data(), pagedat::text_width, pagedat::text_width, below);

  while (qgtbtv(key.data(), pagedat::key_location)) {
    read_at_position(page.data(), record_position(), pagedat::key_location);
    std::string file_name = field(page, pagedat::file_name);
    if (!begins_with(field(page, pagedat::dos_directory).c_str(), directory.c_str()) ||
        !begins_with(file_name.c_str(), below.c_str()))
      break;
    status_path((field(page, pagedat::dos_directory) + file_name).c_str());
    status_url((field(page, pagedat::site_url) + file_name).c_str());
    status_title(field(page, pagedat::title).c_str());
    delete_page_references(get_u32(page.data(), pagedat::page_number));
  }
}
