// File, directory and word filters of the indexer.
#include "indexer/filters.h"

#include <algorithm>
#include <cstring>

#include "host/text.h"

namespace {

// Decides from the option texts whether a file, directory or word enters the index. Extensions and
// directories become lists compared entry by entry, while names and words are asked of a
// space_led_text, which sorts the places after its spaces once so that a question costs one binary
// search. Splitting drops nothing: an empty text gives one empty entry and two neighbouring spaces
// give an empty one between them, which extension_entries then skips.
std::vector<std::string> split_at_spaces(const std::string& text) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t space = text.find(' ', at);
    if (space == std::string::npos) space = text.size();
    entries.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return entries;
}

}  // namespace

space_led_text::space_led_text(std::string text) : text_(std::move(text)) {
  // Offsets are kept rather than views, so they stay right when the object is copied or moved.
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == ' ') starts_.push_back(i + 1);
  std::string_view all(text_);
  std::sort(starts_.begin(), starts_.end(),
            [all](std::size_t a, std::size_t b) { return all.substr(a) < all.substr(b); });
}

// With " THE AND" the sorted starts are 5 ("AND") and 1 ("THE AND"). Both "th" and "he" stop at 1;
// only "TH" passes the prefix test there.
bool space_led_text::contains(std::string_view name) const {
  std::string upper = upper_text(name);
  std::string_view all(text_);
  // The first text at or after the name is the one that could begin with it.
  auto at = std::lower_bound(starts_.begin(), starts_.end(), upper, [all](std::size_t start, const std::string& key) {
    return all.substr(start) < std::string_view(key);
  });
  return at != starts_.end() && all.substr(*at).starts_with(upper);
}

std::vector<std::string> extension_entries(const std::string& option_text) {
  std::vector<std::string> entries;
  for (std::string& entry : split_at_spaces(option_text))
    if (entry.size() >= 2) entries.push_back("." + entry);
  return entries;
}

std::vector<std::string> directory_entries(const std::string& option_text) { return split_at_spaces(option_text); }

std::string_view directory_part(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(0, slash);
}

bool has_indexed_extension(const char* path, const std::vector<std::string>& extensions) {
  std::string_view text(path);
  // The size test comes first, or the pointer would land before the start of a short path.
  for (const std::string& dotted : extensions)
    if (text.size() >= dotted.size() && same_text(path + text.size() - dotted.size(), dotted.c_str())) return true;
  return false;
}

bool file_name_allowed(const char* path, const space_led_text& excluded_names) {
  std::string_view text(path);
  std::size_t cut = text.find_last_of("\\/");
  // Reached only without a slash: "C:PAGE.HTM" is asked as "PAGE.HTM".
  if (cut == std::string_view::npos) cut = text.rfind(':');
  std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
  return !excluded_names.contains(name);
}

bool directory_allowed(const char* path, const std::vector<std::string>& excluded_directories) {
  std::string directory(directory_part(path));
  for (const std::string& entry : excluded_directories)
    if (same_text(directory.c_str(), entry.c_str())) return false;
  return true;
}

bool word_allowed(std::string_view word, const space_led_text& excluded_words) {
  return !excluded_words.contains(word);
}
