// LMDB: records by position plus one sub-database per key. Layouts:
//   postings (default)  a key value once, its positions as sorted fixed-size
//                       duplicates (MDB_DUPSORT | MDB_DUPFIXED) beside it
//   plain (option)      one entry per record: key bytes + position
// Key 2 (unique) is key bytes -> position either way. A commit's key entries
// are sorted and put in key order, appended (MDB_APPEND / MDB_APPENDDUP)
// where they follow everything stored (positions, page numbers). LMDB keeps
// the transactions: readers in other processes read a snapshot beside the
// writer, a crash loses the uncommitted transaction.
#include <lmdb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store.h"

namespace {

// One key entry of a record inserted since the last flush; cursors cannot see it until flush
// stores it.
struct Pending {
  KeyBytes key;
  std::uint32_t position;
};

// Key bytes first, then position: the same order in which LMDB sorts the entries of either layout,
// which flush needs for appending.
bool pending_less(const Pending& a, const Pending& b) {
  int order = compare_keys(a.key, b.key);
  return order != 0 ? order < 0 : a.position < b.position;
}

}  // namespace

// At most one transaction and one cursor are open at a time. A write transaction is opened by the
// first call that needs it and lasts until store_commit or store_close.
struct Store {
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  bool read_only = false, writing = false, plain = false;
  MDB_dbi records, keys[key_count];
  std::vector<Pending> pending[key_count];
  std::string last[key_count];  // greatest key (+ position) stored, to append after
  std::uint32_t next_position = 1;
  std::uint64_t count = 0;
  MDB_cursor* cursor = nullptr;
  int cursor_key = 0;
  // The key value and position of the current record, kept apart from the LMDB cursor so that a
  // walk can go on after a write.
  KeyBytes current_key;
  std::uint32_t current_position = 0;
  bool positioned = false;
  // Writes so far, and their number when the cursor was last placed; if the two differ, store_step
  // seeks anew instead of moving the cursor.
  std::uint64_t writes = 0, cursor_writes = 0;
};

namespace {

// The counters, under position 0 (records start at 1).
const std::uint8_t meta_key[4] = {0, 0, 0, 0};

// A failure ends the process through store_fatal, so callers need no error path, and what was not
// committed is lost.
void check(int result, const char* what) {
  if (result != MDB_SUCCESS) store_fatal(std::string(what) + ": " + mdb_strerror(result));
}

// Points at the caller's bytes without copying them, so they must outlive the LMDB call.
MDB_val value_of(const void* data, std::size_t size) { return MDB_val{size, const_cast<void*>(data)}; }

bool dup_key(const Store& s, int key) { return !s.plain && key != 2; }

// The bytes of a key database entry: with duplicates the key alone (the
// position is the value), else key + position (key 2: the key alone).
std::string stored_key(const Store& s, int key, const KeyBytes& bytes, std::uint32_t position) {
  std::string out(reinterpret_cast<const char*>(bytes.bytes), bytes.length);
  if (!dup_key(s, key) && key != 2) {
    std::uint8_t be[4];
    // Big-endian, so that LMDB's byte comparison orders positions as numbers: 255 is 00 00 00 ff
    // and sorts before 256, 00 00 01 00.
    put_u32be(be, position);
    out.append(reinterpret_cast<const char*>(be), 4);
  }
  return out;
}

// An open transaction is kept whatever its kind: the first caller decides whether it can write.
void begin(Store& s, bool write) {
  if (s.txn != nullptr) return;
  check(mdb_txn_begin(s.env, nullptr, write ? 0 : MDB_RDONLY, &s.txn), "begin");
  s.writing = write;
}

// Ends the transaction, by commit if it is a writing one, and forgets the cursor's place. Pending
// entries are not stored here, so a writer calls flush first.
void end_txn(Store& s) {
  // The cursor goes before its transaction, because a commit frees the cursors of a write
  // transaction.
  if (s.cursor) mdb_cursor_close(s.cursor);
  s.cursor = nullptr;
  s.positioned = false;
  if (s.txn == nullptr) return;
  if (s.writing) {
    // Next position in four bytes, then the count in eight, both big-endian. They are committed
    // together with the records they count, so a snapshot's count agrees with its records.
    std::uint8_t meta[12];
    put_u32be(meta, s.next_position);
    put_u32be(meta + 4, static_cast<std::uint32_t>(s.count >> 32));
    put_u32be(meta + 8, static_cast<std::uint32_t>(s.count));
    MDB_val key = value_of(meta_key, 4), data = value_of(meta, sizeof meta);
    check(mdb_put(s.txn, s.records, &key, &data, 0), "meta");
    check(mdb_txn_commit(s.txn), "commit");
  } else {
    mdb_txn_abort(s.txn);
  }
  s.txn = nullptr;
}

// The batch's key entries, in key order, appended where they follow all.
void flush(Store& s) {
  for (int key = 0; key < key_count; ++key) {
    std::vector<Pending>& entries = s.pending[key];
    std::sort(entries.begin(), entries.end(), pending_less);
    for (const Pending& entry : entries) {
      std::string k = stored_key(s, key, entry.key, entry.position);
      std::uint8_t be[4];
      put_u32be(be, entry.position);
      MDB_val mk = value_of(k.data(), k.size()), md = value_of(be, 4);
      unsigned flags = 0;
      // The entry in the form kept in last: key and position with duplicates, else the stored key
      // itself. Only what sorts after last may be appended, since LMDB refuses an append out of
      // order.
      std::string order = dup_key(s, key) ? k + std::string(reinterpret_cast<char*>(be), 4) : k;
      if (order > s.last[key]) {
        // A new key value takes MDB_APPEND, a further position under the last value MDB_APPENDDUP.
        // If last holds page 5 with position 100, page 5 with 101 begins with the same 4 bytes and
        // last is 4 + 4 long, so it is a duplicate; page 6 is a new key.
        flags = dup_key(s, key) && s.last[key].compare(0, k.size(), k) == 0 && s.last[key].size() == k.size() + 4
                    ? MDB_APPENDDUP
                    : MDB_APPEND;
        s.last[key] = order;
      }
      // Key 2 is unique. A repeated page and word thus shows up when the batch is flushed, not at
      // store_insert.
      if (key == 2) flags |= MDB_NOOVERWRITE;
      int result = mdb_put(s.txn, s.keys[key], &mk, &md, flags);
      if (result == MDB_KEYEXIST) store_fatal("INSERT ERROR 5: duplicate page and word");
      check(result, "put key");
    }
    entries.clear();
  }
}

// The counters as the transaction sees them.
void load_counters(Store& s) {
  // A new file has no counters yet; the starting values, position 1 and count 0, then stay.
  MDB_val key = value_of(meta_key, 4), data;
  if (mdb_get(s.txn, s.records, &key, &data) == MDB_SUCCESS) {
    const std::uint8_t* meta = static_cast<const std::uint8_t*>(data.mv_data);
    s.next_position = get_u32be(meta);
    s.count = static_cast<std::uint64_t>(get_u32be(meta + 4)) << 32 | get_u32be(meta + 8);
  }
}

// Reads the greatest entry of each key database, in the form flush compares with, so that
// appending also works on a reopened file.
void learn_last(Store& s) {
  begin(s, false);
  for (int key = 0; key < key_count; ++key) {
    MDB_cursor* cursor;
    check(mdb_cursor_open(s.txn, s.keys[key], &cursor), "cursor");
    MDB_val k, d;
    if (mdb_cursor_get(cursor, &k, &d, MDB_LAST) == MDB_SUCCESS)
      s.last[key] = std::string(static_cast<char*>(k.mv_data), k.mv_size) +
                    (dup_key(s, key) ? std::string(static_cast<char*>(d.mv_data), d.mv_size) : std::string());
    mdb_cursor_close(cursor);
  }
  load_counters(s);
  end_txn(s);
}

Store* connect(const char* path, bool read_only, const StoreOptions& options, bool create) {
  Store* s = new Store;
  s->read_only = read_only;
  // The layout is taken from the environment and not compared with the file, so a file must be
  // opened with the same setting it was created with.
  s->plain = std::getenv("KS_LMDB_PLAIN") != nullptr;
  check(mdb_env_create(&s->env), "env");
  // The map size is the upper limit of the file, here 64 GiB; LMDB reserves it as address space,
  // not as memory.
  check(mdb_env_set_mapsize(s->env, std::size_t{64} << 30), "mapsize");
  check(mdb_env_set_maxdbs(s->env, 8), "maxdbs");
  // MDB_NOSUBDIR makes path the data file itself, with its lock file beside it under the suffix
  // -lock. Without the sync option a commit does not wait for the disk.
  unsigned flags = MDB_NOSUBDIR | (read_only ? MDB_RDONLY : 0) | (options.sync ? 0 : MDB_NOSYNC);
  check(mdb_env_open(s->env, path, flags, 0644), "open");
  check(mdb_txn_begin(s->env, nullptr, read_only ? MDB_RDONLY : 0, &s->txn), "begin");
  unsigned create_flag = create ? MDB_CREATE : 0;
  check(mdb_dbi_open(s->txn, "records", create_flag, &s->records), "records");
  for (int key = 0; key < key_count; ++key) {
    std::string name = "key" + std::to_string(key);
    unsigned dup = dup_key(*s, key) ? MDB_DUPSORT | MDB_DUPFIXED : 0;
    check(mdb_dbi_open(s->txn, name.c_str(), create_flag | dup, &s->keys[key]), "key");
  }
  // Committed even when read-only: the handles outlive only a committed txn.
  check(mdb_txn_commit(s->txn), "commit");
  s->txn = nullptr;
  learn_last(*s);
  return s;
}

// Copies the entry under the cursor into the current key and position, because LMDB's pointers
// hold only until the next write or the transaction's end. In the plain layout the last 4 bytes of
// the key are the position: a 12-byte key gives 8 key bytes and a position.
bool cursor_entry(Store& s, MDB_val& k, MDB_val& d) {
  s.current_key = KeyBytes{};
  if (dup_key(s, s.cursor_key)) {
    s.current_key.length = static_cast<std::uint8_t>(k.mv_size);
    std::memcpy(s.current_key.bytes, k.mv_data, k.mv_size);
    s.current_position = get_u32be(static_cast<std::uint8_t*>(d.mv_data));
  } else if (s.cursor_key == 2) {
    s.current_key.length = static_cast<std::uint8_t>(k.mv_size);
    std::memcpy(s.current_key.bytes, k.mv_data, k.mv_size);
    s.current_position = get_u32be(static_cast<std::uint8_t*>(d.mv_data));
  } else {
    s.current_key.length = static_cast<std::uint8_t>(k.mv_size - 4);
    std::memcpy(s.current_key.bytes, k.mv_data, k.mv_size - 4);
    s.current_position = get_u32be(static_cast<std::uint8_t*>(k.mv_data) + k.mv_size - 4);
  }
  s.positioned = true;
  s.cursor_writes = s.writes;
  return true;
}

// The first entry at or after (key, position); after: strictly after.
bool seek_entry(Store& s, int key, const KeyBytes& bytes, std::uint32_t position, bool after) {
  // On a writable store even a query opens a write transaction, since the pending entries must be
  // flushed before the cursor can find them.
  begin(s, !s.read_only);
  if (!s.read_only) flush(s);
  if (s.cursor) mdb_cursor_close(s.cursor);
  check(mdb_cursor_open(s.txn, s.keys[key], &s.cursor), "cursor");
  s.cursor_key = key;
  s.positioned = false;
  std::uint32_t from = after ? position + 1 : position;
  // An empty key stands for seek::first; LMDB takes no key of length zero, so the first entry is
  // asked for directly.
  if (bytes.length == 0 && !after) {
    MDB_val mk, md;
    if (mdb_cursor_get(s.cursor, &mk, &md, MDB_FIRST) != MDB_SUCCESS) return false;
    return cursor_entry(s, mk, md);
  }
  if (after && position == 0xffffffff) {
    // Past every position of this key value: the next value.
    std::string k(reinterpret_cast<const char*>(bytes.bytes), bytes.length);
    // A byte ff after the value sorts behind its entries and before the next value: CAT, 0, ff
    // comes after CAT, 0, 00 00 00 07 and before CATS, 0.
    k.push_back('\xff');
    MDB_val mk = value_of(k.data(), k.size()), md;
    if (mdb_cursor_get(s.cursor, &mk, &md, MDB_SET_RANGE) != MDB_SUCCESS) return false;
    return cursor_entry(s, mk, md);
  }
  // When store_step calls, bytes is the store's own current key, which cursor_entry overwrites;
  // from here on the copy in k is used.
  std::string k = stored_key(s, key, bytes, from);
  MDB_val mk = value_of(k.data(), k.size()), md;
  if (dup_key(s, key)) {
    std::uint8_t be[4];
    put_u32be(be, from);
    md = value_of(be, 4);
    if (mdb_cursor_get(s.cursor, &mk, &md, MDB_GET_BOTH_RANGE) == MDB_SUCCESS) return cursor_entry(s, mk, md);
    // Nothing at or after `from` under this value: the next value's first.
    mk = value_of(k.data(), k.size());
    int result = mdb_cursor_get(s.cursor, &mk, &md, MDB_SET_RANGE);
    // The range search lands on the same value if it still has positions, all of them below from.
    // With CAT at 3 and 7 and from 8, it finds CAT at 3, and MDB_NEXT_NODUP moves on to the next
    // word.
    if (result == MDB_SUCCESS && mk.mv_size == k.size() && std::memcmp(mk.mv_data, k.data(), k.size()) == 0)
      result = mdb_cursor_get(s.cursor, &mk, &md, MDB_NEXT_NODUP);
    if (result != MDB_SUCCESS) return false;
    return cursor_entry(s, mk, md);
  }
  // Key 2 entries carry no position in the key, so strictly after means stepping over the entry
  // itself if it is still there.
  if (key == 2 && after) {
    if (mdb_cursor_get(s.cursor, &mk, &md, MDB_SET_RANGE) != MDB_SUCCESS) return false;
    if (mk.mv_size == k.size() && std::memcmp(mk.mv_data, k.data(), k.size()) == 0 &&
        mdb_cursor_get(s.cursor, &mk, &md, MDB_NEXT) != MDB_SUCCESS)
      return false;
    return cursor_entry(s, mk, md);
  }
  if (mdb_cursor_get(s.cursor, &mk, &md, MDB_SET_RANGE) != MDB_SUCCESS) return false;
  return cursor_entry(s, mk, md);
}

}  // namespace

Store* store_create(const char* path, const StoreOptions& options) {
  // Old data must go first, or the new records would join those of the earlier file.
  std::remove(path);
  std::remove((std::string(path) + "-lock").c_str());
  return connect(path, false, options, true);
}

Store* store_open(const char* path, bool read_only, const StoreOptions& options) {
  return connect(path, read_only, options, false);
}

// Commits what is still open on a writable store, so records inserted after the last store_commit
// are kept.
void store_close(Store* store) {
  if (!store->read_only) {
    begin(*store, true);
    flush(*store);
  }
  end_txn(*store);
  mdb_env_close(store->env);
  delete store;
}

void store_begin_read(Store* store) {
  begin(*store, false);
  // Another process may have committed since the last snapshot, so the counters are read again.
  load_counters(*store);
}
void store_end_read(Store* store) { end_txn(*store); }

void store_insert(Store* store, const Record& record) {
  Store& s = *store;
  begin(s, true);
  std::uint8_t be[4];
  put_u32be(be, s.next_position);
  MDB_val k = value_of(be, 4), d = value_of(record.data(), record.size());
  // Positions only grow and are not given back by store_delete, so the new one follows all stored
  // ones and can be appended.
  check(mdb_put(s.txn, s.records, &k, &d, MDB_APPEND), "put record");
  for (int key = 0; key < key_count; ++key)
    s.pending[key].push_back(Pending{key_of_record(key, record.data()), s.next_position});
  // The new record becomes the current one under the key last queried, and a following store_step
  // goes on from its place in that key's order.
  s.current_key = key_of_record(s.cursor_key, record.data());
  s.current_position = s.next_position++;
  s.positioned = true;
  ++s.count;
  ++s.writes;
}

void store_commit(Store* store) {
  // Inserts and deletes open a write transaction, so without one there is nothing to commit. After
  // a commit the current place is gone and store_step returns false until the next query.
  if (store->txn == nullptr || !store->writing) return;
  flush(*store);
  end_txn(*store);
}

bool store_query(Store* store, int key, const std::uint8_t* value, seek how) {
  Store& s = *store;
  KeyBytes target;
  if (how == seek::equal || how == seek::greater) target = key_of_value(key, value);
  if (how == seek::last) store_fatal("last: not in this prototype");
  // Records start at position 1, so 0 lies before the first entry of the value, while the greatest
  // position with after set skips the whole value.
  bool found = seek_entry(s, key, target, how == seek::greater ? 0xffffffff : 0, how == seek::greater);
  // The seek stops at the next greater entry when the value is missing: asking for CAT may land on
  // CATS, which is told apart here. That entry is then the current one, so callers must look at
  // the result before using it.
  return found && (how != seek::equal || s.current_key == target);
}

// Moves to the next entry in key order, which may belong to another key value; a caller walking
// equal keys has to compare and stop by itself.
bool store_step(Store* store) {
  Store& s = *store;
  if (!s.positioned) return false;
  if (s.cursor_writes != s.writes || s.cursor == nullptr)
    return seek_entry(s, s.cursor_key, s.current_key, s.current_position, true);
  MDB_val k, d;
  if (mdb_cursor_get(s.cursor, &k, &d, MDB_NEXT) != MDB_SUCCESS) return s.positioned = false;
  return cursor_entry(s, k, d);
}

std::uint32_t store_position(Store* store) { return store->current_position; }

bool store_read(Store* store, std::uint32_t position, Record& record) {
  Store& s = *store;
  begin(s, !s.read_only);
  std::uint8_t be[4];
  put_u32be(be, position);
  MDB_val k = value_of(be, 4), d;
  if (mdb_get(s.txn, s.records, &k, &d) != MDB_SUCCESS) return false;
  std::memcpy(record.data(), d.mv_data, record.size());
  return true;
}

void store_delete(Store* store) {
  Store& s = *store;
  begin(s, true);
  // The record's own key entries may still be pending; they must be stored before they can be
  // deleted below.
  flush(s);
  Record record;
  if (!store_read(store, s.current_position, record)) store_fatal("DELETE ERROR 8: no current record");
  std::uint8_t be[4];
  put_u32be(be, s.current_position);
  MDB_val k = value_of(be, 4);
  check(mdb_del(s.txn, s.records, &k, nullptr), "delete record");
  for (int key = 0; key < key_count; ++key) {
    std::string stored = stored_key(s, key, key_of_record(key, record.data()), s.current_position);
    MDB_val mk = value_of(stored.data(), stored.size()), md = value_of(be, 4);
    // With duplicates the position must be given too, as a null value would delete all positions
    // under the key. The greatest key in last is left as it is: still no stored entry exceeds it,
    // so appending stays in order.
    check(mdb_del(s.txn, s.keys[key], &mk, dup_key(s, key) ? &md : nullptr), "delete key");
  }
  --s.count;
  // The current key and position stay, so store_step seeks the entry after the deleted one.
  ++s.writes;
}

std::uint64_t store_count(Store* store) { return store->count; }
