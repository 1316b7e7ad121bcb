// Fuzz targets only: a compiled option file opened and every option read
// the ways the programs read options, each read that the reader refuses by
// a fatal end taken as that option's answer.
#pragma once

#include <cstdlib>

#include "host/options.h"
#include "tests/fuzz/fatal_catch.h"

inline void read_every_option(const char* mcv_path) {
  option_file* file = nullptr;
  if (!runs_without_fatal([&] { file = open_option_file(mcv_path); })) return;
  const int count = option_count();
  for (int n = 0; n <= count + 1; ++n) {
    runs_without_fatal([&] { option_number(n, -1000, 1000); });
    runs_without_fatal([&] { option_yes_no(n); });
    runs_without_fatal([&] { std::free(option_string(n)); });
    runs_without_fatal([&] { strip_ansi(option_text(n)); });
  }
  set_option_text_size(8);
  runs_without_fatal([&] { option_text_variant(count); });
  set_option_text_size(16384);
  close_option_file(file);
}
