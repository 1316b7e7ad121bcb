// The indexer's run: its settings, fixed before the first file is touched,
// and the open index files: the three of the index, and the full-text file
// of the ranked search when option 122 asks for it. One run per process at a time; the run
// code reads this flat state directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/keyed_file.h"
#include "indexer/filters.h"

// What a run did, for its summary and progress lines.
struct run_counts {
  std::uint64_t seen = 0;       // files of the tree that passed the filters
  std::uint64_t indexed = 0;    // new or changed pages stored
  std::uint64_t unchanged = 0;  // found as stored
  std::uint64_t removed = 0;    // taken out by the sweep
  std::uint64_t skipped = 0;    // seen but not stored: too long, unreadable, marked, a link
  std::uint64_t keywords = 0;   // keyword records stored
};

struct run_state {
  std::string server_path;  // upper case: root of the walk and of the path split
  std::string domain;       // lower case, slashes
  char local_drive = 'C';   // the tree is read from this drive
  char server_drive = 'C';  // stored paths carry this one
  int minimum_word_length = 2;
  std::vector<std::string> indexed_extensions;    // option 7
  space_led_text excluded_words;                  // option 8
  space_led_text excluded_file_names;             // option 9
  std::vector<std::string> excluded_directories;  // option 10
  bool ranked = false;                            // option 122, when the file has it

  keyed_file* keyword_file = nullptr;
  keyed_file* page_file = nullptr;
  keyed_file* domain_file = nullptr;
  keyed_file* fulltext_file = nullptr;  // only when ranked

  run_counts counts;
};

extern run_state indexer;
