// Reading the runs (runs_store.h): the list of runs as the snapshot has it,
// and the cursor that merges a key's runs and the writer's batch.
#include <sqlite3.h>

#include <algorithm>

#include "platform/recman/keyed_file_handle.h"
#include "platform/recman/record_file.h"
#include "platform/recman/runs_store.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// The batch is younger than every run; its changes younger than its fresh
// entries.
inline constexpr std::int64_t fresh_age = INT64_MAX - 1;
inline constexpr std::int64_t changes_age = INT64_MAX;

std::string column_bytes(sqlite3_stmt* statement, int column) {
  const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

void load_runs(keyed_file& file) {
  runs_state& runs = file.runs;
  sqlite3_stmt* load = runs.runs_load.get();
  runs.runs.clear();
  int result;
  while ((result = sqlite3_step(load)) == SQLITE_ROW)
    runs.runs.push_back({sqlite3_column_int64(load, 1), sqlite3_column_int(load, 0), sqlite3_column_int(load, 2),
                         column_bytes(load, 3), column_bytes(load, 4), sqlite3_column_int64(load, 5),
                         sqlite3_column_int64(load, 6)});
  sqlite3_reset(load);
  if (result != SQLITE_DONE) keyed_engine_fatal("QUERY", result, file.db.get(), file.path);
  runs.highest.assign(file.spec.keys.size(), std::nullopt);
  for (const run_info& run : runs.runs) note_listed_run(runs, run);
}

}  // namespace

bool read_run_block(keyed_file& file, sqlite3_stmt* statement, const run_info& run, const std::string& bytes,
                    std::string& first, entry_block_reader& block, const char* operation) {
  sqlite3_bind_int(statement, 1, run.key);
  sqlite3_bind_int64(statement, 2, run.id);
  sqlite3_bind_blob(statement, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  int result = sqlite3_step(statement);
  bool found = result == SQLITE_ROW;
  if (found) {
    first = column_bytes(statement, 0);
    if (!block.reset(std::make_shared<const std::string>(column_bytes(statement, 1)))) {
      sqlite3_reset(statement);
      keyed_fatal(operation, status::io_error, file.path);
    }
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!found && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
  return found;
}

void check_runs(keyed_file& file) {
  runs_state& runs = file.runs;
  if (runs.checked) return;
  sqlite3_stmt* state = runs.state_load.get();
  int result = sqlite3_step(state);
  std::int64_t generation = runs.generation;
  if (result == SQLITE_ROW) {
    runs.next_run = sqlite3_column_int64(state, 0);
    generation = sqlite3_column_int64(state, 1);
  }
  sqlite3_reset(state);
  if (result != SQLITE_ROW) keyed_engine_fatal("QUERY", result, file.db.get(), file.path);
  runs.checked = true;
  if (generation == runs.generation) return;
  load_runs(file);
  runs.last_blocks.clear();
  runs.kept_seeks.clear();
  runs.generation = generation;
  // Another program changed the runs: a merge under way may have lost its
  // inputs, and its blocks are swept at the next commit.
  runs.merges.clear();
  runs.swept = false;
  runs.hint.key = -1;
  ++runs.writes;
}

namespace {

// Loads the block of source's run that statement finds from bytes.
bool load_block(keyed_file& file, run_source& source, sqlite3_stmt* statement, const std::string& bytes) {
  if (!read_run_block(file, statement, *source.run, bytes, source.block_first, source.block, "QUERY")) return false;
  runs_state::last_block& last = file.runs.last_blocks[source.run->id];
  last.first = source.block_first;
  last.reader = source.block;
  return true;
}

void next_block(keyed_file& file, run_source& source) {
  const std::string after = source.block_first;
  source.done = !load_block(file, source, file.runs.block_after.get(), after);
}

struct head_view {
  const std::string* bytes;
  bool tombstone;
};

// The source's entry under the cursor; bytes null at its end.
head_view head(const run_source& source) {
  if (source.fresh) return {source.at < source.fresh->size() ? &(*source.fresh)[source.at] : nullptr, false};
  if (source.changes)
    return source.change != source.changes->end() ? head_view{&source.change->first, !source.change->second}
                                                  : head_view{nullptr, false};
  if (source.done || !source.block.valid()) return {nullptr, false};
  return {&source.block.entry().bytes, source.block.entry().tombstone};
}

// Puts source on its run's first entry at or past target.
void seek_run(keyed_file& file, run_source& source, const std::string& target, bool past) {
  // The run's block read last holds the entry sought when it starts at or
  // below the target and has an entry at or past it.
  auto last = file.runs.last_blocks.find(source.run->id);
  if (last != file.runs.last_blocks.end() && last->second.first <= target) {
    source.block_first = last->second.first;
    source.block = last->second.reader;
    source.block.seek(target, past);
    if (source.block.valid()) return;
  }
  if (!load_block(file, source, file.runs.block_at.get(), target) &&
      !load_block(file, source, file.runs.block_after.get(), std::string())) {
    source.done = true;
    return;
  }
  source.block.seek(target, past);
  while (!source.block.valid() && !source.done) next_block(file, source);
}

// Whether the run's last seek answers this one: its target lies at or below
// this target (below, when it sought past it and this one does not), and
// what it found at or past this target. A writer that deletes what it
// finds (the oldest stored search) seeks every run a little further each
// time, and most runs' answer lies well beyond.
bool found_again(keyed_file& file, run_source& source, const std::string& target, bool past) {
  auto last = file.runs.last_blocks.find(source.run->id);
  if (last == file.runs.last_blocks.end() || !last->second.sought_any) return false;
  const runs_state::last_block& kept = last->second;
  const bool covers = kept.sought < target || (kept.sought == target && (past || !kept.sought_past));
  if (!covers) return false;
  if (kept.found_end) {
    source.done = true;
    return true;
  }
  const std::string& found = kept.found.entry().bytes;
  if (past ? found <= target : found < target) return false;
  source.block_first = kept.found_first;
  source.block = kept.found;
  return true;
}

void seek_source(keyed_file& file, run_source& source, const std::string& target, bool past) {
  if (source.fresh) {
    auto found = past ? std::upper_bound(source.fresh->begin(), source.fresh->end(), target)
                      : std::lower_bound(source.fresh->begin(), source.fresh->end(), target);
    source.at = static_cast<std::size_t>(found - source.fresh->begin());
    return;
  }
  if (source.changes) {
    source.change = past ? source.changes->upper_bound(target) : source.changes->lower_bound(target);
    return;
  }
  source.loaded = true;
  source.done = false;
  if (found_again(file, source, target, past)) return;
  seek_run(file, source, target, past);
  runs_state::last_block& last = file.runs.last_blocks[source.run->id];
  last.sought_any = true;
  last.sought = target;
  last.sought_past = past;
  last.found_end = source.done;
  if (source.done) return;
  last.found_first = source.block_first;
  last.found = source.block;
}

void advance(keyed_file& file, run_source& source) {
  if (source.fresh) {
    ++source.at;
  } else if (source.changes) {
    ++source.change;
  } else {
    source.block.next();
    while (!source.block.valid() && !source.done) next_block(file, source);
  }
}

// The first live entry at or past the sources' heads. Of entries with equal
// bytes the youngest counts; a run not sought yet is sought once the walk
// reaches its lo.
bool settle(keyed_file& file, run_cursor& cursor, const std::string& target, bool past) {
  for (;;) {
    const std::string* least = nullptr;
    run_source* waiting = nullptr;
    for (run_source& source : cursor.sources) {
      bool unsought = source.run && !source.loaded;
      const std::string* bytes = unsought ? &source.run->lo : head(source).bytes;
      if (bytes == nullptr) continue;
      if (least == nullptr || *bytes < *least) {
        least = bytes;
        waiting = unsought ? &source : nullptr;
      }
    }
    if (least == nullptr) return false;
    if (waiting != nullptr) {
      seek_source(file, *waiting, target, past);
      continue;
    }
    const std::string found = *least;
    std::int64_t youngest = -1;
    bool tombstone = false;
    for (run_source& source : cursor.sources) {
      if (source.run && !source.loaded) continue;
      head_view view = head(source);
      if (view.bytes == nullptr || *view.bytes != found) continue;
      if (source.age > youngest) {
        youngest = source.age;
        tombstone = view.tombstone;
      }
      advance(file, source);
    }
    if (!tombstone) {
      cursor.current = found;
      return true;
    }
    ++cursor.cancelled;
  }
}

void add_batch_sources(keyed_file& file, run_cursor& cursor, int key) {
  if (file.runs.batches.empty()) return;
  run_batch& batch = file.runs.batches[static_cast<std::size_t>(key)];
  if (!batch.fresh_tail.empty()) {
    const std::vector<std::size_t> order = batch.fresh_tail.sorted_order();
    std::size_t middle = batch.fresh.size();
    // Entries that all lie above the sorted ones (growing numbers) need no merge.
    const bool above = batch.fresh.empty() || batch.fresh.back() < batch.fresh_tail[order.front()];
    // No reserve of the exact size: a writer that seeks after each insert
    // (the stored searches) would then move the whole batch every time.
    for (std::size_t index : order) batch.fresh.emplace_back(batch.fresh_tail[index]);
    if (!above)
      std::inplace_merge(batch.fresh.begin(), batch.fresh.begin() + static_cast<std::ptrdiff_t>(middle),
                         batch.fresh.end());
    batch.fresh_tail = entry_list{};
  }
  if (!batch.fresh.empty()) {
    run_source source;
    source.fresh = &batch.fresh;
    source.age = fresh_age;
    cursor.sources.push_back(std::move(source));
  }
  if (!batch.changes.empty()) {
    run_source source;
    source.changes = &batch.changes;
    source.change = batch.changes.end();
    source.age = changes_age;
    cursor.sources.push_back(std::move(source));
  }
}

}  // namespace

namespace {

// The sources of key from target_key on (empty: all).
void open_sources(keyed_file& file, run_cursor& cursor, int key, const std::string& target_key) {
  check_runs(file);
  cursor.key = key;
  cursor.sources.clear();
  cursor.writes = file.runs.writes;
  for (const run_info& run : file.runs.runs) {
    if (run.key != key || (!target_key.empty() && run.hi < target_key)) continue;
    run_source source;
    source.run = &run;
    source.age = run.age;
    cursor.sources.push_back(std::move(source));
  }
  add_batch_sources(file, cursor, key);
}

}  // namespace

namespace {

bool seek_sources(keyed_file& file, int key, const std::string& target, bool past) {
  run_cursor& cursor = file.runs.cursor;
  const std::string target_key = target.empty() ? std::string() : entry_key(target);
  open_sources(file, cursor, key, target_key);
  for (run_source& source : cursor.sources)
    if (!source.run || source.run->lo <= target_key) seek_source(file, source, target, past);
  cursor.cancelled = 0;
  cursor.sources_open = true;
  cursor.positioned = settle(file, cursor, target, past);
  return cursor.positioned;
}

// Seeks a read-only file remembers. A cursor an answer placed has no
// sources: its next step is a seek of its own.
inline constexpr std::size_t most_kept_seeks = 1024;

bool kept_seek(keyed_file& file, int key, const std::string& target, bool past) {
  runs_state& runs = file.runs;
  std::string question = target;
  question += static_cast<char>(past);
  question += static_cast<char>(key);
  auto kept = runs.kept_seeks.find(question);
  if (kept == runs.kept_seeks.end()) {
    const bool found = seek_sources(file, key, target, past);
    if (runs.kept_seeks.size() >= most_kept_seeks) runs.kept_seeks.clear();
    runs.kept_seeks.emplace(std::move(question), found ? runs.cursor.current : std::string());
    return found;
  }
  run_cursor& cursor = runs.cursor;
  cursor.key = key;
  cursor.current = kept->second;
  cursor.positioned = !cursor.current.empty();
  cursor.sources_open = false;
  return cursor.positioned;
}

// The least entry bytes above bytes.
std::string just_above(const std::string& bytes) { return bytes + '\0'; }

}  // namespace

bool runs_seek(keyed_file& file, int key, const std::string& target, bool past) {
  check_runs(file);
  // A reader has no batch: its seeks change only with the list of runs.
  if (file.read_only) return kept_seek(file, key, target, past);
  auto& hint = file.runs.hint;
  std::string from = past ? just_above(target) : target;
  const bool hinted = hint_covers(file.runs, key, from);
  if (hinted && hint.to.empty()) {
    file.runs.cursor.positioned = false;
    return false;
  }
  const bool found = hinted ? seek_sources(file, key, hint.to, false) : seek_sources(file, key, target, past);
  // A seek that passed no cancelled entry learnt nothing worth the hint's
  // place: the loop that left the hint may come back.
  if (!hinted && file.runs.cursor.cancelled == 0) return found;
  // What this seek learnt, joined to what the hint held when they meet.
  std::string to = found ? file.runs.cursor.current : std::string();
  if (hinted || (hint.key == key && !hint.to.empty() && from == hint.to)) from = hint.from;
  hint = {key, std::move(from), std::move(to)};
  return found;
}

bool runs_next(keyed_file& file) {
  run_cursor& cursor = file.runs.cursor;
  check_runs(file);
  if (cursor.writes != file.runs.writes) return runs_seek(file, cursor.key, cursor.current, true);
  // A walk a reader repeats is kept one step further each time.
  if (!cursor.sources_open) return kept_seek(file, cursor.key, cursor.current, true);
  const std::string from = cursor.current;
  cursor.positioned = settle(file, cursor, from, true);
  return cursor.positioned;
}

namespace {

// The greatest entry of source below bound (bound empty: of all); empty
// when none.
std::string greatest_below(keyed_file& file, run_source& source, const std::string& bound) {
  if (source.fresh) {
    auto end =
        bound.empty() ? source.fresh->end() : std::lower_bound(source.fresh->begin(), source.fresh->end(), bound);
    return end == source.fresh->begin() ? std::string() : *(end - 1);
  }
  if (source.changes) {
    auto end = bound.empty() ? source.changes->end() : source.changes->lower_bound(bound);
    return end == source.changes->begin() ? std::string() : std::prev(end)->first;
  }
  if (bound.empty() && !source.run->last_entry.empty()) return source.run->last_entry;
  sqlite3_stmt* statement = bound.empty() ? file.runs.block_last.get() : file.runs.block_before.get();
  if (!load_block(file, source, statement, bound)) return std::string();
  std::string greatest;
  for (; source.block.valid(); source.block.next())
    if (bound.empty() || source.block.entry().bytes < bound) greatest = source.block.entry().bytes;
  if (bound.empty()) source.run->last_entry = greatest;
  return greatest;
}

}  // namespace

// Backwards from the end: the greatest entry of any source, unless a younger
// tombstone cancels it; then the greatest below it.
bool runs_last(keyed_file& file, int key) {
  std::string bound;
  for (;;) {
    run_cursor candidates;
    open_sources(file, candidates, key, std::string());
    std::string greatest;
    for (run_source& source : candidates.sources) greatest = std::max(greatest, greatest_below(file, source, bound));
    if (greatest.empty()) {
      file.runs.cursor.positioned = false;
      return false;
    }
    if (runs_seek(file, key, greatest, false) && file.runs.cursor.current == greatest) return true;
    bound = greatest;
  }
}

// Only a run whose range holds value is sought, with the whole cursor (a
// younger tombstone may cancel its entry); the indexer's new records lie
// above every run, so their check asks the batch alone.
bool runs_value_taken(keyed_file& file, int key, const std::string& value, const char* operation) {
  check_runs(file);
  const std::optional<std::string>& highest = file.runs.highest[static_cast<std::size_t>(key)];
  if (highest && value <= *highest)
    for (const run_info& run : file.runs.runs)
      if (run.key == key && run.lo <= value && value <= run.hi)
        return runs_seek(file, key, entry_bytes(value, 0), false) && entry_key(file.runs.cursor.current) == value;
  const run_batch& batch = file.runs.batches[static_cast<std::size_t>(key)];
  const key_spec& spec = file.spec.keys[static_cast<std::size_t>(key)];
  std::vector<std::uint8_t> record;
  if (batch.unique_fresh.any_of(value, [&](std::uint32_t position) {
        return fetch_record(file, position, record, operation) &&
               key_from_record(file.spec, spec, record.data()) == value;
      }))
    return true;
  if (batch.changes.empty()) return false;
  for (auto change = batch.changes.lower_bound(entry_bytes(value, 0));
       change != batch.changes.end() && entry_key(change->first) == value; ++change)
    if (change->second) return true;
  return false;
}
