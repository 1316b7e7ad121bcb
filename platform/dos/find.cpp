// Directory search: one listing per search, filtered, sorted, handed out in
// turn; and the listing by names alone, which asks no status it need not.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "host/dos_date.h"
#include "host/dos_find.h"
#include "host/text.h"
#include "platform/dos/resolve.h"

namespace {

// "*" and "?" over upper-cased texts, backtracking to the last star.
bool glob_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool name_matches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || glob_matches(pattern, name)) return true;
  // DOS reads "NAME.*" as "NAME with any extension, or none".
  bool any_extension = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  return any_extension && name.find('.') == std::string::npos &&
         glob_matches(std::string_view(pattern).substr(0, pattern.size() - 2), name);
}

// The entry for a file of the listed directory, or false when it is neither
// an ordinary file nor (when wanted) a directory. Asked relative to the open
// directory: the walk describes every file of a tree, and a whole path would
// be looked up again component by component for each.
bool describe(DIR* listing, const char* host_name, std::string dos_name, bool want_directories, bool link,
              dos_dir_entry& entry) {
  struct stat info;
  if (fstatat(dirfd(listing), host_name, &info, 0) != 0) return false;
  bool directory = S_ISDIR(info.st_mode);
  if (!(S_ISREG(info.st_mode) || (directory && want_directories))) return false;
  entry.name = std::move(dos_name);
  entry.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  entry.link = link;
  entry.attribute = directory ? dos_attribute_directory : dos_attribute_archive;
  entry.size = directory ? 0 : info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
  dos_date_time changed = local_date_time(info.st_mtime);
  entry.date = pack_dos_date(changed);
  entry.time = pack_dos_time(changed);
  return true;
}

// Splits "C:\WEB\*.HTM" into the directory to resolve and the pattern.
std::pair<std::string, std::string> split_search_path(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos)
    return {std::string(path.substr(0, last + 1)), std::string(path.substr(last + 1))};
  if (path.size() >= 2 && path[1] == ':') return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
  return {".", std::string(path)};
}

// The listing's type when it knows one, else the entry's own status.
bool is_link(DIR* listing, const dirent& item) {
  if (item.d_type != DT_UNKNOWN) return item.d_type == DT_LNK;
  struct stat info;
  return fstatat(dirfd(listing), item.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

void clear_entry(file_find& block) { static_cast<dos_dir_entry&>(block) = dos_dir_entry{}; }

bool is_hidden(const char* host_name) { return host_name[0] == '\0' || host_name[0] == '.'; }

// The kind the listing gives; a link's (or an untyped entry's) from the
// status of what it leads to, as the search describes it.
dos_entry_kind kind_of(DIR* listing, const dirent& item) {
  switch (item.d_type) {
    case DT_REG:
      return dos_entry_kind::file;
    case DT_DIR:
      return dos_entry_kind::directory;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return dos_entry_kind::other;
  }
  struct stat info;
  if (fstatat(dirfd(listing), item.d_name, &info, 0) != 0) return dos_entry_kind::other;
  return S_ISREG(info.st_mode)   ? dos_entry_kind::file
         : S_ISDIR(info.st_mode) ? dos_entry_kind::directory
                                 : dos_entry_kind::other;
}

}  // namespace

bool find_file(file_find& block, const char* path, int mask) {
  clear_entry(block);
  block.pending.clear();
  block.next = 0;
  if (path == nullptr) return false;
  auto [directory, pattern_text] = split_search_path(path);
  std::string pattern = upper_text(pattern_text);
  if (pattern.empty()) return false;
  std::optional<resolved_path> resolved = resolve_dos_path(directory);
  if (!resolved) return false;
  bool want_directories = (mask & dos_attribute_directory) != 0;

  DIR* listing = opendir(resolved->path.c_str());
  if (listing == nullptr) return false;
  // Sorted by DOS name, then by host name so that names differing only in
  // case keep one stable order.
  std::vector<std::pair<dos_dir_entry, std::string>> found;
  while (dirent* item = readdir(listing)) {
    if (is_hidden(item->d_name)) continue;
    std::string host_name = item->d_name;
    std::string dos_name = upper_text(host_name);
    if (!name_matches(pattern, dos_name)) continue;
    dos_dir_entry entry;
    if (describe(listing, host_name.c_str(), std::move(dos_name), want_directories, is_link(listing, *item), entry))
      found.emplace_back(std::move(entry), std::move(host_name));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.name != b.first.name ? a.first.name < b.first.name : a.second < b.second;
  });

  if (want_directories && resolved->path != resolved->root) {
    for (const char* dots : {".", ".."}) {
      dos_dir_entry entry;
      if (name_matches(pattern, dots) && describe(listing, dots, dots, true, false, entry))
        block.pending.push_back(std::move(entry));
    }
  }
  closedir(listing);
  for (auto& item : found) block.pending.push_back(std::move(item.first));
  return find_next(block);
}

bool find_next(file_find& block) {
  if (block.next >= block.pending.size()) {
    clear_entry(block);
    return false;
  }
  static_cast<dos_dir_entry&>(block) = block.pending[block.next++];
  return true;
}

bool list_directory(const char* directory, std::vector<dos_dir_name>& entries) {
  entries.clear();
  std::optional<resolved_path> resolved = directory != nullptr ? resolve_dos_path(directory) : std::nullopt;
  if (!resolved) return false;
  DIR* listing = opendir(resolved->path.c_str());
  if (listing == nullptr) return false;
  while (dirent* item = readdir(listing))
    if (!is_hidden(item->d_name)) entries.push_back({upper_text(item->d_name), kind_of(listing, *item)});
  closedir(listing);
  return true;
}
