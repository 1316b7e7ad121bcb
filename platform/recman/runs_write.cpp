// Writing the runs (runs_store.h): the writer's batch, the runs a commit
// writes from it, and the merges of full levels.
#include <sqlite3.h>

#include <algorithm>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/runs_store.h"
#include "platform/recman/status.h"

namespace {

// A block row fits one cell of the file's page (page_size in schema.cpp),
// so that reading it takes no overflow pages.
inline constexpr std::size_t block_target = 3800;
// Runs of one level merged into one of the next.
inline constexpr std::size_t merge_fanout = 8;

void bind_bytes(sqlite3_stmt* statement, int at, const std::string& bytes) {
  sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void put_block(keyed_file& file, const run_info& run, entry_block_writer& writer) {
  sqlite3_stmt* put = file.runs.block_put.get();
  const std::string first = writer.first();
  const std::string data = writer.finish();
  sqlite3_bind_int(put, 1, run.key);
  sqlite3_bind_int64(put, 2, run.id);
  bind_bytes(put, 3, first);
  bind_bytes(put, 4, data);
  run_simple(file, put, "COMMIT");
}

void list_run(keyed_file& file, const run_info& run) {
  sqlite3_stmt* put = file.runs.run_put.get();
  sqlite3_bind_int(put, 1, run.key);
  sqlite3_bind_int64(put, 2, run.id);
  sqlite3_bind_int(put, 3, run.level);
  bind_bytes(put, 4, run.lo);
  bind_bytes(put, 5, run.hi);
  run_simple(file, put, "COMMIT");
  file.runs.runs.push_back(run);
}

// Writes the entries next() gives as a new run of key at level.
template <typename Next>
void write_run(keyed_file& file, int key, int level, Next next) {
  run_info run{file.runs.next_run, key, level, {}, {}};
  entry_block_writer writer;
  key_entry entry;
  std::string last;
  while (next(entry)) {
    if (last.empty()) run.lo = entry_key(entry.bytes);
    last = entry.bytes;
    writer.add(entry);
    if (writer.size() >= block_target) put_block(file, run, writer);
  }
  if (last.empty()) return;
  if (!writer.empty()) put_block(file, run, writer);
  run.hi = entry_key(last);
  ++file.runs.next_run;
  list_run(file, run);
}

void drop_run(keyed_file& file, const run_info& run) {
  sqlite3_stmt* drop_blocks = file.runs.blocks_drop.get();
  sqlite3_bind_int(drop_blocks, 1, run.key);
  sqlite3_bind_int64(drop_blocks, 2, run.id);
  run_simple(file, drop_blocks, "COMMIT");
  sqlite3_stmt* drop = file.runs.run_drop.get();
  sqlite3_bind_int(drop, 1, run.key);
  sqlite3_bind_int64(drop, 2, run.id);
  run_simple(file, drop, "COMMIT");
}

// Reads one input run of a merge from its start.
struct merge_input {
  run_info run;
  entry_block_reader block;
  std::string block_first;
  bool done = false;
};

bool load_next_block(keyed_file& file, merge_input& input) {
  sqlite3_stmt* after = file.runs.block_after.get();
  sqlite3_bind_int(after, 1, input.run.key);
  sqlite3_bind_int64(after, 2, input.run.id);
  bind_bytes(after, 3, input.block_first);
  int result = sqlite3_step(after);
  bool found = result == SQLITE_ROW;
  if (found) {
    const char* first = static_cast<const char*>(sqlite3_column_blob(after, 0));
    input.block_first.assign(first, static_cast<std::size_t>(sqlite3_column_bytes(after, 0)));
    const char* data = static_cast<const char*>(sqlite3_column_blob(after, 1));
    found = input.block.reset(std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(after, 1))));
    if (!found) result = SQLITE_CORRUPT;
  }
  sqlite3_reset(after);
  sqlite3_clear_bindings(after);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal("COMMIT", result, file.db.get(), file.path);
  input.done = !found;
  return found;
}

void advance_input(keyed_file& file, merge_input& input) {
  input.block.next();
  while (!input.block.valid() && !input.done) load_next_block(file, input);
}

// Merges inputs, all runs of key, into one run at level. Tombstones go once
// no older run of the key is left for them to cancel.
void merge_runs(keyed_file& file, int key, std::vector<run_info> inputs, int level) {
  runs_state& runs = file.runs;
  auto is_input = [&inputs](const run_info& run) {
    return std::any_of(inputs.begin(), inputs.end(),
                       [&run](const run_info& input) { return input.id == run.id && input.key == run.key; });
  };
  bool older_left = std::any_of(runs.runs.begin(), runs.runs.end(),
                                [&](const run_info& run) { return run.key == key && !is_input(run); });
  std::sort(inputs.begin(), inputs.end(), [](const run_info& a, const run_info& b) { return a.lo < b.lo; });
  bool disjoint = true;
  for (std::size_t i = 1; i < inputs.size(); ++i) disjoint = disjoint && inputs[i - 1].hi < inputs[i].lo;
  if (disjoint) {
    // Side by side in key order already (the page keys, whose numbers only
    // grow): the blocks are copied, not decoded.
    run_info run{runs.next_run++, key, level, inputs.front().lo, inputs.back().hi};
    for (const run_info& input : inputs) {
      sqlite3_stmt* copy = runs.blocks_copy.get();
      sqlite3_bind_int64(copy, 1, run.id);
      sqlite3_bind_int(copy, 2, key);
      sqlite3_bind_int64(copy, 3, input.id);
      run_simple(file, copy, "COMMIT");
    }
    list_run(file, run);
  } else {
    std::vector<merge_input> sources(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      sources[i].run = inputs[i];
      load_next_block(file, sources[i]);
    }
    write_run(file, key, level, [&](key_entry& out) {
      for (;;) {
        merge_input* least = nullptr;
        for (merge_input& source : sources)
          if (!source.done && (!least || source.block.entry().bytes < least->block.entry().bytes)) least = &source;
        if (least == nullptr) return false;
        const std::string bytes = least->block.entry().bytes;
        std::int64_t youngest = -1;
        for (merge_input& source : sources) {
          if (source.done || source.block.entry().bytes != bytes) continue;
          if (source.run.id > youngest) {
            youngest = source.run.id;
            out = source.block.entry();
          }
          advance_input(file, source);
        }
        if (!out.tombstone || older_left) return true;
      }
    });
  }
  for (const run_info& input : inputs) drop_run(file, input);
  std::erase_if(runs.runs, is_input);
}

// Once merge_fanout runs of a key share a level, they become one run of the
// next; that run may fill its level in turn.
void merge_full_levels(keyed_file& file, int key) {
  for (int level = 0;; ++level) {
    std::vector<run_info> tier;
    bool higher = false;
    for (const run_info& run : file.runs.runs) {
      if (run.key != key) continue;
      if (run.level == level) tier.push_back(run);
      higher = higher || run.level > level;
    }
    if (tier.size() >= merge_fanout)
      merge_runs(file, key, std::move(tier), level + 1);
    else if (!higher)
      return;
  }
}

// The batch's entries in order: fresh entries and changes; a change counts
// over a fresh entry of the same bytes, and a tombstone of a fresh entry
// cancels it (the entry never reached a run).
void write_batch_run(keyed_file& file, int key, run_batch& batch) {
  std::sort(batch.fresh_tail.begin(), batch.fresh_tail.end());
  std::vector<std::string> fresh;
  fresh.reserve(batch.fresh.size() + batch.fresh_tail.size());
  std::merge(batch.fresh.begin(), batch.fresh.end(), batch.fresh_tail.begin(), batch.fresh_tail.end(),
             std::back_inserter(fresh));
  auto next_fresh = fresh.begin();
  auto next_change = batch.changes.begin();
  write_run(file, key, 0, [&](key_entry& out) {
    for (;;) {
      bool have_fresh = next_fresh != fresh.end(), have_change = next_change != batch.changes.end();
      if (!have_fresh && !have_change) return false;
      if (have_fresh && (!have_change || *next_fresh < next_change->first)) {
        out = {*next_fresh++, false};
        return true;
      }
      bool over_fresh = have_fresh && *next_fresh == next_change->first;
      if (over_fresh) ++next_fresh;
      out = {next_change->first, !next_change->second};
      ++next_change;
      if (!(over_fresh && out.tombstone)) return true;
    }
  });
  batch = run_batch{};
}

}  // namespace

const char* runs_schema_sql() {
  return "CREATE TABLE runs(key INTEGER NOT NULL, run INTEGER NOT NULL, level INTEGER NOT NULL, lo BLOB NOT NULL, "
         "hi BLOB NOT NULL, PRIMARY KEY(key, run)) WITHOUT ROWID;"
         "CREATE TABLE blocks(key INTEGER NOT NULL, run INTEGER NOT NULL, first BLOB NOT NULL, data BLOB NOT NULL, "
         "PRIMARY KEY(key, run, first)) WITHOUT ROWID;";
}

void prepare_runs(keyed_file& file) {
  runs_state& runs = file.runs;
  runs.batches.assign(file.spec.keys.size(), run_batch{});
  const std::string block = "SELECT first, data FROM blocks WHERE key = ?1 AND run = ?2";
  runs.block_at = prepare(file, block + " AND first <= ?3 ORDER BY first DESC LIMIT 1");
  runs.block_after = prepare(file, block + " AND first > ?3 ORDER BY first LIMIT 1");
  runs.block_before = prepare(file, block + " AND first < ?3 ORDER BY first DESC LIMIT 1");
  runs.block_last = prepare(file, block + " ORDER BY first DESC LIMIT 1");
  runs.block_put = prepare(file, "INSERT INTO blocks(key, run, first, data) VALUES(?1, ?2, ?3, ?4)");
  runs.blocks_copy = prepare(file,
                             "INSERT INTO blocks(key, run, first, data) SELECT key, ?1, first, data FROM blocks "
                             "WHERE key = ?2 AND run = ?3 ORDER BY first");
  runs.blocks_drop = prepare(file, "DELETE FROM blocks WHERE key = ?1 AND run = ?2");
  runs.run_put = prepare(file, "INSERT INTO runs(key, run, level, lo, hi) VALUES(?1, ?2, ?3, ?4, ?5)");
  runs.run_drop = prepare(file, "DELETE FROM runs WHERE key = ?1 AND run = ?2");
  runs.runs_load = prepare(file, "SELECT key, run, level, lo, hi FROM runs ORDER BY key, run");
  runs.state_load = prepare(file, "SELECT next_run, generation FROM keyed_file");
}

void runs_add_fresh(keyed_file& file, int key, std::string entry) {
  file.runs.batches[static_cast<std::size_t>(key)].fresh_tail.push_back(std::move(entry));
  ++file.runs.writes;
}

void runs_add(keyed_file& file, int key, const std::string& entry) {
  auto& changes = file.runs.batches[static_cast<std::size_t>(key)].changes;
  auto found = changes.find(entry);
  if (found != changes.end() && !found->second)
    changes.erase(found);  // its entry in a run counts again
  else
    changes[entry] = true;
  ++file.runs.writes;
}

void runs_remove(keyed_file& file, int key, const std::string& entry) {
  auto& changes = file.runs.batches[static_cast<std::size_t>(key)].changes;
  auto found = changes.find(entry);
  if (found != changes.end() && found->second)
    changes.erase(found);  // added in this batch: no run holds it
  else
    changes[entry] = false;
  ++file.runs.writes;
}

void runs_write_batch(keyed_file& file) {
  check_runs(file);
  runs_state& runs = file.runs;
  bool changed = false;
  for (std::size_t key = 0; key < runs.batches.size(); ++key) {
    if (runs.batches[key].empty()) continue;
    write_batch_run(file, static_cast<int>(key), runs.batches[key]);
    merge_full_levels(file, static_cast<int>(key));
    changed = true;
  }
  if (changed) {
    ++runs.writes;
    ++runs.generation;
  }
}
