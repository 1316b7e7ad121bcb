// Inside the record manager: what a keyed_file handle holds, and the engine
// work that every kind of handle shares (opening the database, snapshots,
// write transactions, commits, failures). engine.cpp, read_session.cpp and
// commit_points.cpp implement it; the record files (keyed_file.cpp) and the
// full-text file (fulltext.cpp) are built on it, so commit points, close and
// read sessions treat both kinds alike.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/recman/engine_owners.h"
#include "platform/recman/key_spec.h"
#include "platform/recman/record_store.h"
#include "platform/recman/runs_store.h"

// The full-text file's own statements and tokenizer (fulltext.cpp); they go
// before the handle's connection closes.
struct fulltext_statements;
struct fulltext_statements_release {
  void operator()(fulltext_statements* statements) const;
};

struct keyed_file {
  std::string path;
  // Declared before every statement, so that it closes after them.
  owned_database db;
  file_spec spec;         // no keys for a full-text file
  int buffer_length = 0;  // what the caller's record buffers hold
  bool read_only = false;
  // The file's tables are those this build creates, so every statement on
  // them prepares: each is prepared at its first use (prepare).
  bool tables_known = false;
  bool in_transaction = false;
  // A read transaction is open: a read-only file's until its session ends, a
  // writer's until its next write, commit point or close.
  bool snapshot = false;
  std::int64_t next_position = 0;  // of the next insert, while in_transaction
  std::int64_t record_count = 0;   // records in the file, while in_transaction
  // A writer's log: frames after its last commit, the count past which a
  // commit point folds it, and the count below which it waits for no reader
  // again after a wait in vain (log_bounds.h).
  std::int64_t log_frames = 0;
  std::int64_t log_fold_frames = 0;
  std::int64_t log_wait_frames = 0;
  // When a commit point last committed this file (or it was opened): a
  // program's files with commit points of their own each keep the interval.
  std::chrono::steady_clock::time_point last_commit = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> own_buffer;

  // Current key path.
  int key_number = 0;
  key_bytes key_value;
  std::int64_t position = 0;
  bool positioned = false;

  owned_statement count;
  owned_statement begin;
  owned_statement begin_read;
  owned_statement commit;
  // Position and count bookkeeping of record files; null for a full-text file.
  owned_statement load_meta;
  owned_statement store_meta;
  record_store records;
  runs_state runs;

  std::unique_ptr<fulltext_statements, fulltext_statements_release> fulltext;
};

// Starts the engine once; fatal with the record manager's missing text when
// it cannot start.
void ensure_engine();

// Opens the database at path for a new handle in the mode set by
// keyed_open_mode. Fatal with OPEN ERROR on failure.
void connect_database(keyed_file& file, const char* path);
// Once the file is known to be of its kind: the page cache (writer_cache_kb
// for a writer, a reader's own size otherwise), and for a writer the sync
// level of the mode and the log's folding interval.
void configure_cache(keyed_file& file, int writer_cache_kb);

// Prepares the statements every handle uses: begin, begin_read, commit.
void prepare_transactions(keyed_file& file);

// Prepared now, fatal with OPEN ERROR when it cannot be; on a file whose
// tables are known, at the statement's first use.
owned_statement prepare(keyed_file& file, const std::string& sql);
// The one integer a pragma gives; -1 when it gives none.
int pragma_value(keyed_file& file, const char* pragma);
void exec(sqlite3* db, const std::string& sql, const char* operation, const std::string& path);
// Steps a statement that returns no row, then resets it.
void run_simple(keyed_file& file, sqlite3_stmt* statement, const char* operation);

// Before a read: joins the read session or the writer's snapshot
// (read_session.cpp).
void use_snapshot(keyed_file& file);
// At close: the file leaves the read session it is in, if any.
void leave_read_session(keyed_file& file);
void open_snapshot(keyed_file& file);
void close_snapshot(keyed_file& file);

// Before a write: fatal for a read-only handle, else opens the write
// transaction that the next commit point or close commits.
void begin_writing(keyed_file& file, const char* operation);
// Commits the write transaction, if one is open (commit_points.cpp).
void commit_file(keyed_file& file, const char* operation);

// A new database file is built under a name of its own (building) and then
// moved into place by the caller. Failures name path, the file asked for.
// building_name clears the way: a log left beside the building name or
// beside path (an old or deleted file's) must not be replayed into the new
// file; fatal with CREATE ERROR when one cannot be removed.
std::string building_name(const char* path);
owned_database open_new_database(const std::string& building, const char* path);
// Closes it; the last connection's close folds the log into the file and
// removes the log, so the file alone is complete.
void close_new_database(owned_database db, const char* path);
