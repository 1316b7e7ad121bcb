// The full-text file on SQLite FTS5 (its tables: fulltext_statements.h):
// making and opening the file, adding and removing entries. The engine's
// unicode61 words fold case and diacritics. Excerpts are cut from a lead
// column that holds only the start of the body: an excerpt over a whole
// large body costs time by its length.
#include "index/fulltext.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/recman/fulltext_statements.h"
#include "platform/recman/status.h"

namespace {

namespace status = recman_status;

// Marks a database as a full-text file of this layout; any other file
// (a keyed file included) is refused at open.
inline constexpr int fulltext_application_id = 0x51535746;  // "QSWF"
inline constexpr int fulltext_format_version = 2;
inline constexpr int writer_cache_kb = 8192;
// A search reads the doclists of its words and the rows of its hits: with
// the keyed files' smaller cache the judged queries in turn kept re-reading
// the same pages (bench/search.md), so a reader's cache holds a good part of
// the file.
inline constexpr int reader_cache_kb = 4096;
// The lead's length: an excerpt costs time by the length of the text it is
// cut from, so the lead holds only what an excerpt near a page's start needs.
inline constexpr std::size_t lead_bytes = 2048;

// The site is stored, not indexed. The lead has a table of its own: the
// engine cuts an excerpt by going through every match of the row, in every
// column, so a lead beside a large body was slow for frequent words. No
// prefix indexes: they took a large share of the file's building time and
// size for prefixes of two and three letters only (bench/index.md).
inline constexpr const char* tables_sql =
    "CREATE VIRTUAL TABLE pages USING fts5(title, url, body, site UNINDEXED, "
    "tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE titles USING fts5(title, url, tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE leads USING fts5(lead, tokenize = 'unicode61 remove_diacritics 2');";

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
  statements.add_page = prepare(file, "INSERT INTO pages(rowid, title, url, body, site) VALUES(?1, ?2, ?3, ?4, ?5)");
  statements.add_title = prepare(file, "INSERT INTO titles(rowid, title, url) VALUES(?1, ?2, ?3)");
  statements.add_lead = prepare(file, "INSERT INTO leads(rowid, lead) VALUES(?1, ?2)");
  statements.remove_page = prepare(file, "DELETE FROM pages WHERE rowid = ?1");
  statements.remove_title = prepare(file, "DELETE FROM titles WHERE rowid = ?1");
  statements.remove_lead = prepare(file, "DELETE FROM leads WHERE rowid = ?1");
  statements.has = prepare(file, "SELECT 1 FROM pages WHERE rowid = ?1");
  statements.remove_pages_above = prepare(file, "DELETE FROM pages WHERE rowid > ?1");
  statements.remove_titles_above = prepare(file, "DELETE FROM titles WHERE rowid > ?1");
  statements.remove_leads_above = prepare(file, "DELETE FROM leads WHERE rowid > ?1");
  statements.remove_all_pages = prepare(file, "DELETE FROM pages");
  statements.remove_all_titles = prepare(file, "DELETE FROM titles");
  statements.remove_all_leads = prepare(file, "DELETE FROM leads");
  prepare_search_statements(file, statements);
  load_tokenizer(file, statements);
}

// The body's start up to a word break: a word cut in two would match words
// the page does not hold.
std::string_view lead_of(std::string_view body) {
  if (body.size() <= lead_bytes) return body;
  std::size_t end = lead_bytes;
  while (end > 0) {
    unsigned char c = static_cast<unsigned char>(body[end]);
    if (c < 0x80 && !std::isalnum(c)) break;
    --end;
  }
  return body.substr(0, end);
}

// Removes the page's row from every table, as one write.
void remove_entry(keyed_file& file, fulltext_statements& statements, std::uint32_t page_number, const char* operation) {
  for (sqlite3_stmt* statement :
       {statements.remove_page.get(), statements.remove_title.get(), statements.remove_lead.get()}) {
    sqlite3_bind_int64(statement, 1, page_number);
    run_to_end(file, statement, operation);
  }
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
  remove_entry(*file, statements, page.page_number, "INSERT");
  sqlite3_stmt* add = statements.add_page.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  bind_text(add, 4, page.body);
  sqlite3_bind_int64(add, 5, page.site_number);
  run_to_end(*file, add, "INSERT");
  add = statements.add_title.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, page.title);
  bind_text(add, 3, page.url_words);
  run_to_end(*file, add, "INSERT");
  add = statements.add_lead.get();
  sqlite3_bind_int64(add, 1, page.page_number);
  bind_text(add, 2, lead_of(page.body));
  run_to_end(*file, add, "INSERT");
}

void fulltext_remove_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_statements& statements = statements_of(file, "DELETE");
  begin_writing(*file, "DELETE");
  remove_entry(*file, statements, page_number, "DELETE");
}

bool fulltext_has_page(keyed_file* file, std::uint32_t page_number) {
  fulltext_statements& statements = statements_of(file, "QUERY");
  use_snapshot(*file);
  sqlite3_stmt* has = statements.has.get();
  sqlite3_bind_int64(has, 1, page_number);
  int result = sqlite3_step(has);
  sqlite3_reset(has);
  sqlite3_clear_bindings(has);
  if (result != SQLITE_ROW && result != SQLITE_DONE) keyed_engine_fatal("QUERY", result, file->db.get(), file->path);
  return result == SQLITE_ROW;
}

void fulltext_remove_pages_above(keyed_file* file, std::optional<std::uint32_t> highest) {
  fulltext_statements& statements = statements_of(file, "DELETE");
  begin_writing(*file, "DELETE");
  if (!highest) {
    for (sqlite3_stmt* statement :
         {statements.remove_all_pages.get(), statements.remove_all_titles.get(), statements.remove_all_leads.get()})
      run_to_end(*file, statement, "DELETE");
    return;
  }
  for (sqlite3_stmt* statement : {statements.remove_pages_above.get(), statements.remove_titles_above.get(),
                                  statements.remove_leads_above.get()}) {
    sqlite3_bind_int64(statement, 1, *highest);
    run_to_end(*file, statement, "DELETE");
  }
}
