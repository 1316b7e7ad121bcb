// The parse workers and their jobs.
#include "indexer/parse_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/number_text.h"
#include "host/dos_files.h"

namespace {

// Runs page parses on a fixed set of threads fed from one first-in, first-out queue. submit queues
// a job and shares it with the caller; a worker parses it with the lock released, then stores the
// result under the lock, and take waits for that. One mutex guards the queue, the stop flag and
// each job's result and flags; a job's path and limit are set before queueing and only read
// afterwards.
constexpr int most_threads = 8;

worker_parse parse_file(const std::string& path, std::size_t byte_limit, const parse_settings& settings) {
  worker_parse parse;
  std::FILE* file = open_stream(path.c_str(), "rt");
  if (file == nullptr) return parse;
  parse.opened = true;
  parse.complete = parse_page(file, settings, parse.recorded, parse.page, byte_limit);
  std::fclose(file);
  if (parse.complete && settings.keep_bytes && !parse.page.marked) parse.text = page_full_text(parse.page.bytes);
  // Only the decoded text is stored: the raw bytes need not wait in memory.
  std::string().swap(parse.page.bytes);
  return parse;
}

}  // namespace

int parse_threads() {
  if (const char* setting = std::getenv("QS_INDEX_THREADS")) {
    leading_number threads = read_leading_number(setting, "");
    if (threads.has_digits && threads.rest.empty() && threads.value >= 1 && threads.value <= most_threads)
      return static_cast<int>(threads.value);
  }
  // hardware_concurrency gives 0 when the count is unknown; the clamp makes that 1.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, most_threads);
}

struct parse_pool::parse_job {
  std::string path;
  std::size_t byte_limit;
  bool done = false;
  bool abandoned = false;
  worker_parse result;
};

parse_pool::parse_pool(int workers, const parse_settings& settings) : settings_(settings) {
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

parse_pool::~parse_pool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  queued_.notify_all();
  // A worker in the middle of a file finishes it before it ends; jobs still queued are never done,
  // so no take may be waiting on them.
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<parse_pool::parse_job> parse_pool::submit(std::string path, std::size_t byte_limit) {
  auto job = std::make_shared<parse_job>();
  job->path = std::move(path);
  job->byte_limit = byte_limit;
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(job);
  }
  queued_.notify_one();
  return job;
}

worker_parse parse_pool::take(const std::shared_ptr<parse_job>& job) {
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [&] { return job->done; });
  // Moved out, so a job's result can be taken only once.
  return std::move(job->result);
}

void parse_pool::abandon(const std::shared_ptr<parse_job>& job) {
  std::lock_guard<std::mutex> hold(lock_);
  job->abandoned = true;
  // Frees a result that is already stored; a parse still running is not interrupted.
  job->result = worker_parse{};
}

void parse_pool::work() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    queued_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::shared_ptr<parse_job> job = std::move(queue_.front());
    queue_.pop_front();
    // Such a job never becomes done: a take after abandon could wait forever.
    if (job->abandoned) continue;
    hold.unlock();
    worker_parse result = parse_file(job->path, job->byte_limit, settings_);
    hold.lock();
    // Checked again, as abandon may have come while the lock was released.
    if (!job->abandoned) job->result = std::move(result);
    job->done = true;
    done_.notify_all();
  }
}
