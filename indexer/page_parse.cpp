// The page parser's loop over chunks, and the recording sink.
#include "indexer/page_parse.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "host/text.h"
#include "indexer/page_entry.h"

namespace {

// The keywords a page has given so far, folded as the keyword key compares
// them (a-z as A-Z).
class seen_keywords {
 public:
  seen_keywords() { seen_.reserve(1024); }

  bool first(std::string_view word) { return seen_.insert(upper_text(word.substr(0, keyword_characters))).second; }

 private:
  std::unordered_set<std::string> seen_;
};

enum class parse_event : char { title, word, first_word };

}  // namespace

bool parse_page(std::FILE* file, const parse_settings& settings, page_sink& sink, parsed_page& page,
                std::size_t byte_limit) {
  seen_keywords seen;
  std::vector<char> chunk(chunk_buffer_size);
  std::size_t read = 0;
  while (true) {
    std::fill(chunk.begin(), chunk.end(), 0);
    std::size_t length = std::fread(chunk.data(), 1, chunk_characters, file);
    if (length == 0) break;
    read += length;
    if (read > byte_limit) return false;
    if (settings.keep_bytes) keep_entry_bytes(page.bytes, std::string_view(chunk.data(), length));
    // A zero byte in a page ends the chunk's text as it would in the buffer.
    if (has_no_search_marker(chunk.data())) page.marked = true;
    normalise_chunk(chunk.data(), chunk.size());
    std::string title;
    if (chunk_title(chunk.data(), title)) {
      page.title = title;
      sink.title(title);
    }
    blank_title_tags(chunk.data(), chunk.size());
    scan_chunk(chunk.data(), settings.minimum_word_length, page.excerpt, [&](std::string_view word) {
      if (word_allowed(word, *settings.excluded_words)) sink.word(word, seen.first(word));
    });
    if (length < chunk_characters) break;
  }
  return true;
}

namespace {

// A word lies within one chunk and a title is cut to 119 characters: both
// lengths fit in two bytes.
void append_event(std::string& events, parse_event kind, std::string_view text) {
  events += static_cast<char>(kind);
  events += static_cast<char>(text.size() & 0xFF);
  events += static_cast<char>(text.size() >> 8);
  events += text;
}

}  // namespace

void recorded_page::title(const std::string& text) { append_event(events_, parse_event::title, text); }

void recorded_page::word(std::string_view text, bool first) {
  append_event(events_, first ? parse_event::first_word : parse_event::word, text);
}

void recorded_page::replay(page_sink& sink) const {
  std::string_view rest = events_;
  while (!rest.empty()) {
    auto kind = static_cast<parse_event>(rest[0]);
    std::size_t length =
        static_cast<unsigned char>(rest[1]) | static_cast<std::size_t>(static_cast<unsigned char>(rest[2])) << 8;
    std::string_view text = rest.substr(3, length);
    rest.remove_prefix(3 + length);
    if (kind == parse_event::title)
      sink.title(std::string(text));
    else
      sink.word(text, kind == parse_event::first_word);
  }
}
