// Drive table and case-blind resolution of DOS paths to host paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/dos_path.h"
#include "host/text.h"
#include "platform/dos/resolve.h"

namespace {

struct dos_drive {
  char letter;
  std::string root;  // absolute, no trailing slash except "/" itself
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Drops trailing slashes and, where it exists, follows links so that the
// working directory (always a real path) can be compared with it.
std::string clean_root(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) != nullptr) return real;
  return dir;
}

std::vector<dos_drive> read_drive_table(const char* list) {
  std::vector<dos_drive> drives;
  bool has_c = false;
  if (list != nullptr) {
    std::string_view rest = list;
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
      char letter = upper_char(entry[0]);
      if (letter < 'A' || letter > 'Z') continue;
      drives.push_back({letter, clean_root(std::string(entry.substr(2)))});
      has_c = has_c || letter == 'C';
    }
  }
  if (!has_c) drives.push_back({'C', "/"});
  return drives;
}

// The table for the current DOS_DRIVES, parsed (and its roots resolved)
// only when the variable's text changes. A table once handed out is never
// changed, so callers share it without copying.
std::shared_ptr<const std::vector<dos_drive>> drive_table() {
  static std::mutex lock;
  static std::optional<std::string> parsed_text;
  static std::shared_ptr<const std::vector<dos_drive>> parsed;
  const char* list = std::getenv("DOS_DRIVES");
  std::lock_guard<std::mutex> hold(lock);
  bool same = parsed && (list ? parsed_text && *parsed_text == list : !parsed_text);
  if (!same) {
    parsed = std::make_shared<const std::vector<dos_drive>>(read_drive_table(list));
    parsed_text = list ? std::optional<std::string>(list) : std::nullopt;
  }
  return parsed;
}

const dos_drive* find_drive(const std::vector<dos_drive>& drives, char letter) {
  for (const dos_drive& drive : drives)
    if (drive.letter == letter) return &drive;
  return nullptr;
}

bool contains(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string working_directory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

// The drive with the deepest root holding an absolute host path.
const dos_drive* drive_holding(const std::vector<dos_drive>& drives, const std::string& cwd) {
  const dos_drive* best = nullptr;
  for (const dos_drive& drive : drives)
    if (contains(drive.root, cwd) && (best == nullptr || drive.root.size() > best->root.size())) best = &drive;
  return best;
}

std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// Names of one directory, kept between lookups: a page tree is named in
// upper case while its files are mostly lower case, and listing a large
// directory for every file in it would make a walk quadratic.
struct cached_listing {
  struct timespec changed;  // the directory's change time when it was read
  ino_t inode;
  std::time_t read_at;
  std::unordered_map<std::string, entry_kind> names;      // kind from the listing
  std::unordered_map<std::string, std::string> by_upper;  // first in byte order
};

std::mutex listings_lock;
std::unordered_map<std::string, cached_listing> listings;
constexpr std::size_t max_listings = 1024;

// A listing of a directory whose change time has not moved is complete when
// it was read well after that time: a change made in the same clock tick as
// the listing could leave the time as it was, one made later cannot.
constexpr std::time_t settled_seconds = 2;

entry_kind kind_of_mode(mode_t mode) { return S_ISREG(mode) ? entry_kind::regular : entry_kind::other; }

// A link's kind is its target's: unknown until asked.
entry_kind kind_of_entry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return entry_kind::regular;
    case DT_DIR:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return entry_kind::other;
    default:
      return entry_kind::unknown;
  }
}

// A name found on disk and what is known of its kind.
struct found_entry {
  std::string name;
  entry_kind kind;
};

std::optional<found_entry> exists_in(const std::string& dir, const std::string& name) {
  struct stat info;
  if (lstat(join(dir, name).c_str(), &info) != 0) return std::nullopt;
  return found_entry{name, S_ISLNK(info.st_mode) ? entry_kind::unknown : kind_of_mode(info.st_mode)};
}

bool read_listing(const std::string& dir, const struct stat& dir_info, cached_listing& listing) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return false;
  listing.changed = dir_info.st_mtim;
  listing.inode = dir_info.st_ino;
  listing.read_at = std::time(nullptr);
  listing.names.clear();
  listing.by_upper.clear();
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    auto [slot, added] = listing.by_upper.try_emplace(upper_text(name), name);
    if (!added && name < slot->second) slot->second = name;
    listing.names.emplace(std::move(name), kind_of_entry(entry->d_type));
  }
  closedir(handle);
  return true;
}

std::optional<found_entry> look_up(const cached_listing& listing, const std::string& name) {
  auto exact = listing.names.find(name);
  if (exact != listing.names.end()) return found_entry{name, exact->second};
  auto match = listing.by_upper.find(upper_text(name));
  if (match == listing.by_upper.end()) return std::nullopt;
  return found_entry{match->second, listing.names.at(match->second)};
}

// The name on disk for `name` inside `dir`: exact, else the first
// case-blind match in byte order, else none. A listing that may miss a
// recent change is trusted only for a match that still exists.
std::optional<found_entry> name_on_disk(const std::string& dir, const std::string& name) {
  struct stat dir_info;
  if (stat(dir.c_str(), &dir_info) != 0 || !S_ISDIR(dir_info.st_mode)) return std::nullopt;
  std::lock_guard<std::mutex> hold(listings_lock);
  auto kept = listings.find(dir);
  bool current = kept != listings.end() && kept->second.inode == dir_info.st_ino &&
                 kept->second.changed.tv_sec == dir_info.st_mtim.tv_sec &&
                 kept->second.changed.tv_nsec == dir_info.st_mtim.tv_nsec;
  if (current && kept->second.read_at - dir_info.st_mtim.tv_sec >= settled_seconds) return look_up(kept->second, name);
  if (std::optional<found_entry> exact = exists_in(dir, name)) return exact;
  if (current) {
    std::optional<found_entry> match = look_up(kept->second, name);
    if (match)
      if (std::optional<found_entry> still = exists_in(dir, match->name)) return still;
  }
  if (kept == listings.end()) {
    if (listings.size() >= max_listings) listings.clear();
    kept = listings.emplace(dir, cached_listing{}).first;
  }
  if (!read_listing(dir, dir_info, kept->second)) {
    listings.erase(kept);
    return std::nullopt;
  }
  return look_up(kept->second, name);
}

// Splits a path below a root into its components.
std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      if (i > start) parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::optional<resolved_path> resolve_dos_path(std::string_view dos_path) {
  if (dos_path.empty()) return std::nullopt;
  std::shared_ptr<const std::vector<dos_drive>> table = drive_table();
  const std::vector<dos_drive>& drives = *table;

  const dos_drive* named = nullptr;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    named = find_drive(drives, upper_char(dos_path[0]));
    if (named == nullptr) return std::nullopt;
    dos_path.remove_prefix(2);
  }

  resolved_path result;
  // Components already resolved below the root; ".." pops them, never more.
  std::vector<std::string> below;
  bool from_root = !dos_path.empty() && is_separator(dos_path[0]);
  // "X:\..." starts at the drive's root: the working directory is not asked.
  std::string cwd = named != nullptr && from_root ? std::string() : working_directory();
  const dos_drive* current = named != nullptr && from_root ? nullptr : drive_holding(drives, cwd);
  if (named != nullptr && (from_root || named != current)) {
    // "X:\..." and "X:..." on another drive both start at its root.
    result.root = named->root;
  } else if (from_root) {
    result.root = current != nullptr ? current->root : find_drive(drives, 'C')->root;
  } else if (current != nullptr) {
    result.root = current->root;
    below = components(std::string_view(cwd).substr(current->root == "/" ? 0 : current->root.size()));
  } else {
    result.root = cwd;
  }

  std::string dir = result.root;
  for (const std::string& part : below) dir = join(dir, part);
  // Once a component is missing, nothing below it can exist either.
  bool exists = true;
  for (std::string& part : components(dos_path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!below.empty()) below.pop_back();
      dir = result.root;
      for (const std::string& kept : below) dir = join(dir, kept);
      exists = true;
      result.kind = entry_kind::unknown;
      continue;
    }
    result.kind = entry_kind::missing;
    if (exists) {
      std::optional<found_entry> found = name_on_disk(dir, part);
      if (found) {
        part = found->name;
        result.kind = found->kind;
      } else {
        exists = false;
      }
    }
    below.push_back(part);
    dir = join(dir, part);
  }
  result.path = dir;
  return result;
}

std::optional<std::string> literal_host_path(std::string_view dos_path) {
  std::string path;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    if (dos_path.size() < 3 || !is_separator(dos_path[2])) return std::nullopt;
    std::shared_ptr<const std::vector<dos_drive>> table = drive_table();
    const dos_drive* named = find_drive(*table, upper_char(dos_path[0]));
    if (named == nullptr) return std::nullopt;
    path = named->root;
    dos_path.remove_prefix(2);
  } else if (!dos_path.empty() && is_separator(dos_path[0])) {
    std::shared_ptr<const std::vector<dos_drive>> table = drive_table();
    const dos_drive* current = drive_holding(*table, working_directory());
    path = current != nullptr ? current->root : find_drive(*table, 'C')->root;
  }
  const std::vector<std::string> parts = components(dos_path);
  if (parts.empty()) return std::nullopt;
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return std::nullopt;
    path = path.empty() ? part : join(path, part);
  }
  return path;
}

std::optional<std::string> host_path(std::string_view dos_path) {
  std::optional<resolved_path> resolved = resolve_dos_path(dos_path);
  if (!resolved) return std::nullopt;
  return resolved->path;
}

std::optional<std::string> dos_form_of_host_path(std::string_view host_path) {
  if (host_path.empty() || host_path.front() != '/') return std::nullopt;
  const std::string path(host_path);
  std::shared_ptr<const std::vector<dos_drive>> drives = drive_table();
  const dos_drive* holder = drive_holding(*drives, path);
  if (holder == nullptr) return std::nullopt;
  std::string rest = holder->root == "/" ? path : path.substr(holder->root.size());
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  if (rest.empty()) rest.push_back('\\');
  return std::string(1, holder->letter) + ":" + rest;
}

char current_drive() {
  std::shared_ptr<const std::vector<dos_drive>> drives = drive_table();
  const dos_drive* current = drive_holding(*drives, working_directory());
  return current != nullptr ? current->letter : 'C';
}
