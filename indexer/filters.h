// The indexer's filters: which files are pages, which names, directories and
// words stay out of the index. Each works on the option texts as the run
// read them (options 7 to 10, already upper-cased where they are).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// An upper-cased option text asked "does a space followed by this name occur
// in you anywhere?", so an entry excludes every name it begins with and an
// entry not led by a space excludes nothing. Built once, asked per word.
class space_led_text {
 public:
  explicit space_led_text(std::string text = {});
  // name is upper-cased (ASCII letters) before the test.
  bool contains(std::string_view name) const;

 private:
  std::string text_;
  // Offsets just after each space of text_, sorted by the text from there.
  std::vector<std::size_t> starts_;
};

// Option 7: entries split at spaces, those of 0 or 1 characters skipped.
std::vector<std::string> extension_entries(const std::string& option_text);
// Option 10: its space-separated entries.
std::vector<std::string> directory_entries(const std::string& option_text);

// True when path ends with "." and one of the entries, letters in any case.
bool has_indexed_extension(const char* path, const std::vector<std::string>& extensions);

// False when the base name (after the last "\" or "/", else after the last
// ":") is excluded by option 9.
bool file_name_allowed(const char* path, const space_led_text& excluded_names);

// The directory part of a path: everything before its last "\" (the whole
// path when it has none). Never cut: a long path keeps its real directory.
std::string_view directory_part(std::string_view path);

// False when the path's directory part is one of the
// entries, letters in any case; subdirectories are not excluded.
bool directory_allowed(const char* path, const std::vector<std::string>& excluded_directories);

// False when option 8 excludes the whole word.
bool word_allowed(std::string_view word, const space_led_text& excluded_words);
