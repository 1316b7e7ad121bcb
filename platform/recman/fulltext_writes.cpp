// The full-text writes thread and its bounded queue.
#include "platform/recman/fulltext_writes.h"

#include <utility>

namespace {

// Enough to even out pages of very different lengths, small beside the
// writer's other memory. A page larger than the bytes still goes, alone.
inline constexpr std::size_t most_queued_pages = 256;
inline constexpr std::size_t most_queued_bytes = std::size_t{8} << 20;

const char* operation_of(const fulltext_job& job) {
  switch (job.what) {
    case fulltext_job::kind::store:
      return "INSERT";
    case fulltext_job::kind::remove:
      return "DELETE";
    case fulltext_job::kind::commit:
      break;
  }
  return "COMMIT";
}

std::size_t bytes_of(const fulltext_job& job) {
  return job.page.title.size() + job.page.url_words.size() + job.page.body.size();
}

}  // namespace

fulltext_writes::fulltext_writes(std::function<int(const fulltext_job&)> run)
    : run_(std::move(run)), thread_([this] { work(); }) {}

fulltext_writes::~fulltext_writes() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void fulltext_writes::hand_over(fulltext_job job) {
  // Kept in the body, and never read apart: no need to hold it.
  std::string().swap(job.page.headings);
  const std::size_t bytes = bytes_of(job);
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [&] {
    return jobs_.empty() || (jobs_.size() < most_queued_pages && queued_bytes_ + bytes <= most_queued_bytes);
  });
  if (failure_) return;  // the program is ending: nothing more is written
  queued_bytes_ += bytes;
  jobs_.push_back(std::move(job));
  hold.unlock();
  queued_.notify_one();
}

void fulltext_writes::drain() {
  std::unique_lock<std::mutex> hold(lock_);
  // A job being done stays queued until it is done.
  done_.wait(hold, [&] { return jobs_.empty(); });
}

std::optional<fulltext_failure> fulltext_writes::failure() {
  std::lock_guard<std::mutex> hold(lock_);
  return failure_;
}

void fulltext_writes::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [&] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;
    // Stays queued while it runs: its bytes count until they are freed.
    const fulltext_job& job = jobs_.front();
    hold.unlock();
    std::optional<fulltext_failure> failed;
    try {
      if (int result = run_(job)) failed = fulltext_failure{operation_of(job), result, nullptr};
    } catch (...) {
      failed = fulltext_failure{operation_of(job), 0, std::current_exception()};
    }
    hold.lock();
    queued_bytes_ -= bytes_of(job);
    jobs_.pop_front();
    if (failed) {
      failure_ = std::move(failed);
      jobs_.clear();
      queued_bytes_ = 0;
    }
    done_.notify_all();
  }
}
