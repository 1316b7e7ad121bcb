// Test support for running a program as user nobody: when the tests run as
// root, a check of file permissions needs a user that they stop. The build's
// programs may lie where nobody cannot enter (a checkout in root's home), so
// the program is first copied, with the shared libraries beside it that it
// loads by $ORIGIN, into a directory everyone can reach.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

// User and group nobody.
inline constexpr uid_t nobody_id = 65534;

// The path of a copy of the program at path that nobody can run: in one
// temporary directory (mode 0755) per test process, made at the first call
// for each program and removed when the process ends.
inline std::string program_nobody_can_run(const std::string& path) {
  namespace fs = std::filesystem;
  static const temp_directory made("qs_programs_", temp_directory::current::leave);
  static const fs::path directory = [] {
    fs::permissions(made.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    return fs::path(made.path());
  }();
  static std::map<std::string, std::string> copies;
  if (auto known = copies.find(path); known != copies.end()) return known->second;
  const fs::path program(path);
  for (const auto& entry : fs::directory_iterator(program.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lib") && entry.path().extension() == ".so")
      fs::copy_file(entry.path(), directory / name, fs::copy_options::skip_existing);
  }
  const fs::path copy = directory / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  return copies[path] = copy.string();
}

// In a child about to run a program: becomes user nobody when it is root.
// Ends the child with status 126 when that fails.
inline void become_nobody_if_root() {
  if (geteuid() == 0 && (setgid(nobody_id) != 0 || setuid(nobody_id) != 0)) _exit(126);
}
