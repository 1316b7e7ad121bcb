// Inside the full-text file: its tables and the statements a handle keeps
// prepared. fulltext.cpp makes the file and changes its entries (a writer's
// on its own thread, fulltext_writes.h), fulltext_search.cpp ranks and cuts
// excerpts.
//
// Table texts holds what is stored of each page (rowid: the page number):
// its site, title, URL words, and its body as its lead and the rest, each
// deflated (fulltext_texts.h). The three full-text tables index those texts
// and read them back from texts (titles), from the view lead_texts, which
// inflates each lead (leads), or from the view page_texts, which puts each
// body together again (pages), each under the page number as rowid. Table
// pages indexes title, URL words and body: it decides which pages match and
// scores the body. Table titles indexes the title and URL words again and
// scores them on their own; table leads indexes the body's start, which the
// excerpts are cut from. The engine's bm25 adds up the weighted counts of
// all columns before its saturation and divides by the whole row's length,
// so in one table a title weighs next to nothing on a long page; scored
// apart, an exact title ranks the page where a reader looks for it.
#pragma once

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string_view>

#include "platform/recman/fulltext_writes.h"
#include "platform/recman/keyed_file_handle.h"

// Deletes a tokenizer through its own methods.
struct tokenizer_release {
  void (*delete_tokenizer)(Fts5Tokenizer*) = nullptr;
  void operator()(Fts5Tokenizer* tokenizer) const { delete_tokenizer(tokenizer); }
};

struct fulltext_statements {
  owned_statement add_text;
  owned_statement add_page;
  owned_statement add_title;
  owned_statement add_lead;
  // One a table, the full-text tables before the texts they read back.
  std::array<owned_statement, 4> remove_entry;
  std::array<owned_statement, 4> remove_entries_above;
  owned_statement has;
  // fulltext_search.cpp's
  owned_statement matches;
  owned_statement matches_by_site;
  owned_statement title_scores;
  owned_statement excerpt;  // the lead cut around any matched term
  owned_statement title;
  owned_statement lead;  // the whole lead, where no term is in it
  // The engine's own tokenizer, so query words are cut as the text was.
  fts5_tokenizer tokenizer_methods{};
  std::unique_ptr<Fts5Tokenizer, tokenizer_release> tokenizer;
  // Whether this writer handed entries over since it opened the file.
  bool wrote = false;
  // A writer's adds and removals (null for a reader). Last: its thread ends
  // before the statements it runs go.
  std::unique_ptr<fulltext_writes> writes;
};

// Waits for the writes handed over to the file's thread, then raises the
// failure that stopped it, if one did, as the call that handed it over would
// have: the writer's thread may use the connection again once it returns.
void finish_fulltext_writes(keyed_file& file);
// At a commit point: the file's commit, and the fold of its log when it has
// grown, are handed to its thread, after the writes before them, so that
// they run beside the commits of the files before it in the order;
// commit_file waits for them. Nothing for any other file.
void start_fulltext_commit(keyed_file& file);

// At a writer's close, after its last commit: when it changed entries, the
// pages the engine freed are given back to the file system, in a
// transaction of their own (the last commit's merges free pages too); a
// run that changed nothing costs nothing. Nothing for any other file.
void give_back_free_pages(keyed_file& file);

// Prepares the statements of fulltext_search.cpp.
void prepare_search_statements(keyed_file& file, fulltext_statements& statements);

// The statements of a full-text handle; fatal (status 3) for any other.
fulltext_statements& statements_of(keyed_file* file, const char* operation);
// Binds text that outlives the statement's run.
void bind_text(sqlite3_stmt* statement, int index, std::string_view text);
