// Exact and prefix passes over the keyword key, with the page look-ups.
#include "tools/indextest/index_search.h"

#include <cstring>
#include <string>

#include "common/path_forms.h"
#include "host/console.h"
#include "host/text.h"
#include "index/keyed_file.h"
#include "index/records.h"

namespace {

struct search_buffers {
  KeyDat keyword_record{};
  PageDat page_record{};
};

// Console and result file get the same text; the file's lines end in CR LF.
void show(const std::string& text, std::FILE* result_file) {
  console_printf("%s", text.c_str());
  if (!result_file) return;
  for (char c : text) {
    if (c == '\n') std::fputc('\r', result_file);
    std::fputc(c, result_file);
  }
}

std::string keyword_of(const KeyDat& record) {
  return std::string(get_text(record.data(), keydat::keyword, keydat::keyword_width));
}

std::string url_form_field(const PageDat& record, int offset) {
  std::string text(get_text(record.data(), offset, pagedat::text_width));
  to_url_form(text.data());
  return text;
}

void show_hit(const PageDat& page, std::FILE* result_file) {
  show("Title: " + url_form_field(page, pagedat::title) + "\n  URL: " + url_form_field(page, pagedat::site_url) +
           url_form_field(page, pagedat::file_name) + "\n",
       result_file);
}

// Reads the keyword record the key path stands on. False when it is gone
// (the indexer removed it meanwhile): the entry is then skipped, never taken
// for the record read before it.
bool read_current_keyword(search_buffers& buffers) {
  return read_at_position(buffers.keyword_record.data(), record_position(), keydat::key_word);
}

// Looks up the page of the current keyword record in PageDat; true when it
// was found and read into the page buffer.
bool read_page_of_keyword(keyed_file* page_file, search_buffers& buffers) {
  const keyed_file_selection selection(page_file);
  return qeqbtv(buffers.keyword_record.data(), pagedat::key_page) &&
         read_at_position(buffers.page_record.data(), record_position(), pagedat::key_page);
}

// One pass: opening query, then entries while the match rule holds.
void run_pass(const char* word, key_query opening, bool (*matches)(const char*, const char*), keyed_file* keyword_file,
              keyed_file* page_file, search_buffers& buffers, std::FILE* result_file) {
  std::uint8_t key[keydat::keyword_width] = {};
  std::strncpy(reinterpret_cast<char*>(key), word, keydat::keyword_width - 1);

  const keyed_file_selection selection(keyword_file);
  bool positioned = query_key(key, keydat::key_word, opening);
  while (positioned) {
    if (read_current_keyword(buffers)) {
      std::string keyword = keyword_of(buffers.keyword_record);
      if (!matches(keyword.c_str(), word)) break;
      if (read_page_of_keyword(page_file, buffers)) show_hit(buffers.page_record, result_file);
    }
    positioned = query_step();
  }
}

}  // namespace

void search_index(const char* word, keyed_file* keyword_file, keyed_file* page_file, std::FILE* result_file) {
  search_buffers buffers;
  show("\nExact Matches\n", result_file);
  run_pass(word, key_query::equal, same_text, keyword_file, page_file, buffers, result_file);
  show("\nStart With...\n", result_file);
  run_pass(word, key_query::greater, begins_with, keyword_file, page_file, buffers, result_file);
}
