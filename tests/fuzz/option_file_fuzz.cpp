// The .MCV loader on arbitrary bytes written as a compiled option file:
// opened and read option by option as the programs read them. A file the
// loader refuses ends the program through fatal_error, which is its answer,
// not a crash.
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/fuzz/option_reads.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string mcv = (scratch_dir() / "FUZZ.MCV").string();
  std::ofstream(mcv, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  read_every_option(mcv.c_str());
  return 0;
}
