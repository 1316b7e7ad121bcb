// The two spellings of one path: the web's (lower case, "/") and DOS's
// (upper case, "\"), and the directory part of a DOS path.
//
// Letters are ASCII only (host/text.h). REQUIRES: every text argument is
// zero-terminated.
#pragma once

#include <string>

// Lower-cases text in place, then turns every "\" into "/"; returns text.
char* to_url_form(char* text);

// Upper-cases text in place, then turns every "/" into "\"; returns text.
char* to_dos_form(char* text);

// The same for every byte of a string, a zero included; return text.
std::string& to_url_form(std::string& text);
std::string& to_dos_form(std::string& text);

// Copies at most the first 119 characters of path into one static 120-byte
// buffer and ends the copy where its last "\" stands, so the directory comes
// without a trailing "\" ("\PAGE.HTM" gives the empty text; a path without
// one is kept whole); returns the copy. It stays valid, and may be changed in
// place within its length, until the next call. Not for use by two threads.
char* directory_of(const char* path);
