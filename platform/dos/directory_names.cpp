// Readings of directories, kept while they are known to be complete.
#include "platform/dos/directory_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "host/text.h"

namespace {

// A reading counts as complete when it began this long after the
// directory's last change: well past the file system's clock tick.
constexpr std::time_t settled_seconds = 2;
// The names kept over all readings. A walk's sweep and its listing meet the
// same directories within a few thousand files of each other; a larger
// directory is read afresh each time.
constexpr std::size_t most_kept_names = 16384;
// And the readings kept: each lookup walks them, and a tree of many small
// directories would otherwise keep thousands.
constexpr std::size_t most_kept_readings = 256;

// What says that a directory is as it was.
struct directory_state {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  timespec modified{};
};

directory_state state_of(const struct stat& info) { return {info.st_dev, info.st_ino, info.st_ctim, info.st_mtim}; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_state(const directory_state& a, const directory_state& b) {
  return a.device == b.device && a.inode == b.inode && same_time(a.changed, b.changed) &&
         same_time(a.modified, b.modified);
}

struct kept_reading {
  std::string path;
  directory_state state;  // as it was just before the reading
  std::shared_ptr<const directory_names> names;
};

std::mutex kept_lock;
std::deque<kept_reading> kept;  // oldest first
std::size_t kept_names = 0;

void forget(std::deque<kept_reading>::iterator reading) {
  kept_names -= reading->names->names.size();
  kept.erase(reading);
}

std::deque<kept_reading>::iterator kept_under(const std::string& path) {
  auto reading = kept.begin();
  while (reading != kept.end() && reading->path != path) ++reading;
  return reading;
}

void keep(const std::string& path, const directory_state& state, std::shared_ptr<const directory_names> names) {
  std::lock_guard<std::mutex> hold(kept_lock);
  if (auto earlier = kept_under(path); earlier != kept.end()) forget(earlier);
  while (!kept.empty() && (kept_names + names->names.size() > most_kept_names || kept.size() >= most_kept_readings))
    forget(kept.begin());
  kept_names += names->names.size();
  kept.push_back({path, state, std::move(names)});
}

// Reads through a descriptor of its own, so the caller's stays as it was.
std::shared_ptr<directory_names> read_names(int directory) {
  int own = dup(directory);
  if (own < 0) return nullptr;
  DIR* listing = fdopendir(own);
  if (listing == nullptr) {
    close(own);
    return nullptr;
  }
  rewinddir(listing);  // a duplicate shares the caller's place in the directory
  auto read = std::make_shared<directory_names>();
  while (dirent* item = readdir(listing)) {
    const std::string_view host_name = item->d_name;
    if (host_name.empty() || host_name[0] == '.') continue;
    const auto at = static_cast<std::uint32_t>(read->host_text.size());
    read->names.push_back({at, static_cast<std::uint32_t>(host_name.size()), item->d_type});
    read->host_text += host_name;
    read->host_text += '\0';
    for (char c : host_name) read->dos_text += upper_char(c);
    read->dos_text += '\0';
  }
  closedir(listing);
  std::sort(read->names.begin(), read->names.end(),
            [&read](const directory_names::name& a, const directory_names::name& b) {
              int by_name = read->dos_name(a).compare(read->dos_name(b));
              return by_name != 0 ? by_name < 0 : std::strcmp(read->host_name(a), read->host_name(b)) < 0;
            });
  return read;
}

}  // namespace

std::shared_ptr<const directory_names> names_in_directory(const std::string& path, int directory) {
  struct stat info;
  if (fstat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
  const directory_state state = state_of(info);
  {
    std::lock_guard<std::mutex> hold(kept_lock);
    if (auto reading = kept_under(path); reading != kept.end()) {
      if (same_state(reading->state, state)) return reading->names;
      forget(reading);
    }
  }
  const std::time_t read_at = std::time(nullptr);
  std::shared_ptr<const directory_names> names = read_names(directory);
  if (names && read_at - info.st_ctim.tv_sec >= settled_seconds && names->names.size() <= most_kept_names)
    keep(path, state, names);
  return names;
}
