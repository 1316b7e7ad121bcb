// The page parser: an open page file read chunk by chunk into its words (each
// marked when it is the page's first of its keyword), its title, excerpt and
// marker, and the bytes its full-text entry is made from.
//
// Pure code: reads the stream it is given and the settings, nothing else, so
// it runs on any thread. What a word or title becomes (the keyword file, the
// status screen) is the sink's business; a parse on a worker thread records
// them (recorded_page) and the writer replays them in the same order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "indexer/filters.h"
#include "indexer/page_text.h"

struct parse_settings {
  std::size_t minimum_word_length = 2;
  const space_led_text* excluded_words = nullptr;  // REQUIRES: set, unchanged while a parse runs
  bool keep_bytes = false;                         // the page's first bytes for its full-text entry
};

// What becomes of the parse's findings, in the order it meets them.
class page_sink {
 public:
  // A chunk's title (status Page Title).
  virtual void title(const std::string& text) = 0;
  // A word that passed the length and excluded-word tests; first when no
  // earlier word of the page has the same keyword (first 10 characters,
  // a-z as A-Z), so the keyword file needs no question to refuse a duplicate.
  virtual void word(std::string_view text, bool first) = 0;

 protected:
  ~page_sink() = default;
};

struct parsed_page {
  std::string title;  // the last chunk title found; empty when none
  page_excerpt excerpt;
  bool marked = false;  // the page carries the NOSEARCH marker
  std::string bytes;    // with keep_bytes: the first bytes, up to the entry bound
};

// Parses the file to its end. False, with the parse left unfinished, once
// more than byte_limit bytes were read (a worker's page that grew since the
// walk saw it: the writer parses it itself).
bool parse_page(std::FILE* file, const parse_settings& settings, page_sink& sink, parsed_page& page,
                std::size_t byte_limit = std::numeric_limits<std::size_t>::max());

// A sink that keeps what it is told, compactly, for replay on another thread.
class recorded_page final : public page_sink {
 public:
  void title(const std::string& text) override;
  void word(std::string_view text, bool first) override;
  // Tells sink everything recorded, in the order recorded.
  void replay(page_sink& sink) const;

 private:
  std::string events_;  // per event: its kind, its length (2 bytes), its text
};
