// Fuzz targets only: a temporary directory for the whole run, removed when
// the process ends normally.
#pragma once

#include <filesystem>

#include "tests/support/temp_dir.h"

inline const std::filesystem::path& scratch_dir() {
  static const temp_directory made("qs_fuzz_", temp_directory::current::leave);
  static const std::filesystem::path path = made.path();
  return path;
}
