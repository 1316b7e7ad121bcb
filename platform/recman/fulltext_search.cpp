// Ranked search of the full-text file. Every matching page gets the bm25
// score of its body plus the bm25 score of its title and URL words, each
// table scoring its own columns (why: fulltext_statements.h); the best of
// them get their excerpts. Judged against one table with weighted title,
// URL and body columns, and against headings as a third title column, this
// ranked best (bench/relevance.md).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "index/fulltext.h"
#include "platform/recman/fulltext_match.h"
#include "platform/recman/fulltext_statements.h"
#include "platform/recman/status.h"

namespace {

inline constexpr int excerpt_tokens = 24;

// Columns of pages: title, url, body; the body alone scores here.
inline constexpr const char* body_score = "bm25(pages, 0.0, 0.0, 1.0)";
// Columns of titles: title, url.
inline constexpr const char* title_score = "bm25(titles, 1.0, 1.0)";

// The site is in texts: the join asks it of each matching page (CROSS JOIN
// keeps the matches outermost).
std::string matches_sql(bool by_site) {
  return std::string("SELECT pages.rowid, ") + body_score + " FROM pages" +
         (by_site ? " CROSS JOIN texts ON texts.page = pages.rowid" : "") + " WHERE pages MATCH ?1" +
         (by_site ? " AND texts.site = ?2" : "") + " ORDER BY pages.rowid";
}

struct scored_page {
  std::uint32_t page_number;
  double score;  // bm25: lower is better
};

bool ranks_before(const scored_page& a, const scored_page& b) {
  return a.score != b.score ? a.score < b.score : a.page_number < b.page_number;
}

int tokenizer_callback(void* context, int /*flags*/, const char* token, int length, int /*start*/, int /*end*/) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(token, static_cast<std::size_t>(length));
  return SQLITE_OK;
}

std::vector<std::string> tokens_of(keyed_file& file, std::string_view text) {
  fulltext_statements& statements = *file.fulltext;
  std::vector<std::string> tokens;
  int result = statements.tokenizer_methods.xTokenize(statements.tokenizer.get(), &tokens, FTS5_TOKENIZE_QUERY,
                                                      text.data(), static_cast<int>(text.size()), tokenizer_callback);
  if (result != SQLITE_OK) keyed_engine_fatal("QUERY", result, file.db.get(), file.path);
  return tokens;
}

// Runs a query whose rows are (page number, score), in page-number order.
template <typename OnRow>
void for_each_row(keyed_file& file, sqlite3_stmt* statement, OnRow on_row) {
  int result;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW)
    on_row(static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0)), sqlite3_column_double(statement, 1));
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_DONE) keyed_engine_fatal("QUERY", result, file.db.get(), file.path);
}

// The matching pages, in page-number order, with their body scores.
std::vector<scored_page> matching_pages(keyed_file& file, const std::string& match,
                                        const std::optional<std::uint32_t>& site) {
  fulltext_statements& statements = *file.fulltext;
  sqlite3_stmt* statement = site ? statements.matches_by_site.get() : statements.matches.get();
  bind_text(statement, 1, match);
  if (site) sqlite3_bind_int64(statement, 2, *site);
  std::vector<scored_page> pages;
  for_each_row(file, statement, [&](std::uint32_t page, double score) { pages.push_back({page, score}); });
  return pages;
}

// Adds the title and URL scores to the pages (in page-number order).
void add_title_scores(keyed_file& file, const std::string& match, std::vector<scored_page>& pages) {
  sqlite3_stmt* statement = file.fulltext->title_scores.get();
  bind_text(statement, 1, match);
  auto next = pages.begin();
  for_each_row(file, statement, [&](std::uint32_t page, double score) {
    while (next != pages.end() && next->page_number < page) ++next;
    if (next != pages.end() && next->page_number == page) next->score += score;
  });
}

std::string column_text(sqlite3_stmt* statement, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))) : std::string();
}

// Steps a statement that gives one row or none; the row's first column.
std::string single_text(keyed_file& file, sqlite3_stmt* statement) {
  std::string text;
  int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) text = column_text(statement, 0);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_ROW && result != SQLITE_DONE) keyed_engine_fatal("QUERY", result, file.db.get(), file.path);
  return text;
}

// The lead's first words, as an excerpt of a page whose lead holds none of
// the query's words.
std::string lead_start(const std::string& lead) {
  std::size_t end = 0;
  for (int words = 0; words < excerpt_tokens && end != std::string::npos; ++words) end = lead.find(' ', end + 1);
  return end == std::string::npos ? lead : lead.substr(0, end) + "...";
}

// A hit's title and excerpt; any of the query's words (any_match) marks the
// excerpt.
fulltext_hit hit_of(keyed_file& file, const std::string& any_match, std::uint32_t page_number) {
  fulltext_statements& statements = *file.fulltext;
  fulltext_hit hit{page_number, {}, {}};
  sqlite3_bind_int64(statements.title.get(), 1, page_number);
  hit.title = single_text(file, statements.title.get());
  bind_text(statements.excerpt.get(), 1, any_match);
  sqlite3_bind_int64(statements.excerpt.get(), 2, page_number);
  hit.excerpt = single_text(file, statements.excerpt.get());
  if (hit.excerpt.empty()) {
    sqlite3_bind_int64(statements.lead.get(), 1, page_number);
    hit.excerpt = lead_start(single_text(file, statements.lead.get()));
  }
  return hit;
}

}  // namespace

void prepare_search_statements(keyed_file& file, fulltext_statements& statements) {
  statements.matches = prepare(file, matches_sql(false));
  statements.matches_by_site = prepare(file, matches_sql(true));
  statements.title_scores =
      prepare(file, std::string("SELECT rowid, ") + title_score + " FROM titles WHERE titles MATCH ?1 ORDER BY rowid");
  statements.excerpt = prepare(file, "SELECT snippet(leads, 0, x'02', x'03', '...', " + std::to_string(excerpt_tokens) +
                                         ") FROM leads WHERE leads MATCH ?1 AND rowid = ?2");
  statements.title = prepare(file, "SELECT title FROM texts WHERE page = ?1");
  statements.lead = prepare(file, "SELECT lead FROM lead_texts WHERE page = ?1");
}

fulltext_result fulltext_search(keyed_file* file, const fulltext_query& query, std::uint32_t offset,
                                std::uint32_t limit) {
  statements_of(file, "QUERY");
  finish_fulltext_writes(*file);
  fulltext_result result;
  match_expressions match =
      match_expressions_of(query, [file](std::string_view text) { return tokens_of(*file, text); });
  if (match.pages.empty()) return result;
  use_snapshot(*file);
  // All of it from one snapshot, also outside a session.
  bool own_snapshot = !file->snapshot && !file->in_transaction;
  if (own_snapshot) open_snapshot(*file);
  std::vector<scored_page> pages = matching_pages(*file, match.pages, query.site_number);
  result.total = static_cast<std::uint32_t>(pages.size());
  std::size_t end = std::min<std::size_t>(pages.size(), std::size_t{offset} + limit);
  if (offset < end) {
    add_title_scores(*file, match.any_term, pages);
    std::partial_sort(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(end), pages.end(), ranks_before);
    for (std::size_t place = offset; place < end; ++place)
      result.hits.push_back(hit_of(*file, match.any_term, pages[place].page_number));
  }
  if (own_snapshot) close_snapshot(*file);
  return result;
}
