// Identity and real location of DOS paths: what a walk needs against link
// loops and links that leave the tree.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "host/dos_path.h"
#include "platform/dos/resolve.h"

namespace {

std::optional<std::string> real_host_path(std::string_view dos_path) {
  std::optional<resolved_path> resolved = resolve_dos_path(dos_path);
  if (!resolved) return std::nullopt;
  char real[PATH_MAX];
  if (realpath(resolved->path.c_str(), real) == nullptr) return std::nullopt;
  return std::string(real);
}

}  // namespace

std::optional<file_id> file_identity(std::string_view dos_path) {
  std::optional<resolved_path> resolved = resolve_dos_path(dos_path);
  struct stat info;
  if (!resolved || stat(resolved->path.c_str(), &info) != 0) return std::nullopt;
  return file_id{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool real_path_within(std::string_view dos_path, std::string_view dos_root) {
  std::optional<std::string> path = real_host_path(dos_path);
  std::optional<std::string> root = real_host_path(dos_root);
  if (!path || !root) return false;
  if (*root == "/") return true;
  // "/web2" is not below "/web": the root must end at a separator.
  return path->compare(0, root->size(), *root) == 0 && (path->size() == root->size() || (*path)[root->size()] == '/');
}
