// The texts the full-text file keeps of each page, as the engine's indexes
// read them back. The body is stored deflated in two streams: its lead, the
// start that excerpts are cut from (a search inflates it for each hit, and a
// stream of its own keeps that to its 2 KB), and the rest: the engine
// indexes the whole body, and must read it again to take a changed page's
// words out of its indexes, but nothing else reads past the lead. An SQL
// function inflates them again inside the file's own views (fulltext.cpp).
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

// The text deflated, as the texts table stores a lead or a rest beside its
// length.
std::string packed_text(std::string_view text);

// Registers inflated(packed, length, ...) on a connection of a full-text
// file: the texts of its pairs of packed text and length, inflated and
// joined in order. A packed text that does not inflate to its length, or
// arguments that are not such pairs, fail the statement (SQLITE_CORRUPT).
int register_text_functions(sqlite3* db);
