// Entries of the full-text file from page files.
#include "indexer/page_entry.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/path_forms.h"
#include "host/dos_files.h"
#include "index/fulltext.h"
#include "indexer/index_files.h"
#include "indexer/page_fulltext.h"
#include "indexer/run_state.h"

// Turns a page into its full-text entry in steps that callers can join where their data fits:
// restore_page_entry reads the file back into bytes, add_page_entry decodes bytes into text parts,
// and add_page_text adds the URL's words and stores the result.
void keep_entry_bytes(std::string& kept, std::string_view bytes) {
  // The inner min stops the unsigned subtraction from wrapping once kept is past the bound; with
  // 4,194,000 bytes kept, 304 more fit.
  kept.append(bytes.substr(0, entry_bytes_limit - std::min(kept.size(), entry_bytes_limit)));
}

void add_page_entry(std::uint32_t page_number, std::uint32_t site_number, const page_location& location,
                    std::string_view bytes) {
  add_page_text(page_number, site_number, location, page_full_text(bytes));
}

void add_page_text(std::uint32_t page_number, std::uint32_t site_number, const page_location& location,
                   page_text_parts text) {
  // The page's URL without the domain: its directories and file name.
  std::string url = location.site_url + location.file_name;
  to_url_form(url.data());
  // The domain is cut by length, not compared; min keeps substr from throwing when the URL is
  // shorter.
  std::string path = url.substr(std::min(indexer.domain.size(), url.size()));
  fulltext_add_page(indexer.fulltext_file, {page_number, site_number, std::move(text.title), url_words(path),
                                            std::move(text.headings), std::move(text.body)});
}

void restore_page_entry(const char* path, std::uint32_t page_number, const page_location& location) {
  std::FILE* file = open_stream(path, "rb");
  if (file == nullptr) return;
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  // A read error ends the loop as the file's end does, so the bytes read before it still make an
  // entry.
  while (std::size_t length = std::fread(buffer.data(), 1, buffer.size(), file)) {
    keep_entry_bytes(bytes, std::string_view(buffer.data(), length));
    if (bytes.size() >= entry_bytes_limit) break;
  }
  std::fclose(file);
  add_page_entry(page_number, site_number_of(location.site_url), location, bytes);
}
