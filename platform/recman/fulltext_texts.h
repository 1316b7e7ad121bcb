// The texts the full-text file keeps of each page, as the engine's indexes
// read them back. The body is stored in two parts: its lead, the start that
// excerpts are cut from, as it is (a search reads it for each hit), and the
// rest deflated: the engine indexes the whole body, and must read it again
// to take a changed page's words out of its indexes, but nothing else reads
// past the lead. An SQL function puts the body together again inside the
// file's own view (fulltext.cpp).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>

// The lead's length: an excerpt costs time by the length of the text it is
// cut from, so the lead holds only what an excerpt near a page's start needs.
inline constexpr std::size_t lead_bytes = 2048;

// The body's start up to a word break (a word cut in two would match words
// the page does not hold): the body itself when it is no longer than
// lead_bytes.
std::string_view lead_of(std::string_view body);

// The text deflated, as the texts table stores the rest of a body beside
// its length.
std::string packed_text(std::string_view text);

// Registers whole_body(lead, packed rest, length of the rest) on a
// connection of a full-text file: the lead followed by the rest inflated. A
// packed rest that does not inflate to its length fails the statement
// (SQLITE_CORRUPT).
int register_text_functions(sqlite3* db);
