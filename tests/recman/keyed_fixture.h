// Records and key values of the index files for the record manager's tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "index/spec_block.h"
#include "tests/support/temp_dir.h"

// Every commit point commits, so a test that needs a commit waits on no clock.
inline const bool commit_points_commit_at_once = setenv("QS_COMMIT_INTERVAL_MS", "0", 1) == 0;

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

// The host's generic database: a 55-byte key of two plain strings and
// records of any length from the key's end up.
inline std::vector<std::uint8_t> generic_spec() {
  std::vector<std::uint8_t> block(spec_block::file_part_size + 2 * spec_block::segment_size, 0);
  put_u16(block.data(), spec_block::record_length, 55);
  put_u16(block.data(), spec_block::page_size, 2048);
  put_u16(block.data(), spec_block::key_count, 1);
  put_u16(block.data(), spec_block::file_flags, file_variable_length);
  int at = spec_block::file_part_size;
  put_u16(block.data(), at + spec_block::segment_position, 1);
  put_u16(block.data(), at + spec_block::segment_length, 30);
  put_u16(block.data(), at + spec_block::segment_flags, key_modifiable | key_segmented);
  at += spec_block::segment_size;
  put_u16(block.data(), at + spec_block::segment_position, 31);
  put_u16(block.data(), at + spec_block::segment_length, 25);
  put_u16(block.data(), at + spec_block::segment_flags, key_modifiable);
  return block;
}

inline std::vector<std::uint8_t> generic_record(const std::string& user, const std::string& module, std::size_t length,
                                                std::uint8_t fill) {
  std::vector<std::uint8_t> record(length, fill);
  put_text(record.data(), 0, 30, user);
  put_text(record.data(), 30, 25, module);
  return record;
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

// Creates and opens an empty file of generic_spec(); it is current.
inline keyed_file* new_generic_file(const std::string& path, int buffer_length) {
  std::vector<std::uint8_t> spec = generic_spec();
  keyed_open_mode(0);
  create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
  return open_keyed_file(path.c_str(), buffer_length);
}

// Runs work in a child process, which exits 0 after it.
inline void run_in_other_process(const std::function<void()>& work) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

// Runs work in a child process that then waits, and kills it with SIGKILL
// once work is done: the kill comes at a known point of a writer's work.
inline void kill_writer_after(const std::function<void()>& work) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    work();
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  close(ready[0]);
  close(ready[1]);
}
