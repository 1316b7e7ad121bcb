// Worker threads that parse page files ahead of the writer: reading,
// tag stripping, word cutting, case folding, the per-page duplicate test and
// (ranked) the charset decoding of the full-text entry.
//
// Workers touch nothing but the page file they are given (opened through
// host/dos_files.h, which is safe from any thread) and their own job: never
// the index files, the console, the keyboard or the run's counts. The writer
// takes each result and stores it itself, so what is stored and shown does
// not depend on which thread parsed a page.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "indexer/page_fulltext.h"
#include "indexer/page_parse.h"

// The threads that work on a run's pages, the writer counted: the
// environment's QS_INDEX_THREADS (1 to 8) when set, else the machine's cores,
// at most 8. 1 is the writer alone, parsing as it stores.
int parse_threads();

struct worker_parse {
  bool opened = false;    // false: the file could not be opened
  bool complete = false;  // false: it grew beyond its size in the walk; parse it again
  recorded_page recorded;
  parsed_page page;                     // its bytes already decoded into text
  std::optional<page_text_parts> text;  // with keep_bytes, for a page without the marker
};

class parse_pool {
 public:
  struct parse_job;

  // REQUIRES: workers >= 1; settings (and what they point to) outlive the pool.
  parse_pool(int workers, const parse_settings& settings);
  // Stops the workers after their current page; results not taken are lost.
  ~parse_pool();
  parse_pool(const parse_pool&) = delete;
  parse_pool& operator=(const parse_pool&) = delete;

  // Queues a page file (DOS path) whose walk entry gave byte_limit bytes.
  std::shared_ptr<parse_job> submit(std::string path, std::size_t byte_limit);
  // Waits for the job's parse and hands it over.
  worker_parse take(const std::shared_ptr<parse_job>& job);
  // The result is not wanted: a page not yet begun is never read.
  void abandon(const std::shared_ptr<parse_job>& job);

 private:
  void work();

  const parse_settings& settings_;
  std::mutex lock_;
  std::condition_variable queued_;  // a job was queued, or the pool stops
  std::condition_variable done_;    // a job was finished
  std::deque<std::shared_ptr<parse_job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
