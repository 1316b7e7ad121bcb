// The page parser on arbitrary page bytes: the chunk steps the indexer runs
// on each 16,383-byte chunk, in its order, and the full-text extraction of
// the ranked mode on the whole page. Beyond the sanitizers, each result is
// checked against the limits the index files rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/page_fulltext.h"
#include "indexer/page_text.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void parse_chunks(std::string_view page, std::size_t minimum_length) {
  page_excerpt excerpt;
  std::vector<char> chunk(chunk_buffer_size);
  std::size_t offset = 0;
  do {
    const std::string_view piece = page.substr(offset, chunk_characters);
    offset += piece.size();
    std::fill(chunk.begin(), chunk.end(), 0);
    std::copy(piece.begin(), piece.end(), chunk.begin());
    has_no_search_marker(chunk.data());
    normalise_chunk(chunk.data(), chunk.size());
    check(chunk.back() == '\0');
    std::string title;
    if (chunk_title(chunk.data(), title)) check(title.size() > 2 && title.size() <= title_characters);
    blank_title_tags(chunk.data(), chunk.size());
    check(chunk.back() == '\0');
    scan_chunk(chunk.data(), minimum_length, excerpt, [&](std::string_view word) {
      check(word.size() >= minimum_length);
      for (char c : word) check(is_word_character(static_cast<unsigned char>(c)));
    });
    check(excerpt.length <= excerpt_width);
  } while (offset < page.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte is the minimum keyword length (the indexer's option, 2..30).
  const std::size_t minimum_length = 2 + data[0] % 29;
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  parse_chunks(page, minimum_length);
  const page_text_parts text = page_full_text(page);
  check(text.body.size() < 8 * page.size() + 16);
  url_words(page);
  return 0;
}
