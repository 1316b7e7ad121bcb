// Sorted runs in SQLite: each commit writes the entries it added to each key
// as one sorted run, cut into blocks stored as rows of a WITHOUT ROWID table
// keyed by (run, key, first entry); runs of one size are merged into one of
// the next size by the writer at its commits (their blocks copied as they
// are when the runs' key ranges do not overlap, as with the page keys). Deletions are
// tombstones that cancel their entry when a merge meets both. Records live in
// blocks of neighbouring positions. SQLite keeps the transactions: a commit
// (runs, merges, records, counters) is one transaction, so readers in other
// processes read one snapshot and a crash loses only the uncommitted batch.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "key_set.h"
#include "runs_block.h"
#include "store.h"

namespace {

// The size is tested after an entry is added, so a block can pass 3800 by that last entry. With
// 16384-byte pages SQLite keeps up to 4086 bytes of such a row in its cell, which leaves 286 bytes
// for the overshoot and the row's other columns.
inline constexpr std::size_t block_target = 3800;  // a row fits one cell of the page size below
// Counts records, not positions: deletions from the tail make room again, so one block may span
// more than 16 positions.
inline constexpr std::size_t records_per_block = 16;

// The in-memory copy of one row of the runs table. lo and hi are the keys of the run's first and
// last entries, tombstones included, and let a query pass over a run without reading its blocks.
struct Run {
  std::int64_t id;
  int key;
  int level;
  std::int64_t entries;
  KeyBytes lo, hi;
};

// The entries a writer added since its last commit: sorted, and a tail not
// yet sorted into them (sorted in only when someone reads).
struct Memtable {
  std::vector<Entry> sorted, tail;
  // Only the tail is sorted, then merged in place with the part already in order. entry_less puts
  // an entry just before its own tombstone, and flush_memtable relies on finding the two side by
  // side.
  void settle() {
    if (tail.empty()) return;
    std::sort(tail.begin(), tail.end(), entry_less);
    std::size_t middle = sorted.size();
    sorted.insert(sorted.end(), tail.begin(), tail.end());
    std::inplace_merge(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end(), entry_less);
    tail.clear();
  }
};

// One ordered stream of entries under a cursor: a run, read block by
// block, or the writer's memtable.
struct Source {
  // Points into Store::runs for a cursor and into the local inputs for a merge. Whatever changes
  // that vector leaves the pointer stale, so changes to Store::runs are followed by a new value of
  // Store::writes before a cursor is used again.
  const Run* run = nullptr;
  const std::vector<Entry>* memory = nullptr;
  std::size_t at = 0;  // in memory
  BlockReader block;   // a run's current block
  // The stored first column of the current block, from which next_block asks for the block that
  // follows.
  std::string block_first;
  bool loaded = false;  // a run not yet read starts no lower than its lo
  bool done = false;
  // Null once the stream is used up, and also for a run not yet loaded, so settle_cursor has to
  // tell those two apart.
  const Entry* head() const {
    if (memory) return at < memory->size() ? &(*memory)[at] : nullptr;
    return block.valid() ? &block.entry() : nullptr;
  }
};

struct Cursor {
  int key = -1;
  std::vector<Source> sources;
  Entry current;
  bool positioned = false;
  // The value of Store::writes when the sources were set up; when the two differ, the sources may
  // point at vectors that have changed and must be built again.
  std::uint64_t generation = 0;
};

}  // namespace

struct Store {
  sqlite3* db = nullptr;
  bool read_only = false, in_transaction = false;
  StoreOptions options;
  std::vector<Run> runs;
  // Starting at -1, below the 0 of a new store's meta row, makes the first load_state read the
  // list of runs.
  std::int64_t next_run = 1, generation_seen = -1;
  Memtable memtables[key_count];
  KeySet batch_unique;  // key 2 values of the batch
  // Records deleted in the batch: their entries are skipped by position, and
  // become tombstones when the batch is written.
  std::unordered_set<std::uint32_t> batch_deleted;
  // The whole record is kept because flush_memtable derives its key for each key number from it,
  // after the records block has already lost it.
  std::vector<PositionedRecord> deleted_records;
  // No live entry of this key value lies below `from`: positions only grow,
  // so a query asked again after deleting what it found starts there.
  struct {
    int key = -1;
    KeyBytes value;
    std::uint32_t from = 0;
  } hint;
  std::uint32_t next_position = 1;
  std::uint64_t count = 0;
  // For a writer, positions from here on are looked up in tail and not in the table. It is also
  // the key of the row the tail is written to.
  std::uint32_t tail_first = 1;
  std::vector<PositionedRecord> tail;  // the records block being filled
  bool tail_dirty = false;
  // The row's key, not the position of the first record left: a block stored under 17 stays under
  // 17 after record 17 is deleted.
  std::uint32_t cached_first = 0;  // the last records block read
  std::vector<PositionedRecord> cached;
  std::uint64_t writes = 0;  // every write makes open cursors ask afresh
  Cursor cursor;
  sqlite3_stmt *block_at, *block_after, *block_put, *blocks_drop, *blocks_copy, *run_put, *run_drop, *runs_load,
      *record_at, *record_put, *record_drop, *meta_get, *meta_put;
};

namespace {

void check(Store& store, int result, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
    store_fatal(std::string(what) + ": " + sqlite3_errmsg(store.db));
}

void exec(Store& store, const char* sql) { check(store, sqlite3_exec(store.db, sql, nullptr, nullptr, nullptr), sql); }

sqlite3_stmt* prepare(Store& store, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  check(store, sqlite3_prepare_v3(store.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), sql);
  return statement;
}

// The reset comes before the check so that the statement can be bound and run again. A row is
// unexpected here, and since check() accepts SQLITE_ROW it is turned into SQLITE_ERROR first.
void run_done(Store& store, sqlite3_stmt* statement) {
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (result != SQLITE_DONE) check(store, result == SQLITE_ROW ? SQLITE_ERROR : result, sqlite3_sql(statement));
}

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because callers pass
// temporaries that are gone before the statement is stepped.
void bind_bytes(sqlite3_stmt* statement, int at, const std::string& bytes) {
  sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// size must fit both the one-byte length and the bytes array; the blobs read here were written by
// put_run from a KeyBytes, so they keep to that.
KeyBytes key_from_blob(const void* data, int size) {
  KeyBytes key;
  key.length = static_cast<std::uint8_t>(size);
  std::memcpy(key.bytes, data, static_cast<std::size_t>(size));
  return key;
}

// The tables must exist before this runs, since SQLite resolves their names while preparing.
// block_at finds the last block starting at or before an entry, the only one of the run that can
// hold it; block_after finds the next one. Both depend on blobs comparing byte by byte in the same
// order as the entries.
void prepare_all(Store& s) {
  s.block_at = prepare(
      s, "SELECT first, data FROM blocks WHERE run = ?1 AND key = ?2 AND first <= ?3 ORDER BY first DESC LIMIT 1");
  s.block_after =
      prepare(s, "SELECT first, data FROM blocks WHERE run = ?1 AND key = ?2 AND first > ?3 ORDER BY first LIMIT 1");
  s.block_put = prepare(s, "INSERT INTO blocks(run, key, first, data) VALUES(?1, ?2, ?3, ?4)");
  s.blocks_drop = prepare(s, "DELETE FROM blocks WHERE run = ?1 AND key = ?2");
  s.blocks_copy = prepare(s,
                          "INSERT INTO blocks(run, key, first, data) SELECT ?1, key, first, data FROM blocks WHERE run "
                          "= ?2 AND key = ?3 ORDER BY first");
  s.run_put = prepare(s, "INSERT INTO runs(key, run, level, entries, lo, hi) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  s.run_drop = prepare(s, "DELETE FROM runs WHERE key = ?1 AND run = ?2");
  s.runs_load = prepare(s, "SELECT key, run, level, entries, lo, hi FROM runs ORDER BY key, run");
  s.record_at = prepare(s, "SELECT first, data FROM records WHERE first <= ?1 ORDER BY first DESC LIMIT 1");
  // Replaces, unlike the insert for blocks: a records block is written again under the same first
  // whenever its contents change, while a run's blocks are written once.
  s.record_put = prepare(s, "INSERT OR REPLACE INTO records(first, data) VALUES(?1, ?2)");
  s.record_drop = prepare(s, "DELETE FROM records WHERE first = ?1");
  s.meta_get = prepare(s, "SELECT next_position, count, next_run, generation FROM meta");
  // The generation is raised in the same transaction as the data, so a connection that sees the
  // new number sees the new runs too.
  s.meta_put = prepare(s, "UPDATE meta SET next_position = ?1, count = ?2, next_run = ?3, generation = generation + 1");
}

// The counters and the list of runs, afresh when a commit came since.
void load_state(Store& s) {
  std::int64_t generation = 0;
  if (sqlite3_step(s.meta_get) == SQLITE_ROW) {
    s.next_position = static_cast<std::uint32_t>(sqlite3_column_int64(s.meta_get, 0));
    s.count = static_cast<std::uint64_t>(sqlite3_column_int64(s.meta_get, 1));
    s.next_run = sqlite3_column_int64(s.meta_get, 2);
    generation = sqlite3_column_int64(s.meta_get, 3);
  }
  sqlite3_reset(s.meta_get);
  if (generation == s.generation_seen) return;
  s.generation_seen = generation;
  s.runs.clear();
  while (sqlite3_step(s.runs_load) == SQLITE_ROW) {
    Run run{sqlite3_column_int64(s.runs_load, 1),
            sqlite3_column_int(s.runs_load, 0),
            sqlite3_column_int(s.runs_load, 2),
            sqlite3_column_int64(s.runs_load, 3),
            key_from_blob(sqlite3_column_blob(s.runs_load, 4), sqlite3_column_bytes(s.runs_load, 4)),
            key_from_blob(sqlite3_column_blob(s.runs_load, 5), sqlite3_column_bytes(s.runs_load, 5))};
    s.runs.push_back(run);
  }
  sqlite3_reset(s.runs_load);
  // The other commit may have rewritten the cached block, and the runs that open cursors point to
  // have just been replaced, so both are given up.
  s.cached.clear();
  ++s.writes;
}

Store* connect(const char* path, bool read_only, const StoreOptions& options, bool create) {
  Store* s = new Store;
  s->read_only = read_only;
  s->options = options;
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so a Store may be used
  // by one thread at a time only.
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
              SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path, &s->db, flags, nullptr) != SQLITE_OK) store_fatal(std::string("cannot open ") + path);
  sqlite3_busy_timeout(s->db, 60000);
  if (create) {
    // The page size has to be set before the file has its first table and before it enters WAL
    // mode; after that SQLite would not change it.
    exec(*s, "PRAGMA page_size=16384");
    exec(*s, "PRAGMA journal_mode=WAL");
    exec(*s,
         "CREATE TABLE meta(next_position INTEGER, count INTEGER, next_run INTEGER, generation INTEGER);"
         "INSERT INTO meta VALUES(1, 0, 1, 0);"
         "CREATE TABLE runs(key INTEGER, run INTEGER, level INTEGER, entries INTEGER, lo BLOB, hi BLOB,"
         " PRIMARY KEY(key, run)) WITHOUT ROWID;"
         "CREATE TABLE blocks(run INTEGER, key INTEGER, first BLOB, data BLOB, PRIMARY KEY(run, key, first)) WITHOUT "
         "ROWID;"
         "CREATE TABLE records(first INTEGER PRIMARY KEY, data BLOB);");
  }
  // A negative cache size counts KiB, so this is 8 MiB whatever the page size.
  exec(*s, "PRAGMA cache_size=-8192");
  exec(*s, options.sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  prepare_all(*s);
  load_state(*s);
  // An opened store starts with an empty tail. Records from earlier sessions lie below tail_first
  // and are reached through the table and the cache, and the first insert begins a new block.
  s->tail_first = s->next_position;
  return s;
}

// Does nothing when a batch is open. BEGIN IMMEDIATE takes the write lock at once, so the state
// loaded after it cannot be overtaken by another writer before this batch commits.
void begin_writing(Store& s) {
  if (s.in_transaction) return;
  exec(s, "BEGIN IMMEDIATE");
  s.in_transaction = true;
  load_state(s);
}

// ---- reading runs ----

bool load_block(Store& s, Source& source, sqlite3_stmt* statement, const std::string& bytes) {
  sqlite3_bind_int64(statement, 1, source.run->id);
  sqlite3_bind_int(statement, 2, source.run->key);
  // No copy is needed here: the bytes stay in place through the single step below, and each call
  // binds them anew.
  sqlite3_bind_blob(statement, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  int result = sqlite3_step(statement);
  bool found = result == SQLITE_ROW;
  if (found) {
    source.block_first.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    source.block.reset(std::string(static_cast<const char*>(sqlite3_column_blob(statement, 1)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 1))));
  } else {
    check(s, result, "block");
  }
  sqlite3_reset(statement);
  return found;
}

void next_block(Store& s, Source& source) {
  if (!load_block(s, source, s.block_after, source.block_first)) {
    source.block.reset(std::string());
    source.done = true;
  }
}

// Puts source on the first entry at target (after: past it).
void seek_source(Store& s, Source& source, const Entry& target, bool after) {
  auto before = [&](const Entry& e) {
    int order = compare_entries(e, target);
    return after ? order <= 0 : order < 0;
  };
  if (source.memory) {
    source.at = static_cast<std::size_t>(std::partition_point(source.memory->begin(), source.memory->end(), before) -
                                         source.memory->begin());
    return;
  }
  source.loaded = true;
  source.done = false;
  if (!load_block(s, source, s.block_at, entry_bytes(target)) && !load_block(s, source, s.block_after, std::string())) {
    source.done = true;
    return;
  }
  // The target may lie in the gap behind the chosen block. With blocks starting at A and M and a
  // target K above the last entry of block A, the first round runs off the end of A and the second
  // stops on M, the next block's first entry.
  for (;;) {
    source.block.seek(before);
    if (source.block.valid()) return;
    next_block(s, source);
    if (source.done) return;
  }
}

void advance(Store& s, Source& source) {
  if (source.memory) {
    ++source.at;
    return;
  }
  source.block.next();
  if (!source.block.valid()) next_block(s, source);
}

// The live entry at or past the sources' heads, skipping entry + tombstone
// pairs; a run not yet read is read once the walk reaches its lo.
bool settle_cursor(Store& s, Cursor& cursor, const Entry& target, bool after) {
  for (;;) {
    Entry least;
    bool any = false;
    Source* unread = nullptr;
    for (Source& source : cursor.sources) {
      bool waiting = !source.memory && !source.loaded;
      // An unread run takes part with its lo and position 0. Positions start at 1, so this bound
      // sorts before the run's real first entry, and the run is read before the walk could pass
      // any of its entries.
      Entry head = waiting ? Entry{source.run->lo, 0, false} : (source.head() ? *source.head() : Entry{});
      if (!waiting && source.head() == nullptr) continue;
      if (!any || compare_entries(head, least) < 0) {
        least = head;
        any = true;
        unread = waiting ? &source : nullptr;
      }
    }
    if (!any) return false;
    if (unread != nullptr) {
      // The run now has a real head, so the choice of the least starts over.
      seek_source(s, *unread, target, after);
      continue;
    }
    bool dead = false;
    // An entry and its tombstone come from different sources, as flushing and merging both drop a
    // pair that meets. So advancing each source once is enough to pass both.
    for (Source& source : cursor.sources) {
      if (!source.memory && !source.loaded) continue;
      const Entry* head = source.head();
      if (head != nullptr && compare_entries(*head, least) == 0) {
        // Deletions of the open batch are not in any memtable yet and are known by position alone,
        // which serves all keys alike.
        dead = dead || head->tombstone || (!s.batch_deleted.empty() && s.batch_deleted.count(head->position) != 0);
        advance(s, source);
      }
    }
    if (!dead) {
      cursor.current = least;
      return true;
    }
  }
}

// Builds one source for each run whose hi reaches target, plus the memtable for a writer. Runs
// with lo at or below the target's key are sought at once; the others wait until settle_cursor
// comes to them, so a short query leaves their blocks unread.
bool position_cursor(Store& s, Cursor& cursor, int key, const Entry& target, bool after) {
  cursor.key = key;
  cursor.sources.clear();
  cursor.generation = s.writes;
  for (const Run& run : s.runs)
    if (run.key == key && compare_keys(run.hi, target.key) >= 0) {
      Source source;
      source.run = &run;
      cursor.sources.push_back(std::move(source));
    }
  if (!s.read_only) {
    // Settling may move the entries of the sorted vector, so it has to come before the memtable is
    // sought.
    s.memtables[key].settle();
    Source source;
    source.memory = &s.memtables[key].sorted;
    cursor.sources.push_back(source);
  }
  for (Source& source : cursor.sources)
    if (source.memory || compare_keys(source.run->lo, target.key) <= 0) seek_source(s, source, target, after);
  cursor.positioned = settle_cursor(s, cursor, target, after);
  return cursor.positioned;
}

// ---- records ----

std::vector<PositionedRecord>* records_block(Store& s, std::uint32_t position, std::uint32_t& first) {
  if (!s.read_only && position >= s.tail_first) {
    first = s.tail_first;
    return &s.tail;
  }
  // The upper bound is the last record still present; a position beyond it may belong to a later
  // block, so the table is asked.
  if (!s.cached.empty() && position >= s.cached_first && position <= s.cached.back().first) {
    first = s.cached_first;
    return &s.cached;
  }
  sqlite3_bind_int64(s.record_at, 1, position);
  int result = sqlite3_step(s.record_at);
  if (result != SQLITE_ROW) {
    sqlite3_reset(s.record_at);
    return nullptr;
  }
  s.cached_first = static_cast<std::uint32_t>(sqlite3_column_int64(s.record_at, 0));
  decode_records(s.cached_first, static_cast<const std::uint8_t*>(sqlite3_column_blob(s.record_at, 1)),
                 static_cast<std::size_t>(sqlite3_column_bytes(s.record_at, 1)), s.cached);
  sqlite3_reset(s.record_at);
  first = s.cached_first;
  return &s.cached;
}

// first names the row and must stay the one the block was read under, or the old row would remain
// beside the new one. A block with no records left is removed instead of stored empty.
void write_records(Store& s, std::uint32_t first, const std::vector<PositionedRecord>& records) {
  if (records.empty()) {
    sqlite3_bind_int64(s.record_drop, 1, first);
    run_done(s, s.record_drop);
    return;
  }
  sqlite3_bind_int64(s.record_put, 1, first);
  bind_bytes(s.record_put, 2, encode_records(first, records));
  run_done(s, s.record_put);
}

// ---- writing runs ----

void put_block(Store& s, std::int64_t run, int key, const BlockWriter& writer) {
  sqlite3_bind_int64(s.block_put, 1, run);
  sqlite3_bind_int(s.block_put, 2, key);
  bind_bytes(s.block_put, 3, entry_bytes(writer.first()));
  bind_bytes(s.block_put, 4, writer.finish());
  run_done(s, s.block_put);
}

// Keeps the table and s.runs in step. The push_back may move the vector, so pointers and
// references into s.runs do not survive this call.
void put_run(Store& s, const Run& run) {
  sqlite3_bind_int(s.run_put, 1, run.key);
  sqlite3_bind_int64(s.run_put, 2, run.id);
  sqlite3_bind_int(s.run_put, 3, run.level);
  sqlite3_bind_int64(s.run_put, 4, run.entries);
  bind_bytes(s.run_put, 5, std::string(reinterpret_cast<const char*>(run.lo.bytes), run.lo.length));
  bind_bytes(s.run_put, 6, std::string(reinterpret_cast<const char*>(run.hi.bytes), run.hi.length));
  run_done(s, s.run_put);
  s.runs.push_back(run);
}

// Writes entries (from next()) as a new run; returns false when none came.
template <typename Next>
bool write_run(Store& s, int key, int level, Next next) {
  Run run{s.next_run, key, level, 0, {}, {}};
  BlockWriter writer;
  Entry entry;
  while (next(entry)) {
    if (run.entries++ == 0) run.lo = entry.key;
    run.hi = entry.key;
    writer.add(entry);
    if (writer.size() >= block_target) {
      put_block(s, run.id, key, writer);
      writer.clear();
    }
  }
  if (!writer.empty()) put_block(s, run.id, key, writer);
  if (run.entries == 0) return false;
  ++s.next_run;
  put_run(s, run);
  return true;
}

// Removes the rows only; the caller erases the run from s.runs.
void drop_run(Store& s, const Run& run) {
  sqlite3_bind_int64(s.blocks_drop, 1, run.id);
  sqlite3_bind_int(s.blocks_drop, 2, run.key);
  run_done(s, s.blocks_drop);
  sqlite3_bind_int(s.run_drop, 1, run.key);
  sqlite3_bind_int64(s.run_drop, 2, run.id);
  run_done(s, s.run_drop);
}

// A higher level holds older entries. While such a run exists, a tombstone from a lower level may
// still have an entry there to cancel and must be kept.
bool older_runs_exist(const Store& s, int key, int level) {
  return std::any_of(s.runs.begin(), s.runs.end(), [&](const Run& r) { return r.key == key && r.level > level; });
}

// Merges the given runs (all of one key) into one run at level.
void merge_runs(Store& s, int key, std::vector<Run> inputs, int level, bool drop_tombstones) {
  std::sort(inputs.begin(), inputs.end(), [](const Run& a, const Run& b) { return compare_keys(a.lo, b.lo) < 0; });
  bool disjoint = true;
  // Runs that share even one key do not count as disjoint, since an entry and its tombstone have
  // the same key. Ranges a-f and g-m can be copied; a-g and g-m must be decoded.
  for (std::size_t i = 1; i < inputs.size(); ++i)
    disjoint = disjoint && compare_keys(inputs[i - 1].hi, inputs[i].lo) < 0;
  if (disjoint && !drop_tombstones) {
    // Side by side in key order already: the blocks are copied, not decoded.
    Run run{s.next_run++, key, level, 0, inputs.front().lo, inputs.back().hi};
    for (const Run& input : inputs) {
      sqlite3_bind_int64(s.blocks_copy, 1, run.id);
      sqlite3_bind_int64(s.blocks_copy, 2, input.id);
      sqlite3_bind_int(s.blocks_copy, 3, key);
      run_done(s, s.blocks_copy);
      run.entries += input.entries;
    }
    put_run(s, run);
  } else {
    // No target is sought here: each source starts on its run's first block and is read to the
    // end.
    std::vector<Source> sources(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      sources[i].run = &inputs[i];
      sources[i].loaded = true;
      if (!load_block(s, sources[i], s.block_after, std::string())) sources[i].done = true;
    }
    // On equal key and position the live entry is taken first, then the heads of the other sources
    // are searched for its partner. If one run holds key K at position 40 and another its
    // tombstone, both are passed and neither is written. When everything cancels, no new run
    // appears.
    write_run(s, key, level, [&](Entry& out) {
      for (;;) {
        Source* least = nullptr;
        for (Source& source : sources)
          if (source.head() && (!least || entry_less(*source.head(), *least->head()))) least = &source;
        if (!least) return false;
        out = *least->head();
        advance(s, *least);
        // An entry and its tombstone meet here when both lie in these runs.
        bool cancelled = false;
        for (Source& source : sources)
          if (source.head() && compare_entries(*source.head(), out) == 0) {
            advance(s, source);
            cancelled = true;
          }
        if (cancelled || (out.tombstone && drop_tombstones)) continue;
        return true;
      }
    });
  }
  // The inputs go only after the merged run is written, because their blocks are read while it is
  // being built.
  for (const Run& input : inputs) drop_run(s, input);
  s.runs.erase(std::remove_if(s.runs.begin(), s.runs.end(),
                              [&](const Run& r) {
                                return std::any_of(inputs.begin(), inputs.end(),
                                                   [&](const Run& i) { return i.id == r.id && i.key == r.key; });
                              }),
               s.runs.end());
}

// Tiers: once fanout runs of a key share a level, they become one run of the next.
void merge_tiers(Store& s, int key) {
  for (int level = 0;; ++level) {
    std::vector<Run> tier;
    for (const Run& run : s.runs)
      if (run.key == key && run.level == level) tier.push_back(run);
    if (static_cast<int>(tier.size()) < s.options.fanout) {
      // A level short of the fanout does not end the walk while there are runs above it.
      if (tier.empty() && !older_runs_exist(s, key, level)) return;
      continue;
    }
    merge_runs(s, key, tier, level + 1, !older_runs_exist(s, key, level));
  }
}

// Adds a tombstone for each record deleted in the batch, then writes what is left as a level 0
// run. With no run of this key yet, there is nothing older to cancel and lone tombstones are
// dropped.
void flush_memtable(Store& s, int key) {
  Memtable& memtable = s.memtables[key];
  for (const auto& [position, record] : s.deleted_records)
    memtable.tail.push_back(Entry{key_of_record(key, record.data()), position, true});
  memtable.settle();
  std::vector<Entry>& entries = memtable.sorted;
  bool keep_tombstones = std::any_of(s.runs.begin(), s.runs.end(), [&](const Run& r) { return r.key == key; });
  std::size_t at = 0;
  write_run(s, key, 0, [&](Entry& out) {
    while (at < entries.size()) {
      const Entry& entry = entries[at++];
      // Added and deleted in the same batch: neither reaches a run.
      if (at < entries.size() && compare_entries(entry, entries[at]) == 0) {
        ++at;
        continue;
      }
      if (entry.tombstone && !keep_tombstones) continue;
      out = entry;
      return true;
    }
    return false;
  });
  entries.clear();
}

// Flushing and merging take run ids, so they come before next_run is stored in meta. The deleted
// records are cleared only after the loop, because each key makes its own tombstones from them.
void commit(Store& s) {
  if (!s.in_transaction) return;
  for (int key = 0; key < key_count; ++key) {
    flush_memtable(s, key);
    merge_tiers(s, key);
  }
  // The tail stays in memory after the commit and goes on filling; a later commit replaces the
  // same row.
  if (s.tail_dirty) write_records(s, s.tail_first, s.tail);
  s.tail_dirty = false;
  s.batch_unique.clear();
  s.batch_deleted.clear();
  s.deleted_records.clear();
  sqlite3_bind_int64(s.meta_put, 1, s.next_position);
  sqlite3_bind_int64(s.meta_put, 2, static_cast<std::int64_t>(s.count));
  sqlite3_bind_int64(s.meta_put, 3, s.next_run);
  run_done(s, s.meta_put);
  exec(s, "COMMIT");
  s.in_transaction = false;
  // Follows the increment made by meta_put, so this connection does not reload the runs it already
  // holds.
  ++s.generation_seen;
  ++s.writes;
}

// Merges all runs of each key into one above the highest level. As every run of the key takes
// part, no older entry can be left and tombstones are dropped; a key with a single run is left as
// it is.
void compact(Store& s) {
  begin_writing(s);
  for (int key = 0; key < key_count; ++key) {
    std::vector<Run> all;
    int top = 0;
    for (const Run& run : s.runs)
      if (run.key == key) {
        all.push_back(run);
        top = std::max(top, run.level);
      }
    if (all.size() > 1) merge_runs(s, key, all, top + 1, true);
  }
  s.in_transaction = true;
  commit(s);
}

}  // namespace

Store* store_create(const char* path, const StoreOptions& options) {
  // The -wal and -shm files go too, as SQLite could otherwise take a leftover log for part of the
  // new database.
  std::remove(path);
  std::remove((std::string(path) + "-wal").c_str());
  std::remove((std::string(path) + "-shm").c_str());
  return connect(path, false, options, true);
}

Store* store_open(const char* path, bool read_only, const StoreOptions& options) {
  return connect(path, read_only, options, false);
}

// An open batch is committed first, so that compaction works on all runs. The statements are
// finalized before sqlite3_close, which refuses to close a connection that still has some.
void store_close(Store* store) {
  commit(*store);
  if (store->options.compact_at_close && !store->read_only) compact(*store);
  for (sqlite3_stmt* statement :
       {store->block_at, store->block_after, store->block_put, store->blocks_drop, store->blocks_copy, store->run_put,
        store->run_drop, store->runs_load, store->record_at, store->record_put, store->record_drop, store->meta_get,
        store->meta_put})
    sqlite3_finalize(statement);
  sqlite3_close(store->db);
  delete store;
}

// A plain BEGIN takes its snapshot at the first read, which is the one in load_state; the
// counters, runs and blocks read until store_end_read then belong together. SQLite does not nest
// transactions, so no batch may be open.
void store_begin_read(Store* store) {
  exec(*store, "BEGIN");
  load_state(*store);
}

void store_end_read(Store* store) { exec(*store, "COMMIT"); }

// Adds one entry per key under the next position, appends the record to the tail and leaves the
// cursor on it. The run and memtable changes reach the database at commit, but a full tail block
// is written at once, within the batch's transaction.
void store_insert(Store* store, const Record& record) {
  Store& s = *store;
  begin_writing(s);
  Entry entry;
  entry.position = s.next_position;
  for (int key = 0; key < key_count; ++key) {
    entry.key = key_of_record(key, record.data());
    if (key == 2) {
      // Compares the key with the runs' lo and hi in memory first, so a key outside all of them
      // costs no block read.
      bool in_runs = std::any_of(s.runs.begin(), s.runs.end(), [&](const Run& r) {
        return r.key == 2 && compare_keys(r.lo, entry.key) <= 0 && compare_keys(entry.key, r.hi) <= 0;
      });
      Cursor probe;
      // The probe seeks at position 0, below all real ones, so it stops on the first live entry of
      // this key if there is one. Entries deleted in this batch are skipped, and their key can be
      // used again.
      if (s.batch_unique.contains(entry.key) ||
          (in_runs && position_cursor(s, probe, 2, Entry{entry.key, 0, false}, false) &&
           probe.current.key == entry.key))
        store_fatal("INSERT ERROR 5: duplicate page and word");
      s.batch_unique.insert(entry.key);
    }
    s.memtables[key].tail.push_back(entry);
  }
  // The full block is written under its old tail_first before the tail is emptied and takes the
  // new record's position as its key.
  if (s.tail.size() >= records_per_block) {
    write_records(s, s.tail_first, s.tail);
    s.tail.clear();
    s.tail_first = s.next_position;
  }
  s.tail.emplace_back(s.next_position, record);
  s.tail_dirty = true;
  if (s.cursor.key < 0) s.cursor.key = 0;
  s.cursor.current = Entry{key_of_record(s.cursor.key, record.data()), s.next_position++, false};
  s.cursor.positioned = true;
  ++s.count;
  // The cursor's sources do not know the new entries; the changed count makes the next step seek
  // again from the inserted entry.
  ++s.writes;
}

void store_commit(Store* store) { commit(*store); }

// Leaves the cursor on the first live entry that fits. For seek::greater the target has the
// highest position and is itself passed over, so all entries with the given key value are skipped.
bool store_query(Store* store, int key, const std::uint8_t* value, seek how) {
  Store& s = *store;
  Entry target;
  bool after = false;
  if (how == seek::equal || how == seek::greater) target.key = key_of_value(key, value);
  if (how == seek::greater) {
    target.position = 0xffffffff;
    after = true;
  }
  if (how == seek::last) store_fatal("last: not in this prototype");
  bool hinted = how == seek::equal && s.hint.key == key && s.hint.value == target.key;
  if (hinted) target.position = s.hint.from;
  Cursor& cursor = s.cursor;
  bool found;
  // Say the last query found position 12. If 12 was deleted since, the walk goes on from there to
  // perhaps 15 without a new seek; if not, 12 is the answer again. This needs the sources to be
  // current, and store_delete leaves the write count alone for that reason.
  if (hinted && cursor.positioned && cursor.generation == s.writes && cursor.key == key &&
      cursor.current.key == target.key && cursor.current.position == target.position) {
    // Asked again where the cursor stands (the indexer's delete loop): go on
    // from there unless its record is still there.
    found = s.batch_deleted.count(cursor.current.position) == 0 ||
            ((cursor.positioned = settle_cursor(s, cursor, cursor.current, true)) && cursor.current.key == target.key);
  } else {
    found = position_cursor(s, cursor, key, target, after) && (how != seek::equal || cursor.current.key == target.key);
  }
  if (how == seek::equal) {
    s.hint.key = key;
    s.hint.value = target.key;
    // When nothing was found, entries added later get next_position or above, so starting there
    // cannot miss them.
    s.hint.from = found ? s.cursor.current.position : s.next_position;
  }
  return found;
}

bool store_step(Store* store) {
  Store& s = *store;
  Cursor& cursor = s.cursor;
  if (!cursor.positioned) return false;
  // A copy, because cursor.current is overwritten while the entry is still needed as the target.
  Entry from = cursor.current;
  if (cursor.generation != s.writes) return position_cursor(s, cursor, cursor.key, from, true);
  cursor.positioned = settle_cursor(s, cursor, from, true);
  return cursor.positioned;
}

std::uint32_t store_position(Store* store) { return store->cursor.current.position; }

bool store_read(Store* store, std::uint32_t position, Record& record) {
  std::uint32_t first = 0;
  std::vector<PositionedRecord>* block = records_block(*store, position, first);
  if (block == nullptr) return false;
  auto it = std::lower_bound(block->begin(), block->end(), position,
                             [](const PositionedRecord& r, std::uint32_t p) { return r.first < p; });
  // Deleted positions leave gaps, so the search may stop on the next higher record, which must not
  // be returned.
  if (it == block->end() || it->first != position) return false;
  record = it->second;
  return true;
}

// Takes the record out of its block at once but leaves its key entries where they are:
// batch_deleted hides them from this writer until the commit turns them into tombstones.
void store_delete(Store* store) {
  Store& s = *store;
  begin_writing(s);
  std::uint32_t position = s.cursor.current.position, first = 0;
  std::vector<PositionedRecord>* block = records_block(s, position, first);
  auto it = block ? std::lower_bound(block->begin(), block->end(), position,
                                     [](const PositionedRecord& r, std::uint32_t p) { return r.first < p; })
                  : std::vector<PositionedRecord>::iterator{};
  if (block == nullptr || it == block->end() || it->first != position) store_fatal("DELETE ERROR 8: no current record");
  // Copied before the erase, as the keys are still needed for batch_unique now and for the
  // tombstones at commit.
  Record record = it->second;
  block->erase(it);
  if (block == &s.tail) {
    s.tail_dirty = true;
  } else {
    // An older block is rewritten right away, because the cache may move to another block before
    // the commit; the tail stays in memory and is only marked.
    write_records(s, first, *block);
  }
  s.batch_unique.erase(key_of_record(2, record.data()));
  s.batch_deleted.insert(position);
  s.deleted_records.emplace_back(position, record);
  // Cursors stay where they are: their runs did not change, and the entry
  // is skipped by its position.
  --s.count;
}

std::uint64_t store_count(Store* store) { return store->count; }
