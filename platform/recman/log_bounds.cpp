// How a writer keeps its log bounded (log_bounds.h).
#include "platform/recman/log_bounds.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/status.h"
#include "platform/recman/timing.h"

namespace {

// Past this a commit point folds the log; a log started afresh is cut back
// to it. Small enough that a soak's logs stay flat, large enough that a
// first run folds the word indexes' leaves rarely (bench/index.md).
inline constexpr long long log_limit_bytes = 8LL << 20;

// How long a writer waits for readers to let go of the log when folding it
// passively was not enough. The host lets go of the snapshots its requests
// read in at every tick (read_session.h); the log starts afresh once its
// readers have moved on twice, past the last commit and then off the log.
inline constexpr std::chrono::milliseconds reader_wait{250};

// Folds the whole log and starts it afresh (mode RESTART or TRUNCATE),
// waiting up to reader_wait for the readers still inside it; SQLITE_OK when
// done. The engine's own wait in such a fold watches the lock a reader held
// when the fold began, which a reader that takes a new snapshot at once
// takes again: so the passive folds come first, until every reader reads
// past the last commit, and only then the engine waits, for the readers to
// leave the log, which their next snapshot does.
int fold_and_restart(keyed_file& file, int mode) {
  const auto deadline = std::chrono::steady_clock::now() + reader_wait;
  for (;;) {
    int in_log = 0, folded = 0;
    const int result = sqlite3_wal_checkpoint_v2(file.db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded);
    if (result != SQLITE_OK || folded == in_log) break;
    if (std::chrono::steady_clock::now() >= deadline) return SQLITE_BUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  sqlite3_busy_timeout(file.db.get(), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
  const int result = sqlite3_wal_checkpoint_v2(file.db.get(), nullptr, mode, nullptr, nullptr);
  sqlite3_busy_timeout(file.db.get(), busy_timeout_ms());
  return result;
}

// Called by the engine after each commit with the frames now in the log.
int note_log_frames(void* handle, sqlite3*, const char*, int frames) {
  static_cast<keyed_file*>(handle)->log_frames = frames;
  return SQLITE_OK;
}

}  // namespace

void bound_log(keyed_file& file) {
  exec(file.db.get(), "PRAGMA journal_size_limit=" + std::to_string(log_limit_bytes), "OPEN", file.path);
  {
    owned_statement page_size = prepare(file, "PRAGMA page_size");
    int result = sqlite3_step(page_size.get());
    if (result == SQLITE_ROW) file.log_fold_frames = log_limit_bytes / sqlite3_column_int(page_size.get(), 0);
    if (result != SQLITE_ROW) keyed_engine_fatal("OPEN", result, file.db.get(), file.path);
  }
  // The watch replaces the engine's own folding every 1,000 frames.
  sqlite3_wal_hook(file.db.get(), note_log_frames, &file);
  // The last close empties the log and its index instead of removing them,
  // so that the next run reuses both rather than creating them afresh.
  int keep = 1;
  sqlite3_file_control(file.db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

void fold_grown_log(keyed_file& file) {
  if (file.read_only || file.log_frames <= file.log_fold_frames) return;
  int in_log = 0, folded = 0;
  if (sqlite3_wal_checkpoint_v2(file.db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded) != SQLITE_OK)
    return;
  // All folded: the next commit starts the log afresh. Otherwise a reader
  // held part back. A reader that keeps its snapshot for a while always
  // lags the commit just made, so a fold right after it never gets the
  // whole log; the writer waits for it instead, once per limit's worth of
  // log at most, so that a reader that stays put costs the writer little.
  if (folded == in_log) {
    file.log_frames = 0;
  } else if (file.log_frames >= file.log_wait_frames) {
    const bool restarted = fold_and_restart(file, SQLITE_CHECKPOINT_RESTART) == SQLITE_OK;
    file.log_wait_frames = restarted ? 0 : file.log_frames + file.log_fold_frames;
    if (restarted) file.log_frames = 0;
  }
}

void empty_log_at_close(keyed_file& file) {
  if (file.read_only) return;
  fold_and_restart(file, SQLITE_CHECKPOINT_TRUNCATE);
}
