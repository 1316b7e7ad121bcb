// DOS path resolution on arbitrary paths, over two mapped drives in a
// temporary directory with a few files and directories in mixed case, from
// a working directory inside drive C. Whatever the path, a host path it
// resolves to lies inside one of the drives' roots: ".." never climbs out.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/dos_path.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

bool inside(const std::string& path, const fs::path& root) {
  const std::string prefix = root.string();
  return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

const fs::path& drive(char letter) {
  static const fs::path c = scratch_dir() / "c", o = scratch_dir() / "o";
  return letter == 'C' ? c : o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* directory : {"c/WGSERV/QS_WWW", "c/www/Sub", "o/Web", "o/web2"})
    fs::create_directories(scratch_dir() / directory);
  for (const char* file : {"c/WGSERV/QS_WWW.MCV", "c/www/Index.HTM", "c/www/Sub/a.htm", "o/Web/x.gif"})
    std::ofstream(scratch_dir() / file) << "x";
  setenv("DOS_DRIVES", ("C=" + drive('C').string() + ";o=" + drive('O').string() + ";Q=relative").c_str(), 1);
  fs::current_path(drive('C') / "www" / "Sub");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view dos_path(reinterpret_cast<const char*>(data), size);
  if (const auto resolved = host_path(dos_path)) {
    if (!inside(*resolved, drive('C')) && !inside(*resolved, drive('O'))) std::abort();
    if (const auto dos = dos_form_of_host_path(*resolved)) {
      if (dos->size() < 2 || (*dos)[1] != ':') std::abort();
    }
  }
  dos_form_of_host_path(dos_path);
  current_drive();
  return 0;
}
