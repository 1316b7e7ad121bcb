// The full-text file on SQLite FTS5 (its tables: fulltext_statements.h):
// making and opening the file, adding and removing entries. The engine's
// unicode61 words fold case and diacritics. Excerpts are cut from a lead
// that holds only the start of the body: an excerpt over a whole large body
// costs time by its length.
#include "index/fulltext.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/recman/fulltext_statements.h"
#include "platform/recman/fulltext_texts.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// Marks a database as a full-text file of this layout; any other file
// (a keyed file included) is refused at open.
inline constexpr int fulltext_application_id = 0x51535746;  // "QSWF"
inline constexpr int fulltext_format_version = 3;
inline constexpr int writer_cache_kb = 8192;
// A search reads the doclists of its words and the rows of its hits: with
// the keyed files' smaller cache the judged queries in turn kept re-reading
// the same pages (bench/search.md), so a reader's cache holds a good part of
// the file.
inline constexpr int reader_cache_kb = 4096;

// The full-text tables keep no copy of the texts (the engine's own copy of
// every body was most of the file, bench/index.md): they read them from
// texts. The lead has a table of its own: the engine cuts an excerpt by
// going through every match of the row, in every column, so a lead beside a
// large body was slow for frequent words. No prefix indexes: they took a
// large share of the file's building time and size for prefixes of two and
// three letters only (bench/index.md).
inline constexpr const char* tables_sql =
    "CREATE TABLE texts(page INTEGER PRIMARY KEY, site INTEGER NOT NULL, title TEXT NOT NULL, url TEXT NOT NULL, "
    "lead TEXT NOT NULL, rest_bytes INTEGER NOT NULL, rest BLOB NOT NULL);"
    "CREATE VIEW page_texts AS SELECT page, title, url, whole_body(lead, rest, rest_bytes) AS body FROM texts;"
    "CREATE VIRTUAL TABLE pages USING fts5(title, url, body, content = 'page_texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE titles USING fts5(title, url, content = 'texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE leads USING fts5(lead, content = 'texts', content_rowid = 'page', "
    "tokenize = 'unicode61 remove_diacritics 2');";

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
  exec(db.get(),
       "PRAGMA journal_mode=WAL; PRAGMA application_id=" + std::to_string(fulltext_application_id) +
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

void prepare_fulltext(keyed_file& file) {
  file.fulltext.reset(new fulltext_statements);
  fulltext_statements& statements = *file.fulltext;
  int result = register_text_functions(file.db.get());
  if (result != SQLITE_OK) keyed_engine_fatal("OPEN", result, file.db.get(), file.path);
  statements.add_text = prepare(
      file, "INSERT INTO texts(page, site, title, url, lead, rest_bytes, rest) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  statements.add_page = prepare(file, "INSERT INTO pages(rowid, title, url, body) VALUES(?1, ?2, ?3, ?4)");
  statements.add_title = prepare(file, "INSERT INTO titles(rowid, title, url) VALUES(?1, ?2, ?3)");
  statements.add_lead = prepare(file, "INSERT INTO leads(rowid, lead) VALUES(?1, ?2)");
  for (std::size_t table = 0; table < entry_tables.size(); ++table) {
    const std::string from = std::string("DELETE FROM ") + entry_tables[table];
    statements.remove_entry[table] = prepare(file, from + " WHERE rowid = ?1");
    statements.remove_entries_above[table] = prepare(file, from + " WHERE rowid > ?1");
  }
  statements.has = prepare(file, "SELECT 1 FROM texts WHERE page = ?1");
  prepare_search_statements(file, statements);
  load_tokenizer(file, statements);
}

// Runs one statement a table, each with the page number bound, as one write.
void run_for_each_table(keyed_file& file, std::array<owned_statement, 4>& statements, std::int64_t page_number,
                        const char* operation) {
  for (owned_statement& statement : statements) {
    sqlite3_bind_int64(statement.get(), 1, page_number);
    run_to_end(file, statement.get(), operation);
  }
}

bool holds_entry(keyed_file& file, fulltext_statements& statements, std::uint32_t page_number, const char* operation) {
  sqlite3_stmt* has = statements.has.get();
  sqlite3_bind_int64(has, 1, page_number);
  int result = sqlite3_step(has);
  sqlite3_reset(has);
  sqlite3_clear_bindings(has);
  if (result != SQLITE_ROW && result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
  return result == SQLITE_ROW;
}

}  // namespace

fulltext_statements& statements_of(keyed_file* file, const char* operation) {
  if (file == nullptr || !file->fulltext) keyed_fatal(operation, status::file_not_open, file ? file->path : "");
  return *file->fulltext;
}

void run_to_end(keyed_file& file, sqlite3_stmt* statement, const char* operation) {
  int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal(operation, result, file.db.get(), file.path);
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

void fulltext_add_page(keyed_file* file, const fulltext_page& page) {
  fulltext_statements& statements = statements_of(file, "INSERT");
  begin_writing(*file, "INSERT");
  // Asked first: a new page, the common case, then costs one lookup instead
  // of one a table.
  if (holds_entry(*file, statements, page.page_number, "INSERT"))
    run_for_each_table(*file, statements.remove_entry, page.page_number, "INSERT");
  const std::string_view lead = lead_of(page.body);
  const std::string_view rest = std::string_view(page.body).substr(lead.size());
  const std::string packed_rest = packed_text(rest);
  sqlite3_stmt* add = statements.add_text.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  sqlite3_bind_int64(add, 2, page.site_number);
  bind_text(add, 3, page.title);
  bind_text(add, 4, page.url_words);
  bind_text(add, 5, lead);
  sqlite3_bind_int64(add, 6, static_cast<sqlite3_int64>(rest.size()));
  sqlite3_bind_blob64(add, 7, packed_rest.data(), packed_rest.size(), SQLITE_STATIC);
  run_to_end(*file, add, "INSERT");
  // The full-text tables index the texts as given, which are those stored.
  add = statements.add_page.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  bind_text(add, 4, page.body);
  run_to_end(*file, add, "INSERT");
  add = statements.add_title.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  run_to_end(*file, add, "INSERT");
  add = statements.add_lead.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, lead);
  run_to_end(*file, add, "INSERT");
}

void fulltext_remove_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_statements& statements = statements_of(file, "DELETE");
  begin_writing(*file, "DELETE");
  run_for_each_table(*file, statements.remove_entry, page_number, "DELETE");
}

bool fulltext_has_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_statements& statements = statements_of(file, "QUERY");
  use_snapshot(*file);
  return holds_entry(*file, statements, page_number, "QUERY");
}

void fulltext_remove_pages_above(keyed_file* file, std::optional<std::uint32_t> highest) {
  fulltext_statements& statements = statements_of(file, "DELETE");
  begin_writing(*file, "DELETE");
  // Page numbers are never negative: above -1 is every entry.
  run_for_each_table(*file, statements.remove_entries_above, highest ? std::int64_t{*highest} : -1, "DELETE");
}
