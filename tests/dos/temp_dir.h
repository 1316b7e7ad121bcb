// A fresh temporary directory that is also the working directory for the
// length of a test, with DOS_DRIVES and DOS_CLOCK cleared.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/qs_dos_XXXXXX";
    path_ = std::filesystem::canonical(mkdtemp(pattern)).string();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    unsetenv("DOS_DRIVES");
  }
  ~TempDir() {
    unsetenv("DOS_DRIVES");
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file below the directory, making its parents.
  void write(const std::string& relative, const std::string& bytes = "x") const {
    std::filesystem::path file = path_ + "/" + relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  void mkdir(const std::string& relative) const {
    std::filesystem::create_directories(path_ + "/" + relative);
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

inline std::string read_whole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
