// Text variables: named values that modules offer to the host's templates.
//
// A module registers a name with a routine; template texts hold references
// to names, and expansion puts each routine's text in place of its
// reference. A reference, as stored in option texts, is the byte 0x01, the
// letter 'N', one format byte, the variable's name and the byte 0x01. The
// format byte is kept for the text's author; the value is always put in
// whole.
//
// Concurrency: host thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Returns the variable's current value: a zero-terminated text that stays
// valid at least until the routine is called again.
using text_variable_routine = const char* (*)();

// Registers name (at most 31 characters, compared case-blind). A name that
// is registered again gets the new routine.
// REQUIRES: routine stays callable until the host ends.
void add_text_variable(const char* name, text_variable_routine routine);

// The text with every reference to a registered name replaced by a fresh
// call of its routine, references in their order. A reference to an
// unknown name, and an 0x01 that starts no complete reference, stay as they
// stand. Values are put in as they are, never scanned for references again.
// Returns a host buffer, valid until the next call of expand_text_variables;
// text may point into that buffer's previous result. nullptr counts as "".
const char* expand_text_variables(const char* text);

// A text split once into its literal runs and references, for a text that
// is expanded again and again (a page template): expanding it costs no
// search for references and no name lookups. Its fields are the host's; a
// caller keeps the value and hands it back.
struct prepared_text {
  struct piece {
    std::size_t begin = 0;  // a run of the text, [begin, end) ...
    std::size_t end = 0;
    text_variable_routine routine = nullptr;  // ... or, when set, a reference
  };
  std::string text;
  std::vector<piece> pieces;
  std::uint64_t registry_version = 0;  // names are looked up again after a change
};

// Prepares text (nullptr counts as "") for append_expanded.
prepared_text prepare_text(const char* text);

// Appends to out what expand_text_variables gives for the prepared text
// now: each reference's routine is called afresh, references in their
// order. After a name is registered (again) the text is prepared anew
// first, so the expansion always follows the registry.
void append_expanded(prepared_text& text, std::string& out);
