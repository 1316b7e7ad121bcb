// Drive table and case-blind resolution of DOS paths to host paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/dos_path.h"
#include "platform/dos/resolve.h"

namespace {

struct Drive {
  char letter;
  std::string root;  // absolute, no trailing slash except "/" itself
};

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Drops trailing slashes and, where it exists, follows links so that the
// working directory (always a real path) can be compared with it.
std::string clean_root(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) != nullptr) return real;
  return dir;
}

std::vector<Drive> read_drive_table(const char* list) {
  std::vector<Drive> drives;
  bool has_c = false;
  if (list != nullptr) {
    std::string_view rest = list;
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
      char letter = upper_ascii(entry[0]);
      if (letter < 'A' || letter > 'Z') continue;
      drives.push_back({letter, clean_root(std::string(entry.substr(2)))});
      has_c = has_c || letter == 'C';
    }
  }
  if (!has_c) drives.push_back({'C', "/"});
  return drives;
}

// The table for the current DOS_DRIVES, parsed (and its roots resolved)
// only when the variable's text changes.
std::vector<Drive> drive_table() {
  static std::mutex lock;
  static std::optional<std::string> parsed_text;
  static std::vector<Drive> parsed;
  const char* list = std::getenv("DOS_DRIVES");
  std::optional<std::string> text = list ? std::optional<std::string>(list) : std::nullopt;
  std::lock_guard<std::mutex> hold(lock);
  if (parsed.empty() || text != parsed_text) {
    parsed = read_drive_table(list);
    parsed_text = text;
  }
  return parsed;
}

const Drive* find_drive(const std::vector<Drive>& drives, char letter) {
  for (const Drive& drive : drives)
    if (drive.letter == letter) return &drive;
  return nullptr;
}

bool contains(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::string working_directory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

// The deepest drive root holding the working directory.
const Drive* drive_of_working_directory(const std::vector<Drive>& drives, const std::string& cwd) {
  const Drive* best = nullptr;
  for (const Drive& drive : drives)
    if (contains(drive.root, cwd) && (best == nullptr || drive.root.size() > best->root.size()))
      best = &drive;
  return best;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Names of one directory, kept between lookups: a page tree is named in
// upper case while its files are mostly lower case, and listing a large
// directory for every file in it would make a walk quadratic.
struct Listing {
  struct timespec changed;  // the directory's change time when it was read
  ino_t inode;
  std::time_t read_at;
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, std::string> by_upper;  // first in byte order
};

std::mutex listings_lock;
std::unordered_map<std::string, Listing> listings;
constexpr std::size_t max_listings = 1024;

// A listing of a directory whose change time has not moved is complete when
// it was read well after that time: a change made in the same clock tick as
// the listing could leave the time as it was, one made later cannot.
constexpr std::time_t settled_seconds = 2;

bool exists_in(const std::string& dir, const std::string& name) {
  struct stat info;
  return lstat(join(dir, name).c_str(), &info) == 0;
}

bool read_listing(const std::string& dir, const struct stat& dir_info, Listing& listing) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return false;
  listing.changed = dir_info.st_mtim;
  listing.inode = dir_info.st_ino;
  listing.read_at = std::time(nullptr);
  listing.names.clear();
  listing.by_upper.clear();
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    auto [slot, added] = listing.by_upper.try_emplace(upper_ascii_text(name), name);
    if (!added && name < slot->second) slot->second = name;
    listing.names.insert(std::move(name));
  }
  closedir(handle);
  return true;
}

std::optional<std::string> look_up(const Listing& listing, const std::string& name) {
  if (listing.names.count(name) != 0) return name;
  auto match = listing.by_upper.find(upper_ascii_text(name));
  if (match == listing.by_upper.end()) return std::nullopt;
  return match->second;
}

// The name on disk for `name` inside `dir`: exact, else the first
// case-blind match in byte order, else none. A listing that may miss a
// recent change is trusted only for a match that still exists.
std::optional<std::string> name_on_disk(const std::string& dir, const std::string& name) {
  struct stat dir_info;
  if (stat(dir.c_str(), &dir_info) != 0 || !S_ISDIR(dir_info.st_mode)) return std::nullopt;
  std::lock_guard<std::mutex> hold(listings_lock);
  auto kept = listings.find(dir);
  bool current = kept != listings.end() && kept->second.inode == dir_info.st_ino &&
                 kept->second.changed.tv_sec == dir_info.st_mtim.tv_sec &&
                 kept->second.changed.tv_nsec == dir_info.st_mtim.tv_nsec;
  if (current && kept->second.read_at - dir_info.st_mtim.tv_sec >= settled_seconds)
    return look_up(kept->second, name);
  if (exists_in(dir, name)) return name;
  if (current) {
    std::optional<std::string> match = look_up(kept->second, name);
    if (match && exists_in(dir, *match)) return match;
  }
  if (kept == listings.end()) {
    if (listings.size() >= max_listings) listings.clear();
    kept = listings.emplace(dir, Listing{}).first;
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

std::string upper_ascii_text(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper_ascii(c);
  return result;
}

std::optional<ResolvedPath> resolve_dos_path(std::string_view dos_path) {
  if (dos_path.empty()) return std::nullopt;
  std::vector<Drive> drives = drive_table();
  std::string cwd = working_directory();
  const Drive* current = drive_of_working_directory(drives, cwd);

  const Drive* named = nullptr;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    named = find_drive(drives, upper_ascii(dos_path[0]));
    if (named == nullptr) return std::nullopt;
    dos_path.remove_prefix(2);
  }

  ResolvedPath result;
  // Components already resolved below the root; ".." pops them, never more.
  std::vector<std::string> below;
  bool from_root = !dos_path.empty() && is_separator(dos_path[0]);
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
      continue;
    }
    if (exists) {
      std::optional<std::string> found = name_on_disk(dir, part);
      if (found) part = *found;
      else exists = false;
    }
    below.push_back(part);
    dir = join(dir, part);
  }
  result.path = dir;
  return result;
}

std::optional<std::string> host_path(std::string_view dos_path) {
  std::optional<ResolvedPath> resolved = resolve_dos_path(dos_path);
  if (!resolved) return std::nullopt;
  return resolved->path;
}

char current_drive() {
  std::vector<Drive> drives = drive_table();
  const Drive* current = drive_of_working_directory(drives, working_directory());
  return current != nullptr ? current->letter : 'C';
}
