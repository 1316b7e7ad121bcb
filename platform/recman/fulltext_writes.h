// The writes of a full-text file's writer, on a thread of their own: the
// writer's thread hands each page over and goes on indexing, while the
// engine adds its texts here, and at a commit point the file commits here
// while the writer's thread commits the files before it. Jobs run in the
// order handed over, so a removal after an add removes what the add stored
// and a commit holds every page handed over before it.
//
// The thread owns the handle's connection from the moment a job is handed
// over until drain returns; in between the writer's thread must not use the
// connection (fulltext.cpp drains before anything else it does on it, and
// the commit of the file drains first, so a commit holds every page handed
// over before it and nothing of a page handed over after it).
//
// A failure stops the thread at that job: the jobs after it are dropped
// (the program is ending), and the writer's thread learns of it from
// failure() to raise it as its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "index/fulltext.h"

struct fulltext_job {
  enum class kind { store, remove, commit };
  kind what = kind::store;
  fulltext_page page;  // only page_number for a removal, nothing for a commit
};

struct fulltext_failure {
  const char* operation = "";  // INSERT, DELETE or COMMIT, as the writer's thread names it
  int engine_result = 0;       // the engine's failure, when exception is null
  std::exception_ptr exception;
};

class fulltext_writes {
 public:
  // run does one job and gives the engine's result: 0 when every statement
  // ran, else the failing one's.
  explicit fulltext_writes(std::function<int(const fulltext_job&)> run);
  // Does the jobs still queued, then ends the thread.
  ~fulltext_writes();
  fulltext_writes(const fulltext_writes&) = delete;
  fulltext_writes& operator=(const fulltext_writes&) = delete;

  // Queues the job; waits while the queue holds its most pages or bytes, so
  // that a writer faster than the engine holds only that much in memory.
  void hand_over(fulltext_job job);
  // Waits until every job handed over is done or the thread has failed.
  void drain();
  // The failure that stopped the thread, if one did.
  std::optional<fulltext_failure> failure();

 private:
  void work();

  std::function<int(const fulltext_job&)> run_;
  std::mutex lock_;
  std::condition_variable queued_;  // a job came, or the end
  std::condition_variable done_;    // a job left the queue
  std::deque<fulltext_job> jobs_;
  std::size_t queued_bytes_ = 0;
  bool stopping_ = false;
  std::optional<fulltext_failure> failure_;
  std::thread thread_;  // last: started once everything above is
};
