// How a writer keeps its log bounded (log_bounds.h).
#include "platform/recman/log_bounds.h"

#include <sqlite3.h>

#include <string>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/status.h"

namespace {

// Past this a commit point folds the log; a log started afresh is cut back
// to it. Small enough that a soak's logs stay flat, large enough that a
// first run folds the word indexes' leaves rarely (bench/index.md).
inline constexpr long long log_limit_bytes = 8LL << 20;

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
  // held part back, and the next commit point folds the rest.
  if (folded == in_log) file.log_frames = 0;
}

void empty_log_at_close(keyed_file& file) {
  if (file.read_only) return;
  // No waiting for readers: the handle closes next.
  sqlite3_busy_timeout(file.db.get(), 0);
  sqlite3_wal_checkpoint_v2(file.db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}
