// The keyed record manager on SQLite: one database per keyed file.
//
// A handle keeps its current key path (key number, key value, position) in
// memory and asks the database afresh at every step for the next (key,
// position) after it, so deleting records never disturbs a walk. Statements
// are prepared once per handle and reset right after use, so outside a read
// session (read_session.h) a handle never holds a read transaction between
// calls. A writer keeps one write transaction open from its first write until
// a commit point or close.
#include "index/keyed_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/fatal.h"
#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/log_bounds.h"
#include "platform/recman/read_session.h"
#include "platform/recman/schema.h"
#include "platform/recman/status.h"
#include "platform/recman/timing.h"

namespace {

namespace status = recman_status;
using clock_type = std::chrono::steady_clock;

inline constexpr int largest_record = 65535;
// Page cache, in KB: the whole of a program's memory for the files, as they
// are not mapped (a mapping keeps every page the program ever touched
// resident, for a bulk load the whole file). A writer's cache grows with its
// keys, since inserts land all over each key's index; larger caches bought
// no speed (bench/memory.md). A reader visits a few leaves per search, and
// the system's own file cache serves them cheaply.
inline constexpr int writer_cache_kb_per_key = 2560;
inline constexpr int reader_cache_kb = 1024;

}  // namespace

namespace {

int open_mode = 0;
keyed_file* current = nullptr;
std::vector<keyed_file*> selected;  // files to go back to, innermost last
clock_type::time_point last_commit = clock_type::now();
int session_depth = 0;
std::vector<keyed_file*> session_files;  // read-only files holding a snapshot

// The next position and the record count are learnt afresh in each write
// transaction, as another program may have written between two of ours, and
// kept in memory until the commit stores them with the records. The stored
// position outlives deleted records at the end; the greatest position covers
// a file whose stored value fell behind.
void load_meta(keyed_file& file, const char* operation) {
  int result = sqlite3_step(file.load_meta);
  if (result == SQLITE_ROW) {
    file.next_position = sqlite3_column_int64(file.load_meta, 0);
    file.record_count = sqlite3_column_int64(file.load_meta, 1);
  }
  sqlite3_reset(file.load_meta);
  if (result != SQLITE_ROW) keyed_engine_fatal(operation, result, file.db, file.path);
}

}  // namespace

void ensure_engine() {
  // Memory statistics take a global lock for every allocation of the engine
  // and nothing reads them. (Refused, and harmless, once the engine has
  // started.)
  static bool configured = false;
  if (!configured) sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  configured = true;
  if (sqlite3_initialize() != SQLITE_OK) fatal_error("Run BTRIEVE /P:2048 first, before running this program!");
}

// A deferred BEGIN: the snapshot is taken by the first read that follows.
// Without one every statement is its own read transaction, each taking and
// dropping the file's locks.
void open_snapshot(keyed_file& file) {
  run_simple(file, file.begin_read, "QUERY");
  file.snapshot = true;
}

void close_snapshot(keyed_file& file) {
  if (!file.snapshot) return;
  file.snapshot = false;
  run_simple(file, file.commit, "QUERY");
}

// A read-only file reads in a snapshot only inside a session. A writer reads
// in one until its next write, commit point or close, so the indexer's sweep
// and change test take no locks per query; other programs' commits (there is
// no other writer of the index) reach it from then on.
void use_snapshot(keyed_file& file) {
  if (file.snapshot || file.in_transaction) return;
  if (!file.read_only) {
    open_snapshot(file);
  } else if (session_depth > 0) {
    open_snapshot(file);
    session_files.push_back(&file);
  }
}

sqlite3_stmt* prepare(keyed_file& file, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v3(file.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, file.db, file.path);
  return statement;
}

void run_simple(keyed_file& file, sqlite3_stmt* statement, const char* operation) {
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db, file.path);
}

void begin_writing(keyed_file& file, const char* operation) {
  if (file.read_only) keyed_fatal(operation, status::read_only, file.path);
  if (file.in_transaction) return;
  // A read transaction cannot become a write one once another program has
  // committed after its snapshot: end it and take the write lock afresh.
  close_snapshot(file);
  run_simple(file, file.begin, operation);
  file.in_transaction = true;
  if (file.load_meta != nullptr) load_meta(file, operation);
}

void exec(sqlite3* db, const std::string& sql, const char* operation, const std::string& path) {
  int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) keyed_engine_fatal(operation, result, db, path);
}

void connect_database(keyed_file& file, const char* path) {
  file.path = path;
  file.read_only = open_mode == -2;
  int flags = (file.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int result = sqlite3_open_v2(path, &file.db, flags, nullptr);
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, file.db, file.path);
  sqlite3_busy_timeout(file.db, busy_timeout_ms());
  exec(file.db, "PRAGMA mmap_size=0", "OPEN", file.path);
}

void configure_cache(keyed_file& file, int writer_cache_kb) {
  int cache_kb = file.read_only ? reader_cache_kb : writer_cache_kb;
  exec(file.db, "PRAGMA cache_size=-" + std::to_string(cache_kb), "OPEN", file.path);
  if (file.read_only) return;
  // Commits are rare (one per commit interval), so a full sync costs little.
  // The accelerated mode does without syncs (bench/index.md): it still
  // survives the program's crash, not a power loss.
  exec(file.db, open_mode == -1 ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL", "OPEN", file.path);
  bound_log(file);
}

void prepare_transactions(keyed_file& file) {
  file.begin = prepare(file, "BEGIN IMMEDIATE");
  file.begin_read = prepare(file, "BEGIN");
  file.commit = prepare(file, "COMMIT");
}

sqlite3* open_new_database(const std::string& building, const char* path) {
  sqlite3* db = nullptr;
  int result =
      sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_close(db);
    keyed_fatal("CREATE", status::create_error, path);
  }
  sqlite3_busy_timeout(db, busy_timeout_ms());
  return db;
}

void close_new_database(sqlite3* db, const char* path) {
  if (sqlite3_close(db) != SQLITE_OK) keyed_fatal("CREATE", status::create_error, path);
}

namespace {

keyed_file& current_file(const char* operation) {
  if (current == nullptr) keyed_fatal(operation, status::file_not_open, "");
  // A full-text file has no records or keys to work on.
  if (current->fulltext) keyed_fatal(operation, status::file_not_open, current->path);
  use_snapshot(*current);
  return *current;
}

int bind_key(sqlite3_stmt* statement, int first, const KeyValue& value) {
  for (const KeyColumn& column : value) {
    if (column.is_integer)
      sqlite3_bind_int64(statement, first++, column.integer);
    else
      sqlite3_bind_blob(statement, first++, column.bytes.data(), static_cast<int>(column.bytes.size()),
                        SQLITE_STATIC);
  }
  return first;
}

KeyColumn column_at(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_INTEGER)
    return {true, sqlite3_column_int64(statement, index), {}};
  const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
  int length = sqlite3_column_bytes(statement, index);
  return {false, 0, bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string()};
}

// Runs a key query; on a hit the file is positioned on it along key_number.
bool run_key_query(keyed_file& file, sqlite3_stmt* statement, int key_number, const char* operation) {
  int result = sqlite3_step(statement);
  bool found = result == SQLITE_ROW;
  if (found) {
    file.key_number = key_number;
    file.position = sqlite3_column_int64(statement, 0);
    file.key_value.clear();
    int columns = static_cast<int>(file.spec.keys[key_number].segments.size());
    for (int c = 1; c <= columns; ++c) file.key_value.push_back(column_at(statement, c));
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db, file.path);
  return found;
}

// The stored bytes of the record at position; false when none stands there.
bool fetch(keyed_file& file, std::int64_t position, std::vector<std::uint8_t>& data, const char* operation) {
  sqlite3_bind_int64(file.read, 1, position);
  int result = sqlite3_step(file.read);
  bool found = result == SQLITE_ROW;
  if (found) {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(file.read, 0));
    data.assign(bytes, bytes + sqlite3_column_bytes(file.read, 0));
  }
  sqlite3_reset(file.read);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db, file.path);
  // The keys are read from the record: one shorter than the file's record
  // length (a damaged file) must not be read past its end.
  if (found && data.size() < static_cast<std::size_t>(file.spec.record_length))
    keyed_fatal(operation, status::record_length_error, file.path);
  return found;
}

void check_key_number(const keyed_file& file, int key_number, const char* operation) {
  if (key_number < 0 || key_number >= static_cast<int>(file.spec.keys.size()))
    keyed_fatal(operation, status::invalid_key_number, file.path);
}

void commit_file(keyed_file& file, const char* operation) {
  if (!file.in_transaction) return;
  if (file.store_meta != nullptr) {
    sqlite3_bind_int64(file.store_meta, 1, file.next_position);
    sqlite3_bind_int64(file.store_meta, 2, file.record_count);
    run_simple(file, file.store_meta, operation);
  }
  run_simple(file, file.commit, operation);
  file.in_transaction = false;
}

void check_record_length(const keyed_file& file, int length, const char* operation) {
  // Never longer than the caller's buffers: a later read would overrun them.
  bool fits = file.spec.variable_length
                  ? length >= file.spec.record_length && length <= std::min(largest_record, file.buffer_length)
                  : length == file.spec.record_length;
  if (!fits) keyed_fatal(operation, status::record_length_error, file.path);
}

void finalize_all(keyed_file& file) {
  file.fulltext.reset();
  for (KeyStatements& key : file.keys)
    for (sqlite3_stmt* statement : {key.equal, key.greater, key.first, key.last, key.step})
      sqlite3_finalize(statement);
  for (sqlite3_stmt* statement :
       {file.insert, file.update, file.read, file.remove, file.count, file.begin, file.begin_read, file.commit,
        file.load_meta, file.store_meta})
    sqlite3_finalize(statement);
}

void learn_spec(keyed_file& file) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(file.db, "SELECT spec FROM keyed_file", -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    int code = (result & 0xFF) == SQLITE_ERROR ? status::not_a_keyed_file : status_of(result);
    keyed_fatal("STAT", code, file.path);
  }
  result = sqlite3_step(statement);
  int parsed = status::not_a_keyed_file;
  if (result == SQLITE_ROW) {
    const auto* block = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 0));
    int length = sqlite3_column_bytes(statement, 0);
    parsed = block ? parse_file_spec(block, length, file.spec) : status::not_a_keyed_file;
  } else if (result != SQLITE_DONE) {
    parsed = status_of(result);
  }
  sqlite3_finalize(statement);
  if (parsed != 0) keyed_fatal("STAT", parsed, file.path);
}

int format_version(keyed_file& file) {
  sqlite3_stmt* statement = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(file.db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    version = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return version;
}

void prepare_all(keyed_file& file) {
  const FileSpec& spec = file.spec;
  for (int k = 0; k < static_cast<int>(spec.keys.size()); ++k) {
    file.keys.push_back({prepare(file, query_equal_sql(spec, k)), prepare(file, query_greater_sql(spec, k)),
                         prepare(file, query_first_sql(spec, k)), prepare(file, query_last_sql(spec, k)),
                         prepare(file, query_step_sql(spec, k))});
  }
  file.insert = prepare(file, insert_sql(spec));
  file.update = prepare(file, update_sql(spec));
  file.read = prepare(file, "SELECT data FROM records WHERE pos = ?1");
  file.remove = prepare(file, "DELETE FROM records WHERE pos = ?1");
  file.count = prepare(file, "SELECT record_count FROM keyed_file");
  prepare_transactions(file);
  file.load_meta = prepare(file,
                           "SELECT max(next_position, coalesce((SELECT max(pos) FROM records), 0) + 1), record_count "
                           "FROM keyed_file");
  file.store_meta = prepare(file, "UPDATE keyed_file SET next_position = ?1, record_count = ?2");
}

// The key value a query without a key buffer uses: the current record's.
bool kept_key_value(keyed_file& file, int key_number, KeyValue& value) {
  if (!file.positioned) return false;
  if (key_number == file.key_number) {
    value = file.key_value;
    return true;
  }
  std::vector<std::uint8_t> data;
  if (!fetch(file, file.position, data, "QUERY")) return false;
  value = key_from_record(file.spec, file.spec.keys[key_number], data.data());
  return true;
}

}  // namespace

void keyed_open_mode(int mode) { open_mode = mode; }

keyed_file* open_keyed_file(const char* path, int record_length) {
  ensure_engine();
  auto* file = new keyed_file;
  connect_database(*file, path);
  learn_spec(*file);
  if (format_version(*file) != keyed_format_version) keyed_fatal("OPEN", status::old_file_format, file->path);
  if (record_length < file->spec.record_length) keyed_fatal("OPEN", status::record_length_error, file->path);
  configure_cache(*file, writer_cache_kb_per_key * static_cast<int>(file->spec.keys.size()));
  file->buffer_length = record_length;
  prepare_all(*file);
  current = file;
  return file;
}

namespace {

// Builds a complete new file at building; failures name path, the file the
// caller asked for.
void build_keyed_file(const std::string& building, const char* path, const FileSpec& spec,
                      const void* specification, int specification_length) {
  sqlite3* db = open_new_database(building, path);
  exec(db,
       "PRAGMA journal_mode=WAL; PRAGMA user_version=" + std::to_string(keyed_format_version) +
           "; BEGIN; CREATE TABLE keyed_file(spec BLOB NOT NULL, next_position INTEGER NOT NULL, "
           "record_count INTEGER NOT NULL);",
       "CREATE", path);
  sqlite3_stmt* insert = nullptr;
  int result = sqlite3_prepare_v2(db, "INSERT INTO keyed_file(spec, next_position, record_count) VALUES(?1, 1, 0)", -1,
                              &insert, nullptr);
  if (result == SQLITE_OK) {
    sqlite3_bind_blob(insert, 1, specification, specification_length, SQLITE_STATIC);
    result = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  }
  sqlite3_finalize(insert);
  if (result != SQLITE_OK) keyed_engine_fatal("CREATE", result, db, path);
  exec(db, schema_sql(spec) + "COMMIT;", "CREATE", path);
  close_new_database(db, path);
}

}  // namespace

void create_keyed_file(const char* path, const void* specification, int specification_length, int /*mode*/) {
  ensure_engine();
  FileSpec spec;
  if (int parsed = parse_file_spec(static_cast<const std::uint8_t*>(specification), specification_length, spec))
    keyed_fatal("CREATE", parsed, path);
  // The file is made under a name of its own and renamed into place, so a
  // program that opens path meanwhile finds the old file, none, or the whole
  // new one, never one without its tables.
  const std::string building = std::string(path) + "." + std::to_string(getpid()) + ".new";
  std::error_code failed;
  // The old file's log must not be replayed into the new one.
  for (const std::string& stale : {building, building + "-wal", building + "-shm", std::string(path) + "-wal",
                                   std::string(path) + "-shm"}) {
    std::filesystem::remove(stale, failed);
    if (failed) keyed_fatal("CREATE", status::create_error, path);
  }
  build_keyed_file(building, path, spec, specification, specification_length);
  std::filesystem::rename(building, path, failed);
  if (failed) {
    std::filesystem::remove(building, failed);
    keyed_fatal("CREATE", status::create_error, path);
  }
}

void close_keyed_file(keyed_file* file) {
  if (file == nullptr) return;
  commit_file(*file, "CLOSE");
  if (file->snapshot && file->read_only) std::erase(session_files, file);
  close_snapshot(*file);
  empty_log_at_close(*file);
  finalize_all(*file);
  int result = sqlite3_close(file->db);
  if (result != SQLITE_OK) keyed_engine_fatal("CLOSE", result, file->db, file->path);
  // A closed file can no longer be current or be gone back to.
  if (current == file) current = nullptr;
  for (keyed_file*& previous : selected)
    if (previous == file) previous = nullptr;
  delete file;
}

void select_keyed_file(keyed_file* file) {
  selected.push_back(current);
  current = file;
}

void reselect_keyed_file() {
  if (selected.empty()) return;
  current = selected.back();
  selected.pop_back();
}

bool query_key(const void* key, int key_number, key_query how) {
  keyed_file& file = current_file("QUERY");
  check_key_number(file, key_number, "QUERY");
  KeyStatements& statements = file.keys[key_number];
  sqlite3_stmt* statement = nullptr;
  KeyValue value;
  switch (how) {
    case key_query::first:
      statement = statements.first;
      break;
    case key_query::last:
      statement = statements.last;
      break;
    case key_query::equal:
    case key_query::greater:
      statement = how == key_query::equal ? statements.equal : statements.greater;
      if (key != nullptr)
        value = key_from_buffer(file.spec, file.spec.keys[key_number], static_cast<const std::uint8_t*>(key));
      else if (!kept_key_value(file, key_number, value))
        return false;
      bind_key(statement, 1, value);
      break;
  }
  // A query that finds nothing leaves no current record to step from.
  file.positioned = run_key_query(file, statement, key_number, "QUERY");
  return file.positioned;
}

bool query_step() {
  keyed_file& file = current_file("QUERY-NP");
  if (!file.positioned) return false;
  sqlite3_stmt* statement = file.keys[file.key_number].step;
  int next = bind_key(statement, 1, file.key_value);
  sqlite3_bind_int64(statement, next, file.position);
  // At the end the path stays on the last record, so a later step ends too.
  return run_key_query(file, statement, file.key_number, "QUERY-NP");
}

std::uint32_t record_position() {
  keyed_file& file = current_file("ABSOLUTE");
  if (!file.positioned) keyed_fatal("ABSOLUTE", status::no_current_record, file.path);
  return static_cast<std::uint32_t>(file.position);
}

bool read_at_position(void* buffer, std::uint32_t position, int key_number) {
  keyed_file& file = current_file("GET-ABSOLUTE");
  check_key_number(file, key_number, "GET-ABSOLUTE");
  if (!fetch(file, position, file.own_buffer, "GET-ABSOLUTE")) return false;
  if (buffer != nullptr) {
    std::size_t length = std::min(file.own_buffer.size(), static_cast<std::size_t>(file.buffer_length));
    std::memcpy(buffer, file.own_buffer.data(), length);
  }
  file.key_number = key_number;
  file.key_value = key_from_record(file.spec, file.spec.keys[key_number], file.own_buffer.data());
  file.position = position;
  file.positioned = true;
  return true;
}

bool restore_position(void* buffer, std::uint32_t position, int key_number) {
  return read_at_position(buffer, position, key_number);
}

// A writer's count is the one it keeps; otherwise the stored one, so a
// reader's start reads one row, not the whole file.
std::uint32_t count_records() {
  keyed_file& file = current_file("STAT");
  if (file.in_transaction) return static_cast<std::uint32_t>(file.record_count);
  int result = sqlite3_step(file.count);
  std::int64_t count = result == SQLITE_ROW ? sqlite3_column_int64(file.count, 0) : 0;
  sqlite3_reset(file.count);
  if (result != SQLITE_ROW) keyed_engine_fatal("STAT", result, file.db, file.path);
  return static_cast<std::uint32_t>(count);
}

void insert_record(const void* buffer) {
  keyed_file& file = current_file("INSERT");
  insert_sized_record(buffer, file.spec.record_length);
}

namespace {

// Runs an insert or update statement: the record, its key columns, then its
// position. The bindings point into record and columns, which outlive the run.
void write_row(keyed_file& file, sqlite3_stmt* statement, const std::uint8_t* record, int length,
               const KeyValue& columns, std::int64_t position, const char* operation) {
  sqlite3_bind_blob(statement, 1, record, length, SQLITE_STATIC);
  int next = bind_key(statement, 2, columns);
  sqlite3_bind_int64(statement, next, position);
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db, file.path);
}

}  // namespace

void insert_sized_record(const void* buffer, int length) {
  keyed_file& file = current_file("INSERT");
  check_record_length(file, length, "INSERT");
  begin_writing(file, "INSERT");
  const auto* record = static_cast<const std::uint8_t*>(buffer);
  // Bound without copying: columns outlives the statement's run.
  KeyValue columns = columns_from_record(file.spec, record);
  write_row(file, file.insert, record, length, columns, file.next_position, "INSERT");
  // The new record becomes current on the key path in use.
  file.position = file.next_position++;
  ++file.record_count;
  file.key_value = key_from_columns(file.spec.keys[file.key_number], columns);
  file.positioned = true;
}

void update_sized_record(const void* buffer, int length) {
  keyed_file& file = current_file("UPDATE");
  check_record_length(file, length, "UPDATE");
  if (!file.positioned) keyed_fatal("UPDATE", status::no_current_record, file.path);
  begin_writing(file, "UPDATE");
  std::vector<std::uint8_t> old;
  if (!fetch(file, file.position, old, "UPDATE")) keyed_fatal("UPDATE", status::no_current_record, file.path);
  const auto* record = static_cast<const std::uint8_t*>(buffer);
  for (const KeySpec& key : file.spec.keys) {
    if (!key.modifiable && key_from_record(file.spec, key, old.data()) != key_from_record(file.spec, key, record))
      keyed_fatal("UPDATE", status::key_not_modifiable, file.path);
  }
  KeyValue columns = columns_from_record(file.spec, record);
  write_row(file, file.update, record, length, columns, file.position, "UPDATE");
  file.key_value = key_from_columns(file.spec.keys[file.key_number], columns);
}

void delete_record() {
  keyed_file& file = current_file("DELETE");
  if (!file.positioned) keyed_fatal("DELETE", status::no_current_record, file.path);
  begin_writing(file, "DELETE");
  sqlite3_bind_int64(file.remove, 1, file.position);
  run_simple(file, file.remove, "DELETE");
  if (sqlite3_changes(file.db) == 0) keyed_fatal("DELETE", status::no_current_record, file.path);
  --file.record_count;
  // The path keeps the deleted record's key and position: a step goes on
  // with the record after it.
}

void keyed_commit_point(std::span<keyed_file* const> in_order) {
  clock_type::time_point now = clock_type::now();
  if (now - last_commit < commit_interval()) return;
  for (keyed_file* file : in_order) {
    if (file == nullptr) continue;
    commit_file(*file, "COMMIT");
    if (file->read_only) continue;
    close_snapshot(*file);
    fold_grown_log(*file);
  }
  last_commit = now;
}

void keyed_read_session_begin() { ++session_depth; }

void keyed_read_session_end() {
  if (session_depth == 0 || --session_depth > 0) return;
  for (keyed_file* file : session_files) close_snapshot(*file);
  session_files.clear();
}
