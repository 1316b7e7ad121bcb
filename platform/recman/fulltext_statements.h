// Inside the full-text file: its two tables and the statements a handle
// keeps prepared. fulltext.cpp makes the file and changes its entries,
// fulltext_search.cpp ranks and cuts excerpts.
//
// Table pages holds each page's title, URL words and body (rowid: the page
// number; site: stored, not indexed): it decides which pages match and
// scores the body. Table titles holds the title and URL words again and
// scores them on their own; table leads holds the body's start, which the
// excerpts are cut from. The engine's bm25 adds up the
// weighted counts of all columns before its saturation and divides by the
// whole row's length, so in one table a title weighs next to nothing on a
// long page; scored apart, an exact title ranks the page where a reader
// looks for it.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "platform/recman/keyed_file_handle.h"

struct fulltext_statements {
  sqlite3_stmt* add_page = nullptr;
  sqlite3_stmt* add_title = nullptr;
  sqlite3_stmt* add_lead = nullptr;
  sqlite3_stmt* remove_page = nullptr;
  sqlite3_stmt* remove_title = nullptr;
  sqlite3_stmt* remove_lead = nullptr;
  sqlite3_stmt* has = nullptr;
  sqlite3_stmt* remove_pages_above = nullptr;
  sqlite3_stmt* remove_titles_above = nullptr;
  sqlite3_stmt* remove_leads_above = nullptr;
  sqlite3_stmt* remove_all_pages = nullptr;
  sqlite3_stmt* remove_all_titles = nullptr;
  sqlite3_stmt* remove_all_leads = nullptr;
  // fulltext_search.cpp's
  sqlite3_stmt* matches = nullptr;
  sqlite3_stmt* matches_by_site = nullptr;
  sqlite3_stmt* title_scores = nullptr;
  sqlite3_stmt* excerpt = nullptr;  // the lead cut around any matched term
  sqlite3_stmt* title = nullptr;
  sqlite3_stmt* lead = nullptr;  // the lead as it is, where no term is in it
  // The engine's own tokenizer, so query words are cut as the text was.
  fts5_tokenizer tokenizer_methods{};
  Fts5Tokenizer* tokenizer = nullptr;
};

// Prepares the statements of fulltext_search.cpp.
void prepare_search_statements(keyed_file& file, fulltext_statements& statements);

// The statements of a full-text handle; fatal (status 3) for any other.
fulltext_statements& statements_of(keyed_file* file, const char* operation);
// Steps a statement to its end, then resets it and its bindings.
void run_to_end(keyed_file& file, sqlite3_stmt* statement, const char* operation);
// Binds text that outlives the statement's run.
void bind_text(sqlite3_stmt* statement, int index, std::string_view text);
