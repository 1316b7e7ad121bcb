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
