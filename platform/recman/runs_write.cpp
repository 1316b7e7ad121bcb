// Writing the runs (runs_store.h): the writer's batch, the runs a commit
// writes from it, and the merges of full levels.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/runs_store.h"
#include "platform/recman/status.h"

namespace {

// A block row fits one cell of the file's page (page_size in schema.cpp),
// so that reading it takes no overflow pages.
inline constexpr std::size_t block_target = 3800;
// Runs of one level merged into one of the next.
inline constexpr std::size_t merge_fanout = 8;
// A merge's share that finishes it.
inline constexpr std::int64_t whole_merge = std::numeric_limits<std::int64_t>::max();

void bind_bytes(sqlite3_stmt* statement, int at, const std::string& bytes) {
  sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void put_block(keyed_file& file, const run_info& run, const std::string& first, const std::string& data) {
  sqlite3_stmt* put = file.runs.block_put.get();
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
  sqlite3_bind_int64(put, 6, run.age);
  sqlite3_bind_int64(put, 7, run.entries);
  run_simple(file, put, "COMMIT");
  file.runs.runs.push_back(run);
  note_listed_run(file.runs, run);
}

// Entries written one after the other as a run, block by block. Adding
// touches no file, so a batch's run is built off the writer's thread; the
// blocks closed wait until put.
struct run_output {
  run_info run;
  entry_block_writer writer;
  std::vector<std::pair<std::string, std::string>> closed;  // first entry, bytes
  std::size_t put = 0;                                      // of closed, put already
  void add(std::string_view bytes, bool tombstone) {
    if (run.entries == 0) run.lo = entry_key(bytes);
    writer.add(bytes, tombstone);
    ++run.entries;
    if (writer.size() >= block_target) close_block();
  }
  void close_block() {
    if (writer.empty()) return;
    closed.emplace_back(writer.first(), writer.finish());
  }
  // At most count of the closed blocks not put yet.
  void put_closed(keyed_file& file, std::size_t count = SIZE_MAX) {
    for (; put < closed.size() && count > 0; ++put, --count) {
      put_block(file, run, closed[put].first, closed[put].second);
      closed[put] = {};
    }
    if (put == closed.size()) {
      closed.clear();
      put = 0;
    }
  }
  // Puts the rest and lists the run, unless no entry came.
  void finish(keyed_file& file) {
    close_block();
    put_closed(file);
    if (run.entries == 0) return;
    run.hi = entry_key(writer.last());
    list_run(file, run);
  }
};

run_output new_output(keyed_file& file, int key, int level, std::int64_t age) {
  std::int64_t id = file.runs.next_run++;
  return {{id, key, level, {}, {}, age < 0 ? id : age, 0}, {}, {}, 0};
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
  // The run's blocks after block, for a merge on a thread of its own, which
  // may not touch the file: read at the merge's start.
  std::vector<entry_block_reader> ahead;
  std::size_t next_ahead = 0;
};

void load_next_block(keyed_file& file, merge_input& input) {
  const std::string after = input.block_first;
  input.done =
      !read_run_block(file, file.runs.block_after.get(), input.run, after, input.block_first, input.block, "COMMIT");
}

void take_block_ahead(merge_input& input) {
  input.done = input.next_ahead == input.ahead.size();
  if (!input.done) input.block = std::move(input.ahead[input.next_ahead++]);
}

// The whole run: its first block in input.block, the others ahead.
void read_whole_run(keyed_file& file, merge_input& input) {
  load_next_block(file, input);
  std::string after = input.block_first, first;
  entry_block_reader block;
  while (read_run_block(file, file.runs.block_after.get(), input.run, after, first, block, "COMMIT")) {
    input.ahead.push_back(std::move(block));
    after = first;
  }
}

bool same_run(const run_info& a, const run_info& b) { return a.id == b.id && a.key == b.key; }

}  // namespace

// Merges a full level of one key into one run of the next level, over as
// many commits as it takes. A merge on a thread of its own puts at each
// commit, once the thread is done, the run's blocks in proportion to the
// shares of the commits so far.
struct merge_job {
  int key = -1;
  std::vector<merge_input> inputs;
  bool older_left = false;  // runs older than the inputs, for tombstones to cancel
  run_output output;
  std::int64_t entries = 0;  // of the inputs
  std::int64_t share = 0;    // input entries read at each commit
  bool on_thread = false;
  std::int64_t paced = 0;            // on a thread: the shares of the commits so far
  std::atomic<bool> merged = false;  // its run's blocks are all closed
  std::jthread thread;               // last: joined before the rest goes
};

void merge_job_release::operator()(merge_job* job) const { delete job; }

namespace {

void drop_inputs(keyed_file& file, const merge_job& job) {
  for (const merge_input& input : job.inputs) drop_run(file, input.run);
  std::erase_if(file.runs.runs, [&job](const run_info& run) {
    return std::any_of(job.inputs.begin(), job.inputs.end(),
                       [&run](const merge_input& input) { return same_run(input.run, run); });
  });
}

// Merges until limit input entries are read: of entries with equal bytes
// the youngest input's counts; a tombstone goes once no older run is left
// for it. True when the inputs are used up. With file, the inputs' blocks
// are read from it and the run's put as each closes; without (on a thread of
// its own), the inputs were read ahead and the run's blocks are kept.
bool merge_entries(keyed_file* file, merge_job& job, std::int64_t limit) {
  std::int64_t read = 0;
  auto advance = [&](merge_input& input) {
    ++read;
    input.block.next();
    while (!input.block.valid() && !input.done) {
      if (file != nullptr)
        load_next_block(*file, input);
      else
        take_block_ahead(input);
    }
  };
  std::vector<merge_input*> standing;  // the inputs on the least entry
  while (read < limit) {
    // One comparison per input: the least entry, the youngest input on it.
    merge_input* youngest = nullptr;
    standing.clear();
    for (merge_input& input : job.inputs) {
      if (input.done) continue;
      const int order = youngest ? input.block.entry().bytes.compare(youngest->block.entry().bytes) : -1;
      if (order < 0) standing.clear();
      if (order < 0 || (order == 0 && input.run.age > youngest->run.age)) youngest = &input;
      if (order <= 0) standing.push_back(&input);
    }
    if (youngest == nullptr) return true;
    const key_entry& out = youngest->block.entry();
    if (!out.tombstone || job.older_left) {
      job.output.add(out.bytes, out.tombstone);
      if (file != nullptr) job.output.put_closed(*file);
    }
    for (merge_input* input : standing) advance(*input);
  }
  return false;
}

void merge_read_ahead(merge_job& job) {
  merge_entries(nullptr, job, whole_merge);
  job.output.close_block();
  job.merged.store(true, std::memory_order_release);
}

// A commit's share of a merge. True when the merge is complete, its run
// listed and its inputs dropped.
bool advance_merge(keyed_file& file, merge_job& job) {
  if (!job.on_thread) {
    if (!merge_entries(&file, job, job.share)) return false;
  } else {
    job.paced += std::min(job.share, job.entries - job.paced);
    if (job.paced == job.entries && job.thread.joinable()) job.thread.join();
    if (!job.merged.load(std::memory_order_acquire)) return false;
    const auto blocks = static_cast<std::int64_t>(job.output.closed.size());
    const auto due = static_cast<std::size_t>(job.paced == job.entries ? blocks : blocks * job.paced / job.entries);
    job.output.put_closed(file, due - job.output.put);
    if (!job.output.closed.empty()) return false;
  }
  job.output.finish(file);
  drop_inputs(file, job);
  return true;
}

// Inputs whose key ranges do not overlap (the page keys, whose numbers only
// grow) lie side by side in key order already: their blocks are copied, not
// decoded, at once.
bool copy_disjoint(keyed_file& file, int key, std::vector<run_info>& inputs, int level) {
  std::sort(inputs.begin(), inputs.end(), [](const run_info& a, const run_info& b) { return a.lo < b.lo; });
  for (std::size_t i = 1; i < inputs.size(); ++i)
    if (!(inputs[i - 1].hi < inputs[i].lo)) return false;
  std::int64_t age = 0;
  for (const run_info& input : inputs) age = std::max(age, input.age);
  run_output output = new_output(file, key, level, age);
  output.run.lo = inputs.front().lo;
  output.run.hi = inputs.back().hi;
  for (const run_info& input : inputs) {
    sqlite3_stmt* copy = file.runs.blocks_copy.get();
    sqlite3_bind_int64(copy, 1, output.run.id);
    sqlite3_bind_int(copy, 2, key);
    sqlite3_bind_int64(copy, 3, input.id);
    run_simple(file, copy, "COMMIT");
    output.run.entries += input.entries;
    drop_run(file, input);
  }
  std::erase_if(file.runs.runs, [&inputs](const run_info& run) {
    return std::any_of(inputs.begin(), inputs.end(), [&run](const run_info& input) { return same_run(input, run); });
  });
  list_run(file, output.run);
  return true;
}

// Starts work on a thread of its own; false when the system has none to
// give (the caller then does the work itself).
template <typename Work>
bool start_thread(std::jthread& thread, Work work) {
  try {
    thread = std::jthread(std::move(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool in_merge(const runs_state& runs, const run_info& run) {
  for (const auto& job : runs.merges)
    for (const merge_input& input : job->inputs)
      if (same_run(input.run, run)) return true;
  return false;
}

// Starts a merge of each level of key that holds merge_fanout runs no merge
// takes already.
void start_merges(keyed_file& file, int key) {
  runs_state& runs = file.runs;
  for (int level = 0;; ++level) {
    std::vector<run_info> tier;
    bool higher = false;
    for (const run_info& run : runs.runs) {
      if (run.key != key) continue;
      if (run.level == level && !in_merge(runs, run)) tier.push_back(run);
      higher = higher || run.level > level;
    }
    if (tier.size() >= merge_fanout && !copy_disjoint(file, key, tier, level + 1)) {
      auto job = std::unique_ptr<merge_job, merge_job_release>(new merge_job);
      job->key = key;
      job->older_left = higher;
      std::int64_t age = 0;
      for (const run_info& run : tier) {
        job->entries += run.entries;
        age = std::max(age, run.age);
      }
      // The batches' runs, each at most a full batch, are read whole and
      // merged on a thread of their own: they are most of a large build's
      // merging. A merge of larger runs reads its inputs block by block on
      // the writer's thread, so that memory stays bounded.
      job->on_thread = level == 0;
      for (const run_info& run : tier) {
        merge_input& input = job->inputs.emplace_back();
        input.run = run;
        if (job->on_thread)
          read_whole_run(file, input);
        else
          load_next_block(file, input);
      }
      job->output = new_output(file, key, level + 1, age);
      // A level fills in merge_fanout commits of the level below: the merge
      // is done by then.
      job->share =
          runs.closing ? whole_merge : std::max<std::int64_t>(1, (job->entries + merge_fanout - 1) / merge_fanout);
      merge_job& merging = *job;
      if (job->on_thread && !start_thread(job->thread, [&merging] { merge_read_ahead(merging); }))
        merge_read_ahead(merging);
      runs.merges.push_back(std::move(job));
    }
    if (!higher) return;
  }
}

// How many entries ahead of its writing a sorted entry's bytes are fetched.
inline constexpr std::ptrdiff_t prefetch_distance = 16;
// A batch's fresh entries worth a thread of their own to build their run.
inline constexpr std::size_t parallel_build_entries = 4096;

// The batch's entries in order into output, then the batch emptied: fresh
// entries (the tail sorted here) and changes; a change counts over a fresh
// entry of the same bytes, and a tombstone of a fresh entry cancels it (the
// entry never reached a run). Touches no file.
void build_batch_run(run_output& output, run_batch& batch) {
  const std::vector<std::size_t> tail_order = batch.fresh_tail.sorted_order();
  // The tail merged with the entries a cursor sorted in before.
  std::vector<std::string_view> fresh;
  fresh.reserve(batch.fresh.size() + tail_order.size());
  for (std::size_t sorted = 0, tail = 0; sorted < batch.fresh.size() || tail < tail_order.size();) {
    if (tail == tail_order.size() ||
        (sorted < batch.fresh.size() && batch.fresh[sorted] < batch.fresh_tail[tail_order[tail]]))
      fresh.push_back(batch.fresh[sorted++]);
    else
      fresh.push_back(batch.fresh_tail[tail_order[tail++]]);
  }
  auto next_fresh = fresh.begin();
  auto next_change = batch.changes.begin();
  for (;;) {
    bool have_fresh = next_fresh != fresh.end(), have_change = next_change != batch.changes.end();
    if (!have_fresh && !have_change) break;
    if (have_fresh && (!have_change || *next_fresh < next_change->first)) {
      // Sorted, the entries are read from all over the tail's buffer: fetched ahead.
      if (fresh.end() - next_fresh > prefetch_distance) __builtin_prefetch(next_fresh[prefetch_distance].data());
      output.add(*next_fresh++, false);
      continue;
    }
    bool over_fresh = have_fresh && *next_fresh == next_change->first;
    if (over_fresh) ++next_fresh;
    const bool tombstone = !next_change->second;
    if (!(over_fresh && tombstone)) output.add(next_change->first, tombstone);
    ++next_change;
  }
  output.close_block();
  batch = run_batch{};
}

// A run of each key's batch, the large ones built side by side: at the
// commit of a large batch, sorting and encoding it is most of the commit's
// work. Listed in key order.
void write_batch_runs(keyed_file& file) {
  runs_state& runs = file.runs;
  std::vector<std::optional<run_output>> outputs(runs.batches.size());
  std::vector<std::jthread> builds(runs.batches.size());
  for (std::size_t key = 0; key < runs.batches.size(); ++key) {
    run_batch& batch = runs.batches[key];
    if (batch.empty()) continue;
    run_output& output = outputs[key].emplace(new_output(file, static_cast<int>(key), 0, -1));
    if (batch.fresh_tail.size() < parallel_build_entries ||
        !start_thread(builds[key], [&output, &batch] { build_batch_run(output, batch); }))
      build_batch_run(output, batch);
  }
  for (std::jthread& build : builds)
    if (build.joinable()) build.join();
  for (std::size_t key = 0; key < outputs.size(); ++key) {
    if (!outputs[key]) continue;
    outputs[key]->finish(file);
    start_merges(file, static_cast<int>(key));
  }
}

}  // namespace

// A run's number is the file's, not its key's: keyed by run, the blocks of
// every new run go in at the table's end, which packs its pages full.
const char* runs_schema_sql() {
  return "CREATE TABLE runs(key INTEGER NOT NULL, run INTEGER NOT NULL, level INTEGER NOT NULL, lo BLOB NOT NULL, "
         "hi BLOB NOT NULL, age INTEGER NOT NULL, entries INTEGER NOT NULL, PRIMARY KEY(key, run)) WITHOUT ROWID;"
         "CREATE TABLE blocks(key INTEGER NOT NULL, run INTEGER NOT NULL, first BLOB NOT NULL, data BLOB NOT NULL, "
         "PRIMARY KEY(run, first)) WITHOUT ROWID;";
}

void prepare_runs(keyed_file& file) {
  runs_state& runs = file.runs;
  runs.batches.assign(file.spec.keys.size(), run_batch{});
  runs.highest.assign(file.spec.keys.size(), std::nullopt);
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
  runs.run_put =
      prepare(file, "INSERT INTO runs(key, run, level, lo, hi, age, entries) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  runs.run_drop = prepare(file, "DELETE FROM runs WHERE key = ?1 AND run = ?2");
  runs.runs_load = prepare(file, "SELECT key, run, level, lo, hi, age, entries FROM runs ORDER BY key, run");
  runs.state_load = prepare(file, "SELECT next_run, generation FROM keyed_file");
  runs.unlisted_drop = prepare(file,
                               "DELETE FROM blocks WHERE NOT EXISTS "
                               "(SELECT 1 FROM runs WHERE runs.key = blocks.key AND runs.run = blocks.run)");
}

namespace {

// An entry added where the hint knew of none.
void clear_hint_over(runs_state& runs, int key, std::string_view entry) {
  if (hint_covers(runs, key, entry)) runs.hint.key = -1;
}

}  // namespace

void runs_add_fresh(keyed_file& file, int key, const std::string& value, std::uint32_t position) {
  run_batch& batch = file.runs.batches[static_cast<std::size_t>(key)];
  batch.fresh_tail.add(value, position);
  clear_hint_over(file.runs, key, batch.fresh_tail[batch.fresh_tail.size() - 1]);
  if (!file.spec.keys[static_cast<std::size_t>(key)].duplicates) batch.unique_fresh.add(value, position);
  ++file.runs.writes;
}

void runs_add(keyed_file& file, int key, const std::string& entry) {
  clear_hint_over(file.runs, key, entry);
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
  if (!runs.swept) {
    // The blocks of merges that a stopped writer (or another program's
    // commits) left unfinished belong to no run.
    run_simple(file, runs.unlisted_drop.get(), "COMMIT");
    changed = sqlite3_changes(file.db.get()) > 0;
    runs.swept = true;
  }
  if (std::any_of(runs.batches.begin(), runs.batches.end(), [](const run_batch& batch) { return !batch.empty(); })) {
    write_batch_runs(file);
    changed = true;
  }
  std::erase_if(runs.merges, [&](const auto& job) {
    bool complete = advance_merge(file, *job);
    changed = changed || complete;
    return complete;
  });
  if (changed) {
    ++runs.writes;
    ++runs.generation;
    runs.last_blocks.clear();
  }
}

void runs_finish_merges(keyed_file& file) {
  file.runs.closing = true;
  if (file.runs.merges.empty()) return;
  begin_writing(file, "CLOSE");
  for (const auto& job : file.runs.merges) job->share = whole_merge;
}
