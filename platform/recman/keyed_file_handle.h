// Inside the record manager: what a keyed_file handle holds, and the engine
// work that every kind of handle shares (opening the database, snapshots,
// write transactions, failures). keyed_file.cpp implements it; the record
// files and the full-text file (fulltext.cpp) are built on it, so commit
// points, close and read sessions treat both kinds alike.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/recman/key_spec.h"

struct KeyStatements {
  sqlite3_stmt* equal;
  sqlite3_stmt* greater;
  sqlite3_stmt* first;
  sqlite3_stmt* last;
  sqlite3_stmt* step;
};

// The full-text file's own statements and tokenizer (fulltext.cpp); released
// before its database closes.
struct fulltext_statements;
struct fulltext_statements_release {
  void operator()(fulltext_statements* statements) const;
};

struct keyed_file {
  std::string path;
  sqlite3* db = nullptr;
  FileSpec spec;          // no keys for a full-text file
  int buffer_length = 0;  // what the caller's record buffers hold
  bool read_only = false;
  bool in_transaction = false;
  // A read transaction is open: a read-only file's until its session ends, a
  // writer's until its next write, commit point or close.
  bool snapshot = false;
  std::int64_t next_position = 0;  // of the next insert, while in_transaction
  std::int64_t record_count = 0;   // records in the file, while in_transaction
  // A writer's log: frames after its last commit, and the count past which
  // a commit point folds it (log_bounds.h).
  std::int64_t log_frames = 0;
  std::int64_t log_fold_frames = 0;
  std::vector<std::uint8_t> own_buffer;

  // Current key path.
  int key_number = 0;
  KeyValue key_value;
  std::int64_t position = 0;
  bool positioned = false;

  std::vector<KeyStatements> keys;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* begin_read = nullptr;
  sqlite3_stmt* commit = nullptr;
  // Position and count bookkeeping of record files; null for a full-text file.
  sqlite3_stmt* load_meta = nullptr;
  sqlite3_stmt* store_meta = nullptr;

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

sqlite3_stmt* prepare(keyed_file& file, const std::string& sql);
void exec(sqlite3* db, const std::string& sql, const char* operation, const std::string& path);
// Steps a statement that returns no row, then resets it.
void run_simple(keyed_file& file, sqlite3_stmt* statement, const char* operation);

// Before a read: joins the read session or the writer's snapshot (see
// keyed_file.cpp).
void use_snapshot(keyed_file& file);
void open_snapshot(keyed_file& file);
void close_snapshot(keyed_file& file);

// Before a write: fatal for a read-only handle, else opens the write
// transaction that the next commit point or close commits.
void begin_writing(keyed_file& file, const char* operation);

// A new database file is built under a name of its own (building) and then
// moved into place by the caller. Failures name path, the file asked for.
sqlite3* open_new_database(const std::string& building, const char* path);
// Closes it; the last connection's close folds the log into the file and
// removes the log, so the file alone is complete.
void close_new_database(sqlite3* db, const char* path);
