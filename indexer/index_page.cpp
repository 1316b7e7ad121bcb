// Change test and page parser: from a file on disk to its keyword records,
// page record and (ranked) full-text entry.
#include "indexer/index_page.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/format_temp.h"
#include "common/path_forms.h"
#include "host/dos_files.h"
#include "host/text.h"
#include "index/fulltext.h"
#include "index/records.h"
#include "indexer/index_files.h"
#include "indexer/page_entry.h"
#include "indexer/page_path.h"
#include "indexer/page_text.h"
#include "indexer/run_log.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"

namespace {

// The key-2 value of a location: DOS directory (server drive) and file name.
std::vector<std::uint8_t> location_key(const PageLocation& location) {
  std::vector<std::uint8_t> key(2 * pagedat::text_width, 0);
  put_text(key.data(), 0, pagedat::text_width, location.dos_directory);
  key[0] = static_cast<std::uint8_t>(indexer.server_drive);
  put_text(key.data(), pagedat::text_width, pagedat::text_width, location.file_name);
  return key;
}

// Looks the location up; true (with the page file selected) when the file
// must be indexed, after removing its stale record when it changed. An
// unchanged page without its full-text entry gets it back.
bool needs_indexing(const char* path, const PageLocation& location, std::uint32_t size, std::uint16_t date,
                    std::uint16_t time) {
  std::vector<std::uint8_t> key = location_key(location);
  select_keyed_file(indexer.page_file);
  if (!qeqbtv(key.data(), pagedat::key_location)) return true;
  PageDat page{};
  read_at_position(page.data(), record_position(), pagedat::key_location);
  if (get_u32(page.data(), pagedat::file_size) == size &&
      get_u16(page.data(), pagedat::file_date) == date &&
      get_u16(page.data(), pagedat::file_time) == time) {
    reselect_keyed_file();
    ++indexer.counts.unchanged;
    std::uint32_t page_number = get_u32(page.data(), pagedat::page_number);
    if (indexer.fulltext_file != nullptr && !fulltext_has_page(indexer.fulltext_file, page_number)) {
      restore_page_entry(path, page_number, location);
      commit_page();
    }
    return false;
  }
  status_action("Deleting Page References...");
  delete_page_references(get_u32(page.data(), pagedat::page_number));
  return true;
}

// The words already stored for the page being parsed, folded as the key
// compares them (a-z as A-Z), so a word is inserted once without asking the
// keyword file.
class PageKeywords {
 public:
  PageKeywords(std::uint32_t page_number, std::uint32_t site_number) : site_number_(site_number) {
    put_u32(record_.data(), keydat::page_number, page_number);
    seen_.reserve(1024);
  }

  void add(std::string_view word) {
    status_keyword(word);
    std::string_view kept = word.substr(0, keyword_characters);
    std::string folded(kept);
    for (char& c : folded) c = upper_char(c);
    if (!seen_.insert(std::move(folded)).second) return;
    put_text(record_.data(), keydat::keyword, keydat::keyword_width, kept);
    put_u32(record_.data(), keydat::site_number, site_number_);
    insert_record(record_.data());
    ++indexer.counts.keywords;
    status_keyword(word);
  }

 private:
  KeyDat record_{};
  std::uint32_t site_number_;
  std::unordered_set<std::string> seen_;
};

struct ParseResult {
  std::string title;
  Excerpt excerpt;
  bool marked = false;
};

// Reads the open file chunk by chunk, storing its keywords as they are found.
// The bytes read are kept for the full-text entry when kept is given.
ParseResult parse_page(std::FILE* file, PageKeywords& keywords, std::string* kept) {
  ParseResult result;
  std::vector<char> chunk(chunk_buffer_size);
  while (true) {
    std::fill(chunk.begin(), chunk.end(), 0);
    std::size_t length = std::fread(chunk.data(), 1, chunk_characters, file);
    if (length == 0) break;
    if (kept != nullptr) keep_entry_bytes(*kept, std::string_view(chunk.data(), length));
    // A zero byte in a page ends the chunk's text as it would in the buffer.
    if (has_no_search_marker(chunk.data())) result.marked = true;
    normalise_chunk(chunk.data(), chunk.size());
    std::string title;
    if (chunk_title(chunk.data(), title)) {
      result.title = title;
      status_title(title.c_str());
    }
    blank_title_tags(chunk.data(), chunk.size());
    scan_chunk(chunk.data(), static_cast<std::size_t>(indexer.minimum_word_length), result.excerpt,
               [&](std::string_view word) {
                 if (word_allowed(word, indexer.excluded_words)) keywords.add(word);
               });
    if (length < chunk_characters) break;
  }
  return result;
}

void store_page(const PageLocation& location, std::uint32_t size, std::uint16_t date,
                std::uint16_t time, const char* path) {
  status_action("Creating Keywords...");
  std::uint32_t page_number = next_page_number();
  PageDat page{};
  put_u32(page.data(), pagedat::page_number, page_number);
  put_text(page.data(), pagedat::site_url, pagedat::text_width, location.site_url);
  put_text(page.data(), pagedat::dos_directory, pagedat::text_width, location.dos_directory);
  put_text(page.data(), pagedat::file_name, pagedat::text_width, location.file_name);
  status_url(format_temp("%s%s", location.site_url.c_str(), location.file_name.c_str()));
  status_path(format_temp("%s%s", location.dos_directory.c_str(), location.file_name.c_str()));
  put_u32(page.data(), pagedat::file_size, size);
  put_u16(page.data(), pagedat::file_date, date);
  put_u16(page.data(), pagedat::file_time, time);
  std::uint32_t site_number = site_number_of(location.site_url);

  std::FILE* file = open_stream(path, "rt");
  if (file == nullptr) {
    ++indexer.counts.skipped;
    clear_status();
    reselect_keyed_file();
    return;
  }
  std::string url = location.site_url + location.file_name;
  to_url_form(url.data());
  std::string title = url.substr(0, title_characters);

  select_keyed_file(indexer.keyword_file);
  PageKeywords keywords(page_number, site_number);
  std::string bytes;
  ParseResult parsed = parse_page(file, keywords, indexer.fulltext_file != nullptr ? &bytes : nullptr);
  std::fclose(file);
  reselect_keyed_file();

  if (!parsed.title.empty()) title = parsed.title;
  put_text(page.data(), pagedat::title, pagedat::text_width, title);
  put_unterminated_text(page.data(), pagedat::excerpt, pagedat::excerpt_width,
                        std::string_view(parsed.excerpt.text, parsed.excerpt.length));
  page[pagedat::dos_directory] = static_cast<std::uint8_t>(indexer.server_drive);
  insert_record(page.data());
  if (parsed.marked) {
    delete_page_references(page_number);
    ++indexer.counts.skipped;
  } else {
    if (indexer.fulltext_file != nullptr) add_page_entry(page_number, site_number, location, bytes);
    ++indexer.counts.indexed;
  }
  clear_status();
  reselect_keyed_file();
}

}  // namespace

void index_page(const char* path, std::uint32_t size, std::uint16_t date, std::uint16_t time) {
  status_action("Scanning....");
  ++indexer.counts.seen;
  PageLocation location = split_page_path(path, indexer.server_path.size(), indexer.domain);
  if (!fits(location)) {
    log_line(format_temp("Path too long to store, skipped: %s", path));
    ++indexer.counts.skipped;
    return;
  }
  if (!needs_indexing(path, location, size, date, time)) return;
  store_page(location, size, date, time, path);
  commit_page();
}
