// A temp directory that is drive C: a web tree under \WEB, the option file in
// \RUN (where the indexer runs), the index in \DATA. The indexer runs as a
// child process, so each run has its own clock, keyboard and console.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using path_list = std::vector<std::string>;

struct indexer_output {
  int exit_status = -1;
  std::string stdout_text;
  std::vector<std::string> log;  // the texts of the log lines, date and time removed
  std::string summary;           // the "Summary: ..." line, kept out of log
};

struct stored_page {
  std::uint32_t number = 0;
  std::string site_url, dos_directory, file_name, title;
  std::string excerpt;  // the 320 bytes as stored
  std::uint16_t date = 0, time = 0;
  std::uint32_t size = 0;
};

struct stored_keyword {
  std::uint32_t page_number;
  std::string keyword;
  std::uint32_t site_number;
};

class IndexerFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes a file below the temp root ("web/a.htm"), directories made.
  void write(const std::string& relative, const std::string& bytes);
  void remove(const std::string& relative);
  // Sets the file's modification time to a fixed instant plus `seconds`.
  void stamp(const std::string& relative, int seconds);
  // The option file with options 3..10 (defaults below, replaced by `changed`);
  // with 122 (ranked, yes/no) in `changed`, options up to 122.
  void write_options(const std::map<int, std::string>& changed = {});

  // Runs the indexer in \RUN with these arguments (after the program name).
  indexer_output run(const std::vector<std::string>& arguments = {"C:\\WEB", "bbs.example"},
                     const std::string& keys = "", const std::string& clock = "");
  // Starts the default run and kills it (SIGKILL) after `milliseconds`.
  void run_killed_after(int milliseconds);

  // Everything a search could see of the index, without page and site
  // numbers: per page location its site, title, excerpt, file data and words.
  std::map<std::string, std::string> contents(const std::string& directory = "data");

  // The index as stored, read through the record API. Index files default
  // to \DATA.
  std::vector<stored_page> pages(const std::string& directory = "data");
  // The stored pages' DOS paths, sorted.
  path_list stored(const std::string& directory = "data");
  std::vector<stored_keyword> keywords(const std::string& directory = "data");
  std::map<std::string, std::uint32_t> sites(const std::string& directory = "data");
  // The page stored for a full DOS path (dos_directory + file_name), and its
  // keywords, sorted.
  const stored_page* page_named(const std::vector<stored_page>& all, const std::string& path);
  std::set<std::string> words_of(const std::string& path, const std::string& directory = "data");
  std::set<std::uint32_t> page_numbers(const std::string& directory = "data");
  // The pages of the full-text file that a search for word finds; none when
  // there is no full-text file.
  std::set<std::uint32_t> fulltext_pages(const std::string& word, const std::string& directory = "data");

  temp_directory temp{"indexer-test-", temp_directory::current::leave};
  const std::filesystem::path root = temp.path();
  // One base for every stamp of a test, so stamps taken a minute apart still agree.
  std::filesystem::file_time_type stamp_base;
  // Runs the indexer as user nobody when the tests run as root, so that
  // file permissions hold; the temp tree is then opened to everyone.
  bool as_nobody = false;
  // When not 0: no file of the run may grow beyond this many bytes (EFBIG,
  // as a full disk fails a write).
  long file_size_limit = 0;

 private:
  int start(const std::vector<std::string>& arguments, const std::string& clock);
};
