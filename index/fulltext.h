// The full-text file of the ranked search, as the system sees it.
//
// One file beside the index (QS_WWWF.DAT) holds the text of every indexed
// page under its page number: title, the words of its URL and its body
// (headings are part of the body's text), as UTF-8. The engine behind it
// ranks the pages that match a query by relevance (the title and the URL
// words weigh more than the body) and cuts an excerpt around the matched
// words. The indexer is its only
// writer; the module reads it.
//
// A full-text file is a keyed_file handle of its own kind: keyed_open_mode
// (index/keyed_file.h) decides how the next open opens it (-2 read-only),
// keyed_commit_point commits it before the files after it in the order given
// (on the handle's own thread, beside the files before it; the indexer passes
// it after the keyword file and before the page file, so a page record is
// never durable before its text), close_keyed_file closes it (a writer's
// close after a run that changed entries gives back the file's free space),
// and a read-only handle joins the host's read sessions
// (platform/recman/read_session.h) like any keyed file. The record operations
// of keyed files (query_key, insert_record, ...) are not for it (on a
// selected full-text file they end the program with status 3), and the calls
// below take the handle directly: they do not use or change the current
// keyed file.
//
// Concurrency and crash safety are those of keyed files: one writer process
// and any number of readers, one consistent snapshot per read session, a
// crash loses only what followed the last commit.
//
// Failures: every engine failure ends the program through fatal_error with
// "BTRIEVE <op> ERROR <status> ON FILE "<path>"", as keyed files do. A
// failure on the handle's thread (a page's add or removal, a commit point's
// commit) ends it from the caller's thread, at its next call on the file or
// commit of it, with the text the call that handed the work over would give;
// nothing after it is committed. No query
// text can cause an engine failure: queries are built from the terms below,
// never from a visitor's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/keyed_file.h"

// Opens the full-text file at path (a host path), creating it empty when it
// is missing (also for a read-only open, so that a search before the first
// indexer run finds nothing). A file of another format is refused like a
// keyed file of an earlier layout (OPEN ERROR 32). The file does not become
// the current keyed file.
keyed_file* open_fulltext_file(const char* path);

// One page's text, all UTF-8 without control characters.
struct fulltext_page {
  std::uint32_t page_number = 0;
  std::uint32_t site_number = 0;
  std::string title;
  std::string url_words;  // the words of the page's path, blank-separated
  // Not stored apart: the body holds them, and they rank as body text
  // (weighed like the title, they put the wanted page lower).
  std::string headings;
  std::string body;
};

// Stores a page's text; an entry with the same page number is replaced.
// The engine's work is done on a thread of the handle's own: the call only
// hands the page over (waiting while the handle holds its most pages in
// waiting) and returns. The next commit of the file holds it; every call
// below sees it.
void fulltext_add_page(keyed_file* file, fulltext_page page);

// Removes the page's entry; nothing happens when it has none. Handed over
// like an add, after the adds before it.
void fulltext_remove_page(keyed_file* file, std::uint32_t page_number);

// Whether the file holds an entry for the page number.
bool fulltext_has_page(keyed_file* file, std::uint32_t page_number);

// Removes every entry whose page number is above highest; every entry when
// highest is empty (no page records at all). The orphans a crash can leave.
void fulltext_remove_pages_above(keyed_file* file, std::optional<std::uint32_t> highest);

// One term of a query: a word, or a phrase (its words in order, next to each
// other in the text). Words are matched as the engine cuts text into words:
// letter case and diacritics do not count, so "uber" finds "Über". A word
// the engine cuts into several is matched as a phrase of them; a word it
// cuts into none is dropped, and a term left without words is dropped.
struct fulltext_term {
  std::vector<std::string> words;  // UTF-8, as the visitor typed them
  // The last word also matches longer words it begins. A short prefix makes
  // the engine visit every word it begins, so the shorter, the slower
  // (bench/index.md).
  bool prefix = false;
  bool excluded = false;  // pages holding the term are left out
};

// A query: every term that is not excluded must match, no excluded term may.
// A query without a term that is not excluded matches nothing.
struct fulltext_query {
  std::vector<fulltext_term> terms;
  std::optional<std::uint32_t> site_number;  // only pages of this site
};

struct fulltext_hit {
  std::uint32_t page_number = 0;
  std::string title;  // the stored title, UTF-8
  // A piece of the page's text around the matched words, UTF-8; each matched
  // word stands between the bytes 0x02 and 0x03; "..." marks a cut. It is
  // cut from the first 2 KB of the body (an excerpt costs time by the length
  // of the text it is cut from): when the matched words lie only further
  // on, or only in the title, it is the body's start without marks.
  std::string excerpt;
};

struct fulltext_result {
  std::uint32_t total = 0;         // every page that matches
  std::vector<fulltext_hit> hits;  // at most limit, best first, from place offset
};

// The matching pages in order of relevance, each page once: total counts
// them all, hits holds those at places offset .. offset + limit - 1. The
// count and the hits come from one snapshot of the file. A query without an
// included term (after dropping words without tokens) gives total 0 without
// asking the engine.
fulltext_result fulltext_search(keyed_file* file, const fulltext_query& query, std::uint32_t offset,
                                std::uint32_t limit);
