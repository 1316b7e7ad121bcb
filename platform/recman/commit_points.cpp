// Commits: of one handle, and the commit points that commit every file of a
// program in its order once the commit interval has passed.
#include <chrono>
#include <span>

#include "index/keyed_file.h"
#include "platform/recman/fulltext_statements.h"
#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/log_bounds.h"
#include "platform/recman/timing.h"

namespace {

// A batch is held in memory until its commit: one this large is committed
// before the interval ends, so that a writer's memory stays bounded however
// fast the machine fills it.
inline constexpr std::size_t largest_batch = 250000;

// Any of the files: its interval has passed since its last commit, or its
// batch is full.
bool commit_due(std::span<keyed_file* const> files, std::chrono::steady_clock::time_point now) {
  for (keyed_file* file : files)
    if (file != nullptr &&
        (now - file->last_commit >= commit_interval() || runs_batch_entries(file->runs) > largest_batch))
      return true;
  return false;
}

}  // namespace

void commit_file(keyed_file& file, const char* operation) {
  // A full-text file's pages still on its thread belong to this commit.
  finish_fulltext_writes(file);
  if (!file.in_transaction) return;
  if (sqlite3_stmt* store_meta = file.store_meta.get()) {
    write_changed_blocks(file, operation);
    runs_write_batch(file);
    sqlite3_bind_int64(store_meta, 1, file.next_position);
    sqlite3_bind_int64(store_meta, 2, file.record_count);
    sqlite3_bind_int64(store_meta, 3, file.runs.next_run);
    sqlite3_bind_int64(store_meta, 4, file.runs.generation);
    run_simple(file, store_meta, operation);
  }
  run_simple(file, file.commit.get(), operation);
  file.in_transaction = false;
}

void keyed_commit_point(std::span<keyed_file* const> in_order) {
  const auto now = std::chrono::steady_clock::now();
  if (!commit_due(in_order, now)) return;
  // A full-text file commits on its own thread while the files before it
  // commit here; its commit_file below waits for it, so the files after it
  // still commit after it.
  for (keyed_file* file : in_order)
    if (file != nullptr) start_fulltext_commit(*file);
  for (keyed_file* file : in_order) {
    if (file == nullptr) continue;
    commit_file(*file, "COMMIT");
    file->last_commit = now;
    if (file->read_only) continue;
    close_snapshot(*file);
    fold_grown_log(*file);
  }
}
