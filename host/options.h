// The host library's option reader: settings and texts by number.
//
// A program's settings live in a compiled option file (NAME.MCV, made from
// NAME.MSG by compile_message_file in host/message_file.h). Options are
// numbered from 1 in the order of the message file. The reader keeps one
// current option file; every read goes to it. select_option_file and
// reselect_option_file nest: each select remembers the file that was current
// and the matching reselect puts it back.
//
// Failures are never returned: every error ends the program through
// fatal_error (host/fatal.h) with one of these texts, where %s is the path of
// the file as it was opened and %d the option number:
//   "CANNOT FIND \"%s\""                  open: no such file
//   "DAMAGED OPTION FILE \"%s\""          open: not a compiled option file
//   "ERROR IN NUMERIC OPT %d IN %s"       option_number: not a number
//   "NUMERIC OPT %d IN %s OUT OF RANGE"   option_number: outside low..high
//   "ERROR IN YES/NO OPTION %d IN %s"     option_yes_no: not Y... or N...
//   "NO OPTION %d IN %s"                  any read: the file has no such option
//   "INIMSG NOT CALLED"                   any read: no option file current
//   "RESELECT WITHOUT SELECT"             reselect with nothing to put back
//
// Texts are 8-bit bytes; text-variable references (0x01 'N' format-byte
// name 0x01) are kept as they are. One thread only.
#pragma once

struct option_file;  // opaque

// Opens a compiled option file and makes it current (the previous current
// file is not remembered; use select_option_file for that). A bare name (no
// "\", "/" or ":") is sought in the directory named by the environment
// variable MCVPATH, and in the current directory when it is not there (or
// MCVPATH is unset). Paths are DOS paths.
option_file* open_option_file(const char* name);

// Makes `file` current, remembering the current one for the next reselect.
// REQUIRES: file came from open_option_file and is not closed.
void select_option_file(option_file* file);

// Makes the file current that was current before the matching select.
void reselect_option_file();

// A select whose reselect comes at the end of the scope, on every way out of
// it.
struct option_file_selection {
  explicit option_file_selection(option_file* file) { select_option_file(file); }
  ~option_file_selection() { reselect_option_file(); }
  option_file_selection(const option_file_selection&) = delete;
  option_file_selection& operator=(const option_file_selection&) = delete;
};

// Frees the file. If it was current, or is remembered by a pending select,
// those places become "no file" (a later read is "INIMSG NOT CALLED").
// Texts already returned stay valid. nullptr is ignored.
void close_option_file(option_file* file);

// Numeric option n: its value part (the text from its last word on, see
// host/message_file.h) is a decimal number, blanks around it and a sign
// allowed, checked against low..high.
int option_number(int n, int low, int high);

// Yes/no option n: true for a value part beginning with Y, false for N
// (either case).
bool option_yes_no(int n);

// A new private copy (malloc) of option n's first-language text (for a
// string option, its value). The caller frees it.
char* option_string(int n);

// Option n's first-language text, in the reader's text buffer: writable, cut
// to the buffer size minus one, valid until the next option_text or
// option_text_variant call, and still valid after close_option_file.
char* option_text(int n);

// The same for the text meant for the current user's language; the compiled
// file holds the first language only, so this is that text.
char* option_text_variant(int n);

// Number of options in the current file: options appended in a later
// version are read only when the file has them, so an older file keeps its
// behaviour.
int option_count();

// Sets the size in bytes of the text buffer (default 16384; at least 1).
// Takes effect at the next option_text call.
void set_option_text_size(int bytes);

// Removes ANSI escape sequences (ESC [ parameters final-letter, or ESC and
// one character) from a zero-terminated text, in place.
void strip_ansi(char* text);
