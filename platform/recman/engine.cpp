// The engine work every handle shares (keyed_file_handle.h): starting the
// engine, connecting and configuring a database, preparing and running
// statements, snapshots, write transactions and new databases.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/fatal.h"
#include "index/keyed_file.h"
#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/log_bounds.h"
#include "platform/recman/status.h"
#include "platform/recman/timing.h"

namespace {

namespace status = recman_status;

// A reader's page cache, in KB (a writer's is its caller's): a reader visits
// a few leaves per search, and the system's own file cache serves them
// cheaply.
inline constexpr int reader_cache_kb = 1024;

int open_mode = 0;

// The next position and the record count are learnt afresh in each write
// transaction, as another program may have written between two of ours, and
// kept in memory until the commit stores them with the records, so the
// stored position outlives deleted records at the end.
void load_meta(keyed_file& file, const char* operation) {
  sqlite3_stmt* statement = file.load_meta.get();
  int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    file.next_position = sqlite3_column_int64(statement, 0);
    file.record_count = sqlite3_column_int64(statement, 1);
  }
  sqlite3_reset(statement);
  if (result != SQLITE_ROW) keyed_engine_fatal(operation, result, file.db.get(), file.path);
}

// At a new snapshot or write transaction: what the handle read in the one
// before (a record block, the list of runs) may have changed since.
void forget_snapshot_state(keyed_file& file) {
  forget_read_block(file.records);
  recheck_runs(file.runs);
}

}  // namespace

void keyed_open_mode(int mode) { open_mode = mode; }

void ensure_engine() {
  // Memory statistics take a global lock for every allocation of the engine
  // and nothing reads them. (Refused, and harmless, once the engine has
  // started.)
  static bool configured = false;
  if (!configured) sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // A connection's page cache would otherwise begin with one block for its
  // first pages, large enough to be mapped afresh at open and unmapped at
  // close; pages taken one at a time come from the heap, which a program
  // reuses from file to file.
  if (!configured) sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  configured = true;
  if (sqlite3_initialize() != SQLITE_OK) fatal_error("Run BTRIEVE /P:2048 first, before running this program!");
}

// A deferred BEGIN: the snapshot is taken by the first read that follows.
// Without one every statement is its own read transaction, each taking and
// dropping the file's locks.
void open_snapshot(keyed_file& file) {
  run_simple(file, file.begin_read.get(), "QUERY");
  file.snapshot = true;
  forget_snapshot_state(file);
}

void close_snapshot(keyed_file& file) {
  if (!file.snapshot) return;
  file.snapshot = false;
  run_simple(file, file.commit.get(), "QUERY");
}

namespace {

sqlite3_stmt* prepare_persistent(sqlite3* db, const std::string& sql, const std::string& path) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, db, path);
  return statement;
}

}  // namespace

void owned_statement::prepare_now() const { statement_.reset(prepare_persistent(db_, sql_, *path_)); }

owned_statement prepare(keyed_file& file, const std::string& sql) {
  if (file.tables_known) return owned_statement(file.db.get(), sql, &file.path);
  return owned_statement(prepare_persistent(file.db.get(), sql, file.path));
}

int pragma_value(keyed_file& file, const char* pragma) {
  sqlite3_stmt* prepared = nullptr;
  int result = sqlite3_prepare_v2(file.db.get(), pragma, -1, &prepared, nullptr);
  owned_statement statement(prepared);
  return result == SQLITE_OK && sqlite3_step(statement.get()) == SQLITE_ROW ? sqlite3_column_int(statement.get(), 0)
                                                                            : -1;
}

void run_simple(keyed_file& file, sqlite3_stmt* statement, const char* operation) {
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
}

void begin_writing(keyed_file& file, const char* operation) {
  if (file.read_only) keyed_fatal(operation, status::read_only, file.path);
  if (file.in_transaction) return;
  // A read transaction cannot become a write one once another program has
  // committed after its snapshot: end it and take the write lock afresh.
  close_snapshot(file);
  run_simple(file, file.begin.get(), operation);
  file.in_transaction = true;
  forget_snapshot_state(file);
  if (file.load_meta) load_meta(file, operation);
}

void exec(sqlite3* db, const std::string& sql, const char* operation, const std::string& path) {
  int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) keyed_engine_fatal(operation, result, db, path);
}

void connect_database(keyed_file& file, const char* path) {
  file.path = path;
  file.read_only = open_mode == -2;
  int flags = (file.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  // Even a failed open gives a connection, which holds the engine's message.
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(path, &db, flags, nullptr);
  file.db.reset(db);
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, db, file.path);
  sqlite3_busy_timeout(db, busy_timeout_ms());
  // The page cache is the whole of a program's memory for the file: a
  // mapping keeps every page the program ever touched resident, for a bulk
  // load the whole file.
  exec(db, "PRAGMA mmap_size=0", "OPEN", file.path);
}

void configure_cache(keyed_file& file, int writer_cache_kb) {
  int cache_kb = file.read_only ? reader_cache_kb : writer_cache_kb;
  exec(file.db.get(), "PRAGMA cache_size=-" + std::to_string(cache_kb), "OPEN", file.path);
  if (file.read_only) return;
  // Commits are rare (one per commit interval), so a full sync costs little.
  // The accelerated mode does without syncs (bench/index.md): it still
  // survives the program's crash, not a power loss.
  exec(file.db.get(), open_mode == -1 ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL", "OPEN", file.path);
  bound_log(file);
}

void prepare_transactions(keyed_file& file) {
  file.begin = prepare(file, "BEGIN IMMEDIATE");
  file.begin_read = prepare(file, "BEGIN");
  file.commit = prepare(file, "COMMIT");
}

std::string building_name(const char* path) {
  const std::string building = std::string(path) + "." + std::to_string(getpid()) + ".new";
  std::error_code failed;
  for (const std::string& stale :
       {building, building + "-wal", building + "-shm", std::string(path) + "-wal", std::string(path) + "-shm"}) {
    std::filesystem::remove(stale, failed);
    if (failed) keyed_fatal("CREATE", status::create_error, path);
  }
  return building;
}

owned_database open_new_database(const std::string& building, const char* path) {
  sqlite3* opened = nullptr;
  int result = sqlite3_open_v2(building.c_str(), &opened,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  owned_database db(opened);
  if (result != SQLITE_OK) keyed_fatal("CREATE", status::create_error, path);
  sqlite3_busy_timeout(opened, busy_timeout_ms());
  return db;
}

void close_new_database(owned_database db, const char* path) {
  if (close_database(db) != SQLITE_OK) keyed_fatal("CREATE", status::create_error, path);
}
