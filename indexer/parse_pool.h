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

struct WorkerParse {
  bool opened = false;    // false: the file could not be opened
  bool complete = false;  // false: it grew beyond its size in the walk; parse it again
  RecordedPage recorded;
  ParsedPage page;                   // its bytes already decoded into text
  std::optional<PageFullText> text;  // with keep_bytes, for a page without the marker
};

class ParsePool {
 public:
  struct Job;

  // REQUIRES: workers >= 1; settings (and what they point to) outlive the pool.
  ParsePool(int workers, const ParseSettings& settings);
  // Stops the workers after their current page; results not taken are lost.
  ~ParsePool();
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;

  // Queues a page file (DOS path) whose walk entry gave byte_limit bytes.
  std::shared_ptr<Job> submit(std::string path, std::size_t byte_limit);
  // Waits for the job's parse and hands it over.
  WorkerParse take(const std::shared_ptr<Job>& job);
  // The result is not wanted: a page not yet begun is never read.
  void abandon(const std::shared_ptr<Job>& job);

 private:
  void work();

  const ParseSettings& settings_;
  std::mutex lock_;
  std::condition_variable queued_;  // a job was queued, or the pool stops
  std::condition_variable done_;    // a job was finished
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
