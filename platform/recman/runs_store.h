// The keys of a keyed file, kept as sorted runs.
//
// Each commit writes the entries its batch added to a key as one sorted run
// (entry_block.h), its blocks rows of the blocks table keyed by (run, first
// entry); the runs table lists them. Once eight runs of a key share a
// level they are merged into one run of the next level, so a key has a few
// runs of growing size and a record costs a few bytes per key instead of a
// row in a B-tree that every insert descends. A delete or a changed key
// writes a tombstone, which cancels its entry when a merge meets both.
//
// Of entries with equal bytes, the one in the youngest source counts. A
// merge goes on over several commits, a bounded share of its inputs at each,
// writing its run's blocks unlisted; the commit that lists the run drops the
// inputs, so readers see the inputs or the run, never both.
// A writer's batch is the youngest source of all: the entries of new records
// (fresh, unsorted until read) and the changes of deletes and updates. A
// commit (runs, merges, records, counters) is one transaction of the
// database, so a reader in another program sees whole commits and a crash
// loses only the uncommitted batch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/recman/engine_owners.h"
#include "platform/recman/entry_block.h"
#include "platform/recman/fresh_values.h"

struct keyed_file;

struct run_info {
  std::int64_t id;
  int key;
  int level;
  std::string lo, hi;  // the least and greatest key value in it
  // Greater: younger. A batch's run takes its id; a merged run the age of
  // its youngest input, which lies between the runs older and younger.
  std::int64_t age;
  std::int64_t entries;  // tombstones included
  // Its greatest entry, once a search for the last read it (a listed run
  // never changes); empty until then.
  mutable std::string last_entry = {};
};

// A merge under way (runs_write.cpp); it goes on at each commit.
struct merge_job;
struct merge_job_release {
  void operator()(merge_job* job) const;
};

// A writer's uncommitted entries of one key.
struct run_batch {
  std::vector<std::string> fresh;       // sorted
  entry_list fresh_tail;                // not yet sorted in
  std::map<std::string, bool> changes;  // true: an entry, false: a tombstone
  // A unique key's fresh entries by value, so that an insert's check for a
  // duplicate needs no sort of the batch.
  fresh_values unique_fresh;
  bool empty() const { return fresh.empty() && fresh_tail.empty() && changes.empty(); }
};

// One ordered stream of entries under a cursor: a run read block by block,
// or part of the batch.
struct run_source {
  const run_info* run = nullptr;
  const std::vector<std::string>* fresh = nullptr;
  const std::map<std::string, bool>* changes = nullptr;
  std::int64_t age = 0;  // greater: younger
  std::size_t at = 0;
  std::map<std::string, bool>::const_iterator change;
  entry_block_reader block;
  std::string block_first;
  bool loaded = false;  // a run not sought yet starts no lower than its lo
  bool done = false;
};

struct run_cursor {
  int key = -1;
  std::vector<run_source> sources;
  std::string current;  // the entry the cursor stands on
  bool positioned = false;
  std::uint64_t writes = 0;   // runs_state::writes when the cursor was made
  std::size_t cancelled = 0;  // entries the last seek passed as cancelled
  bool sources_open = true;   // false: a kept seek placed it; its next step seeks
};

struct runs_state {
  std::vector<run_info> runs;
  std::int64_t next_run = 1;
  std::int64_t generation = -1;    // of the runs listed
  bool checked = false;            // listed as the current snapshot has them
  std::vector<run_batch> batches;  // per key
  // Per key: no listed run holds a value above it (it may stay above them
  // all once runs are dropped); none: no run was listed.
  std::vector<std::optional<std::string>> highest;
  std::vector<std::unique_ptr<merge_job, merge_job_release>> merges;
  bool closing = false;  // the close's commit finishes every merge, those it starts too
  bool swept = false;    // blocks of merges a stopped writer left were removed
  // Every change of the batch or the runs listed makes cursors seek afresh.
  std::uint64_t writes = 0;
  run_cursor cursor;
  // Each listed run's block read last, by run: a walk in key order (a search's
  // page lookups, the change test) mostly stays in the same few blocks. Kept
  // while the list of runs stands.
  struct last_block {
    std::string first;
    entry_block_reader reader;  // its bytes checked once
    // The run's last seek (sought is its target) and the entry it found, in
    // the block starting at found_first (none: found_end): a later target
    // up to that entry finds it again, as the run never changes.
    bool sought_any = false, sought_past = false, found_end = false;
    std::string sought, found_first;
    entry_block_reader found;
  };
  std::map<std::int64_t, last_block> last_blocks;
  // A read-only file's seeks (key, past, target) and the entry each found
  // (empty: none), while the list of runs stands: a search asks for the
  // same pages' keys again and again.
  std::unordered_map<std::string, std::string> kept_seeks;
  // No live entry of key lies in [from, to) (to empty: none from on), as a
  // writer's last seeks found: a loop that deletes what its query finds
  // (the indexer's delete loops, the oldest stored search) seeks past what
  // it deleted instead of walking the entries it cancelled. An entry added
  // inside the range, or another program's commit, clears it.
  struct {
    int key = -1;
    std::string from, to;
  } hint;
  owned_statement block_at, block_after, block_before, block_last, block_put, blocks_copy, blocks_drop, run_put,
      run_drop, runs_load, state_load, unlisted_drop;
};

// Whether the hint says of entry that no live entry of key stands there.
inline bool hint_covers(const runs_state& runs, int key, std::string_view entry) {
  return runs.hint.key == key && runs.hint.from <= entry && (runs.hint.to.empty() || entry < runs.hint.to);
}

// Entries in the writer's batch, of every key.
inline std::size_t runs_batch_entries(const runs_state& runs) {
  std::size_t entries = 0;
  for (const run_batch& batch : runs.batches)
    entries += batch.fresh.size() + batch.fresh_tail.size() + batch.changes.size();
  return entries;
}

// A run joins the list: its range counts in runs_state::highest.
inline void note_listed_run(runs_state& runs, const run_info& run) {
  std::optional<std::string>& highest = runs.highest[static_cast<std::size_t>(run.key)];
  if (!highest || *highest < run.hi) highest = run.hi;
}

// The schema of the runs, for a new file.
const char* runs_schema_sql();
void prepare_runs(keyed_file& file);
// After a snapshot or write transaction begins: the list is checked again
// at its next use.
inline void recheck_runs(runs_state& runs) { runs.checked = false; }
// The list of runs as the current snapshot has it, read again only when a
// commit changed it.
void check_runs(keyed_file& file);
// The block of run that statement (bound here: key, run, bytes) finds: its
// first entry and a reader on it. False when there is none; fatal for an
// engine failure or bytes that are not a block.
bool read_run_block(keyed_file& file, sqlite3_stmt* statement, const run_info& run, const std::string& bytes,
                    std::string& first, entry_block_reader& block, const char* operation);

// Puts the cursor on the first live entry of key at or past target (past:
// above it); target empty: the key's first entry. False when none.
bool runs_seek(keyed_file& file, int key, const std::string& target, bool past);
// The next live entry after the cursor's.
bool runs_next(keyed_file& file);
// The cursor on the key's last live entry.
bool runs_last(keyed_file& file, int key);

// Whether a live entry of key holds value: a unique key's check before a
// write.
bool runs_value_taken(keyed_file& file, int key, const std::string& value, const char* operation);

// The batch: the entry of a new record, an entry a change adds, one it
// removes.
void runs_add_fresh(keyed_file& file, int key, const std::string& value, std::uint32_t position);
void runs_add(keyed_file& file, int key, const std::string& entry);
void runs_remove(keyed_file& file, int key, const std::string& entry);
// Inside the commit's transaction: writes the batch as runs, starts merges
// of full levels and takes each merge a share further; a change of the runs
// counts one generation more, for the commit to store.
void runs_write_batch(keyed_file& file);
// At a writer's close: the merges under way and those its last runs start
// are finished by the close's commit, so that the file is left with as few
// runs as its levels allow.
void runs_finish_merges(keyed_file& file);
