// Today's kind of layout with settings alone: a row per record, but each key
// its own WITHOUT ROWID table clustered on (key bytes, position), which
// covers every query; a commit's key entries are sorted and inserted in key
// order; a larger cache than today.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store.h"

namespace {

// One key entry of an inserted record, waiting in memory until flush writes it to that key's
// table.
struct Pending {
  KeyBytes key;
  std::uint32_t position;
};

// Ties on the key bytes fall back to the position, so equal keys also arrive in the (k, pos) order
// of the primary key.
bool pending_less(const Pending& a, const Pending& b) {
  int order = compare_keys(a.key, b.key);
  return order != 0 ? order < 0 : a.position < b.position;
}

}  // namespace

// One connection with its prepared statements, the key entries not yet written and the current
// place on a key path. The place is kept as key, current_key and current_position, so a step can
// go on from it after the walking statement has been reset.
struct Store {
  sqlite3* db = nullptr;
  bool read_only = false, in_transaction = false;
  std::vector<Pending> pending[key_count];
  // This and count are working copies of the single meta row; store_commit writes them back in the
  // same transaction as the records.
  std::uint32_t next_position = 1;
  std::uint64_t count = 0;
  sqlite3_stmt *put_record, *get_record, *drop_record, *put_meta, *get_meta;
  sqlite3_stmt *put_key[key_count], *drop_key[key_count], *at_or_after[key_count], *after[key_count];
  sqlite3_stmt* walking = nullptr;  // a query still stepping through its rows
  int key = 0;
  KeyBytes current_key;
  std::uint32_t current_position = 0;
  bool positioned = false;
};

namespace {

// A step ends in SQLITE_ROW or SQLITE_DONE when it succeeds, so these pass along with SQLITE_OK;
// any other result is fatal.
void check(Store& s, int result, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
    store_fatal(std::string(what) + ": " + sqlite3_errmsg(s.db));
}

void exec(Store& s, const std::string& sql) {
  check(s, sqlite3_exec(s.db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

sqlite3_stmt* prepare(Store& s, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  check(s, sqlite3_prepare_v3(s.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), sql.c_str());
  return statement;
}

void run_done(Store& s, sqlite3_stmt* statement) {
  int result = sqlite3_step(statement);
  // The reset comes before the check, and the step's own result is the one judged; the statement
  // can then be bound again.
  sqlite3_reset(statement);
  check(s, result, sqlite3_sql(statement));
}

std::string table(int key) { return "k" + std::to_string(key); }

void stop_walk(Store& s) {
  if (s.walking) sqlite3_reset(s.walking);
  s.walking = nullptr;
}

// A write ends any walk: the next step asks afresh.
void begin_writing(Store& s) {
  stop_walk(s);
  if (s.in_transaction) return;
  // IMMEDIATE takes the write lock here, waiting up to the busy timeout, rather than at the first
  // INSERT. The transaction stays open over many inserts and deletes until store_commit.
  exec(s, "BEGIN IMMEDIATE");
  s.in_transaction = true;
}

// Writes the waiting entries of every key. Until this has run, queries on the key tables cannot
// see the new records, so walk_from, store_delete and store_commit call it first.
void flush(Store& s) {
  for (int key = 0; key < key_count; ++key) {
    std::sort(s.pending[key].begin(), s.pending[key].end(), pending_less);
    for (const Pending& entry : s.pending[key]) {
      sqlite3_bind_blob(s.put_key[key], 1, entry.key.bytes, entry.key.length, SQLITE_STATIC);
      sqlite3_bind_int64(s.put_key[key], 2, entry.position);
      int result = sqlite3_step(s.put_key[key]);
      sqlite3_reset(s.put_key[key]);
      // Position is part of the primary key in every table but k2, so this is where a repeated k2
      // key shows up: at the next query, delete or commit, not in store_insert itself.
      if (result == SQLITE_CONSTRAINT) store_fatal("INSERT ERROR 5: duplicate page and word");
      check(s, result, "put key");
    }
    s.pending[key].clear();
  }
}

Store* connect(const char* path, bool read_only, const StoreOptions& options, bool create) {
  Store* s = new Store;
  s->read_only = read_only;
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
              SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path, &s->db, flags, nullptr) != SQLITE_OK) store_fatal(std::string("cannot open ") + path);
  // In milliseconds: a locked database is retried for up to a minute before a call fails.
  sqlite3_busy_timeout(s->db, 60000);
  if (create) {
    exec(*s, "PRAGMA journal_mode=WAL");
    std::string sql =
        "CREATE TABLE meta(next_position INTEGER, count INTEGER); INSERT INTO meta VALUES(1, 0);"
        "CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB);";
    // Key 2 has k alone as its primary key, which makes its values unique; the other keys may
    // repeat and need pos to tell their rows apart.
    for (int key = 0; key < key_count; ++key)
      sql += key == 2 ? "CREATE TABLE k2(k BLOB PRIMARY KEY, pos INTEGER) WITHOUT ROWID;"
                      : "CREATE TABLE " + table(key) + "(k BLOB, pos INTEGER, PRIMARY KEY(k, pos)) WITHOUT ROWID;";
    exec(*s, sql);
  }
  // A negative size counts KiB, so this is 16 MiB whatever the page size.
  exec(*s, "PRAGMA cache_size=-16384");
  exec(*s, options.sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  // Preparing compiles against the schema, so the tables must exist by now.
  s->put_record = prepare(*s, "INSERT INTO records(pos, data) VALUES(?1, ?2)");
  s->get_record = prepare(*s, "SELECT data FROM records WHERE pos = ?1");
  s->drop_record = prepare(*s, "DELETE FROM records WHERE pos = ?1");
  s->put_meta = prepare(*s, "UPDATE meta SET next_position = ?1, count = ?2");
  s->get_meta = prepare(*s, "SELECT next_position, count FROM meta");
  for (int key = 0; key < key_count; ++key) {
    std::string t = table(key);
    s->put_key[key] = prepare(*s, "INSERT INTO " + t + "(k, pos) VALUES(?1, ?2)");
    s->drop_key[key] = prepare(*s, "DELETE FROM " + t + " WHERE k = ?1 AND pos = ?2");
    std::string order = key == 2 ? " ORDER BY k" : " ORDER BY k, pos";
    s->at_or_after[key] = prepare(*s, "SELECT k, pos FROM " + t + " WHERE (k, pos) >= (?1, ?2)" + order);
    s->after[key] = prepare(*s, "SELECT k, pos FROM " + t + " WHERE (k, pos) > (?1, ?2)" + order);
  }
  return s;
}

// Inside store_begin_read this SELECT is also what fixes the snapshot, since a plain BEGIN takes
// none until the first read.
void load_counters(Store& s) {
  if (sqlite3_step(s.get_meta) == SQLITE_ROW) {
    s.next_position = static_cast<std::uint32_t>(sqlite3_column_int64(s.get_meta, 0));
    s.count = static_cast<std::uint64_t>(sqlite3_column_int64(s.get_meta, 1));
  }
  sqlite3_reset(s.get_meta);
}

bool take_row(Store& s) {
  int result = sqlite3_step(s.walking);
  if (result != SQLITE_ROW) {
    check(s, result, "walk");
    stop_walk(s);
    return s.positioned = false;
  }
  // Starts from a fresh KeyBytes so that nothing of a longer previous key remains behind the new
  // length.
  s.current_key = KeyBytes{};
  s.current_key.length = static_cast<std::uint8_t>(sqlite3_column_bytes(s.walking, 0));
  std::memcpy(s.current_key.bytes, sqlite3_column_blob(s.walking, 0), s.current_key.length);
  s.current_position = static_cast<std::uint32_t>(sqlite3_column_int64(s.walking, 1));
  return s.positioned = true;
}

// Starts a new walk at the first row at or after (bytes, position), or strictly after it, and
// takes that row as the current one.
bool walk_from(Store& s, int key, const KeyBytes& bytes, std::uint32_t position, bool strictly) {
  if (!s.read_only) flush(s);
  // A statement still stepping refuses new bindings, and the one wanted here may be the one
  // walking.
  stop_walk(s);
  s.key = key;
  s.walking = strictly ? s.after[key] : s.at_or_after[key];
  // SQLite must copy the bytes: the walk outlives store_query's local target, and take_row
  // overwrites current_key, which store_step passes in.
  sqlite3_bind_blob(s.walking, 1, bytes.bytes, bytes.length, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s.walking, 2, position);
  return take_row(s);
}

}  // namespace

Store* store_create(const char* path, const StoreOptions& options) {
  // A -wal or -shm left beside a deleted database belongs to the old content and must not meet the
  // new file.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((std::string(path) + suffix).c_str());
  return connect(path, false, options, true);
}

Store* store_open(const char* path, bool read_only, const StoreOptions& options) {
  Store* s = connect(path, read_only, options, false);
  load_counters(*s);
  return s;
}

void store_commit(Store* store) {
  Store& s = *store;
  if (!s.in_transaction) return;
  stop_walk(s);
  // Key rows, records and counters all go in before COMMIT, so a reader sees them change together.
  flush(s);
  sqlite3_bind_int64(s.put_meta, 1, s.next_position);
  sqlite3_bind_int64(s.put_meta, 2, static_cast<std::int64_t>(s.count));
  run_done(s, s.put_meta);
  exec(s, "COMMIT");
  s.in_transaction = false;
}

void store_close(Store* store) {
  store_commit(store);
  // sqlite3_close refuses while statements remain, so each one is finalized first.
  stop_walk(*store);
  while (sqlite3_stmt* statement = sqlite3_next_stmt(store->db, nullptr)) sqlite3_finalize(statement);
  sqlite3_close(store->db);
  delete store;
}

void store_begin_read(Store* store) {
  exec(*store, "BEGIN");
  load_counters(*store);
}

void store_end_read(Store* store) {
  // A SELECT still open would hold the snapshot past the COMMIT.
  stop_walk(*store);
  exec(*store, "COMMIT");
}

void store_insert(Store* store, const Record& record) {
  Store& s = *store;
  begin_writing(s);
  sqlite3_bind_int64(s.put_record, 1, s.next_position);
  sqlite3_bind_blob(s.put_record, 2, record.data(), record_size, SQLITE_STATIC);
  run_done(s, s.put_record);
  // The record row is written at once, but its key entries only queue up here.
  for (int key = 0; key < key_count; ++key)
    s.pending[key].push_back(Pending{key_of_record(key, record.data()), s.next_position});
  // The new record becomes the current one on the key path of the last query, so a step goes on
  // from it.
  s.current_key = key_of_record(s.key, record.data());
  s.current_position = s.next_position++;
  s.positioned = true;
  ++s.count;
}

bool store_query(Store* store, int key, const std::uint8_t* value, seek how) {
  if (how == seek::last) store_fatal("last: not in this prototype");
  KeyBytes target;
  if (how == seek::equal || how == seek::greater) target = key_of_value(key, value);
  // Positions start at 1. With rows (k,5), (k,9), (m,2), equal asks for >= (k,0) and finds (k,5);
  // greater asks for > (k,0xffffffff), passes both k rows and finds (m,2).
  bool found = walk_from(*store, key, target, how == seek::greater ? 0xffffffff : 0, how == seek::greater);
  // When equal misses, the walk still stands on the next greater key, and store_step goes on from
  // there.
  return found && (how != seek::equal || store->current_key == target);
}

bool store_step(Store* store) {
  Store& s = *store;
  if (!s.positioned) return false;
  if (s.walking) return take_row(s);
  // A write has ended the walk, so it is taken up again strictly after the remembered place, which
  // works even if that row was deleted.
  return walk_from(s, s.key, s.current_key, s.current_position, true);
}

std::uint32_t store_position(Store* store) { return store->current_position; }

bool store_read(Store* store, std::uint32_t position, Record& record) {
  Store& s = *store;
  sqlite3_bind_int64(s.get_record, 1, position);
  bool found = sqlite3_step(s.get_record) == SQLITE_ROW;
  if (found) std::memcpy(record.data(), sqlite3_column_blob(s.get_record, 0), record_size);
  sqlite3_reset(s.get_record);
  return found;
}

void store_delete(Store* store) {
  Store& s = *store;
  begin_writing(s);
  // The record may have entries still waiting; flushed after the delete, they would put back key
  // rows for a record that is gone.
  flush(s);
  Record record;
  // The record is read before its row is dropped, because its bytes are needed to rebuild the key
  // of each table row to delete.
  if (!store_read(store, s.current_position, record)) store_fatal("DELETE ERROR 8: no current record");
  sqlite3_bind_int64(s.drop_record, 1, s.current_position);
  run_done(s, s.drop_record);
  for (int key = 0; key < key_count; ++key) {
    KeyBytes bytes = key_of_record(key, record.data());
    sqlite3_bind_blob(s.drop_key[key], 1, bytes.bytes, bytes.length, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.drop_key[key], 2, s.current_position);
    run_done(s, s.drop_key[key]);
  }
  --s.count;
}

std::uint64_t store_count(Store* store) { return store->count; }
