// The full-text file on SQLite FTS5 (its tables: fulltext_statements.h):
// making and opening the file, adding and removing entries (a writer's adds
// and removals run on its writes thread, fulltext_writes.h), and giving
// back at a writer's close the pages its run freed. The engine's unicode61
// words fold case and diacritics. Excerpts are cut from a lead that holds
// only the start of the body: an excerpt over a whole large body costs time
// by its length.
#include "index/fulltext.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/recman/fulltext_statements.h"
#include "platform/recman/fulltext_texts.h"
#include "platform/recman/log_bounds.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// Marks a database as a full-text file of this layout; any other file
// (a keyed file included) is refused at open.
inline constexpr int fulltext_application_id = 0x51535746;  // "QSWF"
inline constexpr int fulltext_format_version = 4;
inline constexpr int writer_cache_kb = 8192;
// A search reads the doclists of its words and the rows of its hits: with
// the keyed files' smaller cache the judged queries in turn kept re-reading
// the same pages (bench/search.md), so a reader's cache holds a good part of
// the file.
inline constexpr int reader_cache_kb = 4096;

// The full-text tables keep no copy of the texts (the engine's own copy of
// every body was most of the file, bench/index.md): they read them from
// texts, through views that inflate the lead and the body (fulltext_texts.h).
// The lead has a table of its own: the engine cuts an excerpt by going
// through every match of the row, in every column, so a lead beside a large
// body was slow for frequent words. No prefix indexes: they took a
// large share of the file's building time and size for prefixes of two and
// three letters only (bench/index.md).
inline constexpr const char* tables_sql =
    "CREATE TABLE texts(page INTEGER PRIMARY KEY, site INTEGER NOT NULL, title TEXT NOT NULL, url TEXT NOT NULL, "
    "lead_bytes INTEGER NOT NULL, lead BLOB NOT NULL, rest_bytes INTEGER NOT NULL, rest BLOB NOT NULL);"
    "CREATE VIEW lead_texts AS SELECT page, inflated(lead, lead_bytes) AS lead FROM texts;"
    "CREATE VIEW page_texts AS SELECT page, title, url, inflated(lead, lead_bytes, rest, rest_bytes) AS body "
    "FROM texts;"
    "CREATE VIRTUAL TABLE pages USING fts5(title, url, body, content = 'page_texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE titles USING fts5(title, url, content = 'texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE leads USING fts5(lead, content = 'lead_texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');"
    // The engine writes a table's pending words out when they outgrow this,
    // and at a commit: smaller than its default, more of that work is done
    // between commit points, beside the writer's thread, and less in the
    // commit that the writer's thread waits for (bench/index.md).
    "INSERT INTO pages(pages, rank) VALUES('hashsize', 524288);"
    "INSERT INTO leads(leads, rank) VALUES('hashsize', 524288);";

// Every table with entries, the full-text tables before texts: removing an
// entry from them reads its text back.
inline constexpr std::array<const char*, 4> entry_tables = {"pages", "titles", "leads", "texts"};

}  // namespace

void fulltext_statements_release::operator()(fulltext_statements* statements) const { delete statements; }

namespace {

// A missing file is made under a name of its own and linked into place,
// which never replaces a file another program made meanwhile.
void create_fulltext_file(const char* path) {
  const std::string building = building_name(path);
  owned_database db = open_new_database(building, path);
  // Incremental vacuum: the engine's merges free pages that a run's last
  // writes leave unused, and close gives them back (give_back_free_pages).
  // A file made without it reads and writes alike; its close gives nothing.
  exec(db.get(),
       "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA application_id=" +
           std::to_string(fulltext_application_id) +
           "; PRAGMA user_version=" + std::to_string(fulltext_format_version) + "; " + tables_sql,
       "CREATE", path);
  close_new_database(std::move(db), path);
  std::error_code failed;
  std::filesystem::create_hard_link(building, path, failed);
  bool linked = !failed || std::filesystem::exists(path);
  std::filesystem::remove(building, failed);
  if (!linked) keyed_fatal("CREATE", status::create_error, path);
}

bool is_fulltext_file(keyed_file& file) {
  return pragma_value(file, "PRAGMA application_id") == fulltext_application_id &&
         pragma_value(file, "PRAGMA user_version") == fulltext_format_version;
}

void load_tokenizer(keyed_file& file, fulltext_statements& statements) {
  fts5_api* api = nullptr;
  {
    owned_statement statement = prepare(file, "SELECT fts5(?1)");
    sqlite3_bind_pointer(statement.get(), 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement.get());
  }
  void* context = nullptr;
  const char* arguments[] = {"remove_diacritics", "2"};
  Fts5Tokenizer* tokenizer = nullptr;
  if (api == nullptr || api->xFindTokenizer(api, "unicode61", &context, &statements.tokenizer_methods) != SQLITE_OK ||
      statements.tokenizer_methods.xCreate(context, arguments, 2, &tokenizer) != SQLITE_OK)
    keyed_fatal("OPEN", status::io_error, file.path);
  statements.tokenizer = {tokenizer, {statements.tokenizer_methods.xDelete}};
}

// Steps a statement to its end, then resets it and its bindings: 0 when it
// ran, else the engine's failure.
int step_to_end(sqlite3_stmt* statement) {
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

// Runs one statement a table, each with the page number bound: 0, or the
// first failure.
int run_for_each_table(std::array<owned_statement, 4>& statements, std::int64_t page_number) {
  for (owned_statement& statement : statements) {
    sqlite3_bind_int64(statement.get(), 1, page_number);
    if (int result = step_to_end(statement.get())) return result;
  }
  return SQLITE_OK;
}

// SQLITE_ROW when the file holds the page's entry, 0 when not, else the
// engine's failure.
int look_up_entry(fulltext_statements& statements, std::uint32_t page_number) {
  sqlite3_bind_int64(statements.has.get(), 1, page_number);
  return step_to_end(statements.has.get());
}

int store_page(fulltext_statements& statements, const fulltext_page& page) {
  // Asked first: a new page, the common case, then costs one lookup instead
  // of one a table.
  int held = look_up_entry(statements, page.page_number);
  if (held == SQLITE_ROW) {
    if (int result = run_for_each_table(statements.remove_entry, page.page_number)) return result;
  } else if (held != SQLITE_OK) {
    return held;
  }
  const std::string_view lead = lead_of(page.body);
  const std::string_view rest = std::string_view(page.body).substr(lead.size());
  const std::string packed_lead = packed_text(lead);
  const std::string packed_rest = packed_text(rest);
  sqlite3_stmt* add = statements.add_text.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  sqlite3_bind_int64(add, 2, page.site_number);
  bind_text(add, 3, page.title);
  bind_text(add, 4, page.url_words);
  sqlite3_bind_int64(add, 5, static_cast<sqlite3_int64>(lead.size()));
  sqlite3_bind_blob64(add, 6, packed_lead.data(), packed_lead.size(), SQLITE_STATIC);
  sqlite3_bind_int64(add, 7, static_cast<sqlite3_int64>(rest.size()));
  sqlite3_bind_blob64(add, 8, packed_rest.data(), packed_rest.size(), SQLITE_STATIC);
  if (int result = step_to_end(add)) return result;
  // The full-text tables index the texts as given, which are those stored.
  add = statements.add_page.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  bind_text(add, 4, page.body);
  if (int result = step_to_end(add)) return result;
  add = statements.add_title.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  if (int result = step_to_end(add)) return result;
  add = statements.add_lead.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, lead);
  return step_to_end(add);
}

// A job of the writes thread: what the calls below and the commit points
// hand over.
int run_job(keyed_file& file, const fulltext_job& job) {
  fulltext_statements& statements = *file.fulltext;
  switch (job.what) {
    case fulltext_job::kind::store:
      return store_page(statements, job.page);
    case fulltext_job::kind::remove:
      return run_for_each_table(statements.remove_entry, job.page.page_number);
    case fulltext_job::kind::commit:
      break;
  }
  if (int result = step_to_end(file.commit.get())) return result;
  file.in_transaction = false;
  // Here rather than after the commit on the writer's thread, whose fold
  // then finds nothing to do: the engine's merges fill this file's log
  // faster than any other's.
  fold_grown_log(file);
  return SQLITE_OK;
}

void prepare_fulltext(keyed_file& file) {
  file.fulltext.reset(new fulltext_statements);
  fulltext_statements& statements = *file.fulltext;
  int result = register_text_functions(file.db.get());
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, file.db.get(), file.path);
  statements.add_text = prepare(file,
                                "INSERT INTO texts(page, site, title, url, lead_bytes, lead, rest_bytes, rest) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  statements.add_page = prepare(file, "INSERT INTO pages(rowid, title, url, body) VALUES(?1, ?2, ?3, ?4)");
  statements.add_title = prepare(file, "INSERT INTO titles(rowid, title, url) VALUES(?1, ?2, ?3)");
  statements.add_lead = prepare(file, "INSERT INTO leads(rowid, lead) VALUES(?1, ?2)");
  for (std::size_t table = 0; table < entry_tables.size(); ++table) {
    const std::string from = std::string("DELETE FROM ") + entry_tables[table];
    statements.remove_entry[table] = prepare(file, from + " WHERE rowid = ?1");
    statements.remove_entries_above[table] = prepare(file, from + " WHERE rowid > ?1");
  }
  // Asked of the titles index's row of sizes, which every entry has (the
  // tables take an entry's rows in one transaction): a few bytes a page, so
  // a run over unchanged pages reads a few pages of the file, where texts
  // holds a page's lead in its row.
  statements.has = prepare(file, "SELECT 1 FROM titles_docsize WHERE id = ?1");
  prepare_search_statements(file, statements);
  load_tokenizer(file, statements);
  if (!file.read_only)
    statements.writes =
        std::make_unique<fulltext_writes>([&file](const fulltext_job& job) { return run_job(file, job); });
}

void hand_over(keyed_file* file, fulltext_job job, const char* operation) {
  fulltext_statements& statements = statements_of(file, operation);
  // A write before the failure of an earlier one ends the program, as the
  // earlier call would have.
  if (statements.writes && statements.writes->failure()) finish_fulltext_writes(*file);
  // Outside a transaction nothing is queued (the commit drains), so the
  // connection is this thread's to begin one.
  begin_writing(*file, operation);
  statements.wrote = true;
  statements.writes->hand_over(std::move(job));
}

}  // namespace

fulltext_statements& statements_of(keyed_file* file, const char* operation) {
  if (file == nullptr || !file->fulltext) keyed_fatal(operation, status::file_not_open, file ? file->path : "");
  return *file->fulltext;
}

void finish_fulltext_writes(keyed_file& file) {
  if (!file.fulltext || !file.fulltext->writes) return;
  fulltext_writes& writes = *file.fulltext->writes;
  writes.drain();
  std::optional<fulltext_failure> failed = writes.failure();
  if (!failed) return;
  if (failed->exception) std::rethrow_exception(failed->exception);
  keyed_engine_fatal(failed->operation, failed->engine_result, file.db.get(), file.path);
}

void start_fulltext_commit(keyed_file& file) {
  if (!file.fulltext || !file.fulltext->writes || !file.in_transaction) return;
  file.fulltext->writes->hand_over({fulltext_job::kind::commit, {}});
}

void give_back_free_pages(keyed_file& file) {
  // After the last commit, which drained the writes thread.
  if (!file.fulltext || !file.fulltext->wrote) return;
  begin_writing(file, "CLOSE");
  exec(file.db.get(), "PRAGMA incremental_vacuum", "CLOSE", file.path);
  commit_file(file, "CLOSE");
}

void bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

keyed_file* open_fulltext_file(const char* path) {
  ensure_engine();
  if (!std::filesystem::exists(path)) create_fulltext_file(path);
  // Owned until it is whole: a failed open closes what it had opened.
  auto file = std::make_unique<keyed_file>();
  connect_database(*file, path);
  if (!is_fulltext_file(*file)) keyed_fatal("OPEN", status::old_file_format, file->path);
  configure_cache(*file, writer_cache_kb);
  if (file->read_only)
    exec(file->db.get(), "PRAGMA cache_size=-" + std::to_string(reader_cache_kb), "OPEN", file->path);
  prepare_transactions(*file);
  prepare_fulltext(*file);
  return file.release();
}

void fulltext_add_page(keyed_file* file, fulltext_page page) {
  hand_over(file, {fulltext_job::kind::store, std::move(page)}, "INSERT");
}

void fulltext_remove_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_job job{fulltext_job::kind::remove, {}};
  job.page.page_number = page_number;
  hand_over(file, std::move(job), "DELETE");
}

bool fulltext_has_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_statements& statements = statements_of(file, "QUERY");
  finish_fulltext_writes(*file);
  use_snapshot(*file);
  int result = look_up_entry(statements, page_number);
  if (result != SQLITE_ROW && result != SQLITE_OK) keyed_engine_fatal("QUERY", result, file->db.get(), file->path);
  return result == SQLITE_ROW;
}

void fulltext_remove_pages_above(keyed_file* file, std::optional<std::uint32_t> highest) {
  fulltext_statements& statements = statements_of(file, "DELETE");
  finish_fulltext_writes(*file);
  begin_writing(*file, "DELETE");
  // Page numbers are never negative: above -1 is every entry.
  if (int result = run_for_each_table(statements.remove_entries_above, highest ? std::int64_t{*highest} : -1))
    keyed_engine_fatal("DELETE", result, file->db.get(), file->path);
}
