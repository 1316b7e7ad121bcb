// The keyed record manager on SQLite: one database per keyed file. This file
// holds the handles' lives (create, open, close) and the current file with
// its selection; the record operations are keyed_queries.cpp and
// keyed_writes.cpp, commits commit_points.cpp. Outside a read session
// (read_session.h) a handle never holds a read transaction between calls. A
// writer keeps one write transaction open from its first write until a
// commit point or close.
#include "index/keyed_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/recman/fulltext_statements.h"
#include "platform/recman/log_bounds.h"
#include "platform/recman/record_file.h"
#include "platform/recman/schema.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// A writer's page cache, in KB, grows with its keys (bench/memory.md, sized
// when each key was an index that inserts landed all over; the runs are
// written in order and may do with less).
inline constexpr int writer_cache_kb_per_key = 2560;

keyed_file* current = nullptr;
std::vector<keyed_file*> selected;  // files to go back to, innermost last

void learn_spec(keyed_file& file) {
  sqlite3_stmt* prepared = nullptr;
  int result = sqlite3_prepare_v2(file.db.get(), "SELECT spec FROM keyed_file", -1, &prepared, nullptr);
  owned_statement statement(prepared);
  if (result != SQLITE_OK) {
    int code = (result & 0xFF) == SQLITE_ERROR ? status::not_a_keyed_file : status_of(result);
    keyed_fatal("STAT", code, file.path);
  }
  result = sqlite3_step(prepared);
  int parsed = status::not_a_keyed_file;
  if (result == SQLITE_ROW) {
    const auto* block = static_cast<const std::uint8_t*>(sqlite3_column_blob(prepared, 0));
    int length = sqlite3_column_bytes(prepared, 0);
    parsed = block ? parse_file_spec(block, length, file.spec) : status::not_a_keyed_file;
  } else if (result != SQLITE_DONE) {
    parsed = status_of(result);
  }
  if (parsed != 0) keyed_fatal("STAT", parsed, file.path);
}

// True when the file's tables are exactly those a new file gets, each as
// this build creates it (the engine keeps each creating statement's text):
// then no statement of the file can fail to prepare for want of a table or
// column. Any doubt answers false, and every statement is prepared at open.
bool has_own_tables(keyed_file& file) {
  sqlite3_stmt* prepared = nullptr;
  int result =
      sqlite3_prepare_v2(file.db.get(), "SELECT sql FROM sqlite_schema ORDER BY rowid", -1, &prepared, nullptr);
  owned_statement statement(prepared);
  if (result != SQLITE_OK) return false;
  std::string stored;
  while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
    const unsigned char* sql = sqlite3_column_text(prepared, 0);
    if (sql == nullptr) return false;  // an index the engine made itself
    stored += reinterpret_cast<const char*>(sql);
    stored += ';';
  }
  return result == SQLITE_DONE && stored == keyed_file_table_sql() + schema_sql();
}

void prepare_all(keyed_file& file) {
  prepare_records(file);
  prepare_runs(file);
  file.count = prepare(file, "SELECT record_count FROM keyed_file");
  prepare_transactions(file);
  file.load_meta = prepare(file, "SELECT next_position, record_count FROM keyed_file");
  file.store_meta =
      prepare(file, "UPDATE keyed_file SET next_position = ?1, record_count = ?2, next_run = ?3, generation = ?4");
}

// Builds a complete new file at building; failures name path, the file the
// caller asked for.
void build_keyed_file(const std::string& building, const char* path, const void* specification,
                      int specification_length) {
  owned_database db = open_new_database(building, path);
  exec(db.get(),
       "PRAGMA page_size=" + std::to_string(keyed_page_size) + "; PRAGMA journal_mode=WAL; PRAGMA user_version=" +
           std::to_string(keyed_format_version) + "; BEGIN; " + keyed_file_table_sql(),
       "CREATE", path);
  {
    sqlite3_stmt* prepared = nullptr;
    int result = sqlite3_prepare_v2(
        db.get(),
        "INSERT INTO keyed_file(spec, next_position, record_count, next_run, generation) VALUES(?1, 1, 0, 1, 0)", -1,
        &prepared, nullptr);
    owned_statement insert(prepared);
    if (result == SQLITE_OK) {
      sqlite3_bind_blob(prepared, 1, specification, specification_length, SQLITE_STATIC);
      result = sqlite3_step(prepared) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
    }
    if (result != SQLITE_OK) keyed_engine_fatal("CREATE", result, db.get(), path);
  }
  exec(db.get(), schema_sql() + "COMMIT;", "CREATE", path);
  close_new_database(std::move(db), path);
}

// A closed file can no longer be current or be gone back to.
void forget_file(keyed_file* file) {
  if (current == file) current = nullptr;
  for (keyed_file*& previous : selected)
    if (previous == file) previous = nullptr;
}

}  // namespace

keyed_file& current_file(const char* operation) {
  if (current == nullptr) keyed_fatal(operation, status::file_not_open, "");
  // A full-text file has no records or keys to work on.
  if (current->fulltext) keyed_fatal(operation, status::file_not_open, current->path);
  use_snapshot(*current);
  return *current;
}

keyed_file* open_keyed_file(const char* path, int record_length) {
  ensure_engine();
  // Owned until it is whole: a failed open closes what it had opened.
  auto file = std::make_unique<keyed_file>();
  connect_database(*file, path);
  learn_spec(*file);
  if (pragma_value(*file, "PRAGMA user_version") != keyed_format_version)
    keyed_fatal("OPEN", status::old_file_format, file->path);
  if (record_length < file->spec.record_length) keyed_fatal("OPEN", status::record_length_error, file->path);
  configure_cache(*file, writer_cache_kb_per_key * static_cast<int>(file->spec.keys.size()));
  file->buffer_length = record_length;
  file->tables_known = has_own_tables(*file);
  prepare_all(*file);
  current = file.get();
  return file.release();
}

void create_keyed_file(const char* path, const void* specification, int specification_length, int /*mode*/) {
  ensure_engine();
  file_spec spec;
  if (int parsed = parse_file_spec(static_cast<const std::uint8_t*>(specification), specification_length, spec))
    keyed_fatal("CREATE", parsed, path);
  // The file is made under a name of its own and renamed into place, so a
  // program that opens path meanwhile finds the old file, none, or the whole
  // new one, never one without its tables.
  const std::string building = building_name(path);
  std::error_code failed;
  build_keyed_file(building, path, specification, specification_length);
  std::filesystem::rename(building, path, failed);
  if (failed) {
    std::filesystem::remove(building, failed);
    keyed_fatal("CREATE", status::create_error, path);
  }
}

void close_keyed_file(keyed_file* handle) {
  if (handle == nullptr) return;
  // Released whatever happens below; no selection or session keeps it.
  std::unique_ptr<keyed_file> file(handle);
  forget_file(handle);
  leave_read_session(*file);
  runs_finish_merges(*file);
  commit_file(*file, "CLOSE");
  give_back_free_pages(*file);
  close_snapshot(*file);
  empty_log_at_close(*file);
  // The statements go first, then the connection, whose close is checked.
  owned_database db = std::move(file->db);
  const std::string path = std::move(file->path);
  file.reset();
  if (int result = close_database(db)) keyed_engine_fatal("CLOSE", result, db.get(), path);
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
