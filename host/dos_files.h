// Files by DOS path: make and delete, test, open as a stream, print to it.
//
// Paths are DOS paths, resolved as host_path does (host/dos_path.h), so a
// name matches its file whatever the case on disk and a new file is created
// with the case given. Streams are ordinary C streams: read, write and close
// them with the standard calls.
//
// Modes are those of fopen ("r", "w", "a", with "+" and "b"), plus DOS text
// mode "t": reading drops every carriage return and ends at the first Ctrl-Z
// byte (26), writing turns each line feed into CR LF. A mode without "t" is
// binary. Text streams are read-only or write-only ("rt", "wt", "at"): a
// text mode with "+" is refused, and text streams cannot seek.
//
// Safe from any thread, as host_path is; a stream belongs to one thread at
// a time.
#pragma once

#include <cstdio>

// Creates a directory; its parent must exist. True when it was made.
bool make_directory(const char* path);

// Deletes an ordinary file (never a directory). True when it was deleted.
bool delete_file(const char* path);

// True when the path names an existing ordinary file.
bool file_exists(const char* path);

// Opens a stream, or returns nullptr (errno set) when the path cannot be
// resolved, the mode is not one of the above, or the file cannot be opened.
std::FILE* open_stream(const char* path, const char* mode);

// Flushes a binary stream and ends its file at the current position, so a
// file rewritten in place keeps nothing of a longer old content. True when
// done; false for a text stream or when the file cannot be cut.
bool end_file_here(std::FILE* stream);

// fprintf to an open stream; the result is fprintf's. REQUIRES: format is
// the program's own text, never one that came from outside.
int print_stream(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
