// Fuzz targets only: a temporary directory for the whole run, removed when
// the process ends normally.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& scratch_dir() {
  // Never destroyed, so that the removal at exit still knows it.
  static const std::filesystem::path* made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qs_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_dir(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *made;
}
