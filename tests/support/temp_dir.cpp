/*
 * Makes, fills and removes the directories tests work in, and reads and writes whole files. A
 * temp_directory owns its tree and, when it enters it, a working_directory that remembers where
 * the process was before. The working directory and DOS_DRIVES belong to the whole process, so
 * objects that change them must end in the reverse order of their making.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string made_directory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp writes the characters it chose over the six X's, so pattern holds the real name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory at " + pattern);
  return fs::canonical(pattern).string();
}

// A test may leave a directory it may not enter; the owner can always open it again.
void open_to_owner(const fs::path& root) {
  std::error_code ignored;
  // The root comes first, because a root that cannot be read would give an empty walk.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // The rights are added while the walk stands on the directory, before increment tries to go
      // down into it.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

working_directory::working_directory(const fs::path& directory) : previous_(fs::current_path()) {
  fs::current_path(directory);
}

working_directory::~working_directory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

temp_directory::temp_directory(const std::string& prefix, current cwd) : path_(made_directory(prefix)) {
  if (cwd == current::leave) return;
  unsetenv("DOS_DRIVES");
  inside_ = std::make_unique<working_directory>(path_);
}

temp_directory::~temp_directory() {
  if (inside_) {
    // The process goes back to its previous directory before the tree under it is removed.
    inside_.reset();
    unsetenv("DOS_DRIVES");
  }
  open_to_owner(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void temp_directory::write(const std::string& relative, const std::string& bytes) const {
  write_file(fs::path(path_) / relative, bytes);
}

void temp_directory::mkdir(const std::string& relative) const { fs::create_directories(fs::path(path_) / relative); }

void temp_directory::empty() const {
  open_to_owner(path_);
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}
