// The waits of index/keyed_file.h: defaults, or the environment's value when
// it is a whole number of milliseconds within bounds.
#include "platform/recman/timing.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

inline constexpr int default_commit_interval_ms = 250;
inline constexpr int default_busy_timeout_ms = 60000;
// An hour: anything longer is a typing error, not a setting.
inline constexpr int longest_ms = 3600000;

int milliseconds_from_environment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  int value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, failed] = std::from_chars(text, end, value);
  if (failed != std::errc() || stop != end || value < 0 || value > longest_ms) return fallback;
  return value;
}

}  // namespace

std::chrono::milliseconds commit_interval() {
  static const std::chrono::milliseconds interval(
      milliseconds_from_environment("QS_COMMIT_INTERVAL_MS", default_commit_interval_ms));
  return interval;
}

int busy_timeout_ms() { return milliseconds_from_environment("QS_BUSY_TIMEOUT_MS", default_busy_timeout_ms); }
