// Records and key values of the index files for the record manager's tests.
#pragma once

#include <string>
#include <vector>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "tests/dos/temp_dir.h"

inline KeyDat make_keydat(std::uint32_t page, const std::string& word, std::uint32_t site) {
  KeyDat record{};
  put_u32(record.data(), keydat::page_number, page);
  put_text(record.data(), keydat::keyword, keydat::keyword_width, word);
  put_u32(record.data(), keydat::site_number, site);
  return record;
}

// A key value of KeyDat: the keyword field, then (key 3) the site number.
inline std::vector<std::uint8_t> word_key(const std::string& word, std::uint32_t site = 0) {
  std::vector<std::uint8_t> key(keydat::word_site_key_size, 0);
  put_text(key.data(), 0, keydat::keyword_width, word);
  put_u32(key.data(), keydat::keyword_width, site);
  return key;
}

// A key value of KeyDat key 2: the page number, then the keyword field.
inline std::vector<std::uint8_t> page_word_key(std::uint32_t page, const std::string& word) {
  std::vector<std::uint8_t> key(4 + keydat::keyword_width, 0);
  put_u32(key.data(), 0, page);
  put_text(key.data(), 4, keydat::keyword_width, word);
  return key;
}

inline std::vector<std::uint8_t> number_key(std::uint32_t number) {
  std::vector<std::uint8_t> key(4, 0);
  put_u32(key.data(), 0, number);
  return key;
}

// Creates and opens an empty keyword file; it is current.
inline keyed_file* new_keyword_file(const std::string& path) {
  keyed_open_mode(0);
  create_index_file(path.c_str(), keyword_file_spec());
  return open_keyed_file(path.c_str(), keydat::size);
}

// The record current on the current file, read whole.
inline KeyDat current_keydat(int key_number) {
  KeyDat record{};
  read_at_position(record.data(), record_position(), key_number);
  return record;
}

// The records of the current file, counted by walking its first key.
inline std::uint32_t records_on_walk() {
  std::uint32_t records = 0;
  bool found = query_key(nullptr, 0, key_query::first);
  while (found) {
    ++records;
    found = query_step();
  }
  return records;
}
