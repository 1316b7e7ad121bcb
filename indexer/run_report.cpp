/*
 * Turns the counters in indexer.counts and the time since the run's start into progress and
 * summary text, measured from time points that start_run_report resets.
 */
#include "indexer/run_report.h"

#include <chrono>

#include "common/format_temp.h"
#include "host/console.h"
#include "indexer/run_state.h"

namespace {

using steady_clock = std::chrono::steady_clock;

constexpr auto progress_interval = std::chrono::seconds(5);

steady_clock::time_point run_started = steady_clock::now();
// Declared after run_started because it copies it: initialisation follows declaration order.
steady_clock::time_point last_progress = run_started;

double seconds_since_start() { return std::chrono::duration<double>(steady_clock::now() - run_started).count(); }

// The casts make the arguments match %llu even where std::uint64_t is unsigned long.
unsigned long long count(std::uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

void start_run_report() {
  run_started = steady_clock::now();
  last_progress = run_started;
}

void report_progress() {
  steady_clock::time_point now = steady_clock::now();
  if (now - last_progress < progress_interval) return;
  // Set to now, not advanced by one interval, so a long gap gives one line: calls at 4 and 13
  // seconds print only at 13, the next at 18 or later.
  last_progress = now;
  const run_counts& c = indexer.counts;
  console_plain_line(format_temp("Progress: %llu pages seen, %llu indexed, %llu unchanged, %llu removed, %.0f seconds",
                                 count(c.seen), count(c.indexed), count(c.unchanged), count(c.removed),
                                 seconds_since_start()));
}

// Only builds the text, and leaves last_progress alone.
std::string summary_line() {
  const run_counts& c = indexer.counts;
  return format_temp(
      "Summary: %llu pages seen, %llu indexed, %llu unchanged, %llu removed, %llu skipped, "
      "%llu keywords, %.1f seconds",
      count(c.seen), count(c.indexed), count(c.unchanged), count(c.removed), count(c.skipped), count(c.keywords),
      seconds_since_start());
}
