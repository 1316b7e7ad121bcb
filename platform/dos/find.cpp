// Directory search: the directory's names filtered, described and handed
// out in turn; and the listing by names alone, which asks no status it need
// not. Both take the names, sorted, from one reading (directory_names.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "host/dos_date.h"
#include "host/dos_find.h"
#include "host/text.h"
#include "platform/dos/directory_names.h"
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

bool name_matches(const std::string& pattern, std::string_view name) {
  if (pattern == "*.*" || glob_matches(pattern, name)) return true;
  // DOS reads "NAME.*" as "NAME with any extension, or none".
  bool any_extension = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  return any_extension && name.find('.') == std::string_view::npos &&
         glob_matches(std::string_view(pattern).substr(0, pattern.size() - 2), name);
}

// The entry for a file of the listed directory, or false when it is neither
// an ordinary file nor (when wanted) a directory. Asked relative to the open
// directory: the walk describes every file of a tree, and a whole path would
// be looked up again component by component for each.
bool describe(int directory, const char* host_name, std::string_view dos_name, bool want_directories, bool link,
              dos_dir_entry& entry) {
  struct stat info;
  if (fstatat(directory, host_name, &info, 0) != 0) return false;
  bool is_directory = S_ISDIR(info.st_mode);
  if (!(S_ISREG(info.st_mode) || (is_directory && want_directories))) return false;
  entry.name = dos_name;
  entry.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  entry.link = link;
  entry.attribute = is_directory ? dos_attribute_directory : dos_attribute_archive;
  entry.size = is_directory ? 0 : info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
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

using listed_name = directory_names::name;

// The listing's type when it knows one, else the entry's own status.
bool is_link(int directory, const char* host_name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_LNK;
  struct stat info;
  return fstatat(directory, host_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

void clear_entry(file_find& block) { static_cast<dos_dir_entry&>(block) = dos_dir_entry{}; }

// The kind the listing gives; a link's (or an untyped entry's) from the
// status of what it leads to, as the search describes it.
dos_entry_kind kind_of(int directory, const char* host_name, unsigned char type) {
  switch (type) {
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
  if (fstatat(directory, host_name, &info, 0) != 0) return dos_entry_kind::other;
  return S_ISREG(info.st_mode)   ? dos_entry_kind::file
         : S_ISDIR(info.st_mode) ? dos_entry_kind::directory
                                 : dos_entry_kind::other;
}

// A resolved directory, open for the status of its entries, and its names.
class listed_directory {
 public:
  explicit listed_directory(const resolved_path& resolved)
      : descriptor_(open(resolved.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ >= 0) names_ = names_in_directory(resolved.path, descriptor_);
  }
  ~listed_directory() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  listed_directory(const listed_directory&) = delete;
  listed_directory& operator=(const listed_directory&) = delete;

  // False when the directory could not be opened or read.
  bool read() const { return names_ != nullptr; }
  int descriptor() const { return descriptor_; }
  const directory_names& names() const { return *names_; }

 private:
  int descriptor_;
  std::shared_ptr<const directory_names> names_;
};

// The names matching the pattern, in the names' order.
std::vector<const listed_name*> matching(const directory_names& names, const std::string& pattern) {
  std::vector<const listed_name*> found;
  for (const listed_name& name : names.names)
    if (name_matches(pattern, names.dos_name(name))) found.push_back(&name);
  return found;
}

}  // namespace

bool find_file(file_find& block, const char* path, int mask) {
  clear_entry(block);
  block.entries.reset();
  block.next = 0;
  if (path == nullptr) return false;
  auto [directory, pattern_text] = split_search_path(path);
  std::string pattern = upper_text(pattern_text);
  if (pattern.empty()) return false;
  std::optional<resolved_path> resolved = resolve_dos_path(directory);
  if (!resolved) return false;
  bool want_directories = (mask & dos_attribute_directory) != 0;

  const listed_directory listed(*resolved);
  if (!listed.read()) return false;
  const directory_names& names = listed.names();
  const std::vector<const listed_name*> found = matching(names, pattern);
  auto entries = std::make_shared<std::vector<dos_dir_entry>>();
  entries->reserve(found.size() + 2);
  if (want_directories && resolved->path != resolved->root) {
    for (const char* dots : {".", ".."}) {
      dos_dir_entry entry;
      if (name_matches(pattern, dots) && describe(listed.descriptor(), dots, dots, true, false, entry))
        entries->push_back(std::move(entry));
    }
  }
  for (const listed_name* name : found) {
    const char* host_name = names.host_name(*name);
    dos_dir_entry entry;
    if (describe(listed.descriptor(), host_name, names.dos_name(*name), want_directories,
                 is_link(listed.descriptor(), host_name, name->type), entry))
      entries->push_back(std::move(entry));
  }
  block.entries = std::move(entries);
  return find_next(block);
}

bool find_next(file_find& block) {
  if (!block.entries || block.next >= block.entries->size()) {
    clear_entry(block);
    return false;
  }
  static_cast<dos_dir_entry&>(block) = (*block.entries)[block.next++];
  return true;
}

bool list_directory(const char* directory, std::vector<dos_dir_name>& entries) {
  entries.clear();
  std::optional<resolved_path> resolved = directory != nullptr ? resolve_dos_path(directory) : std::nullopt;
  if (!resolved) return false;
  const listed_directory listed(*resolved);
  if (!listed.read()) return false;
  const directory_names& names = listed.names();
  entries.reserve(names.names.size());
  for (const listed_name& name : names.names)
    entries.push_back(
        {std::string(names.dos_name(name)), kind_of(listed.descriptor(), names.host_name(name), name.type)});
  return true;
}
