// Test support: a fresh directory for one test (or one suite), removed with
// everything in it when the object goes, and the working directory moved
// into a directory for a scope.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// A scope in which the working directory is another one; the previous one
// comes back at its end.
class working_directory {
 public:
  explicit working_directory(const std::filesystem::path& directory);
  ~working_directory();
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A new empty directory under $TMPDIR (else /tmp), named prefix and six
// random characters. By default it is also the working directory while it
// lives, with DOS_DRIVES unset when it is entered and when it is left, so
// that no drive a test mapped into it outlives it. The tree is removed at the
// end even where a test took away its permissions.
class temp_directory {
 public:
  enum class current { enter, leave };

  explicit temp_directory(const std::string& prefix = "qs_test_", current cwd = current::enter);
  ~temp_directory();
  temp_directory(const temp_directory&) = delete;
  temp_directory& operator=(const temp_directory&) = delete;

  // The directory's canonical path.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file below the directory, making its parents.
  void write(const std::string& relative, const std::string& bytes = "x") const;
  void mkdir(const std::string& relative) const;
  // Removes everything in the directory, which stays.
  void empty() const;

 private:
  std::string path_;
  std::unique_ptr<working_directory> inside_;
};

// The whole file, or "" when it cannot be read.
std::string read_whole(const std::filesystem::path& file);

// Writes bytes as the whole file, making its parent directories.
void write_file(const std::filesystem::path& file, const std::string& bytes);
