// Message files: the option source text that the host compiles and that the
// template tool edits.
//
// A message file is a sequence of option blocks:
//   comment text, NAME " {" first-language text "}" { "," [ "{" text "}" ] }
//   rest of line (type letter, parameters, help text), line end, blank lines.
// NAME is the last run of letters and digits before the brace, at most 8
// characters. Inside braces carriage returns are dropped, "~}" is "}", "~~"
// is "~", a "~" before "]" or "|" is dropped, any other "~" is itself. Lines
// end in CR LF or a bare LF.
//
// Format errors end the program through fatal_error (host/fatal.h):
//   "Option name \"%s...\" is too long in the .MSG file"   (first 8 characters)
//   "After \"%s {\", we can't find a normal \"}\" in the .MSG file"
// and, only when a language count is given (rewriting):
//   "There are more than %d languages defined for option\n%s in the .MSG file."
//   "The alternate language versions of %s in the .MSG file\nneed to be separated by commas"
//
// One thread only. Files are named by DOS paths (host/dos_path.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct message_block {
  std::string comment;  // what stands before the name, without surrounding line ends
  std::string name;
  std::string text;  // first language, unescaped
  // Each further language: its text, or none for a bare ",".
  std::vector<std::optional<std::string>> other_languages;
  std::string rest_of_line;  // after the texts, without the line end
};

struct message_contents {
  std::vector<message_block> blocks;
  std::string tail;  // text after the last block that starts none
};

struct message_read_rules {
  std::size_t text_limit = std::string::npos;  // first-language characters kept; more dropped
  int languages = 0;                           // > 0: check the further languages against this count
};

// Parses message-file bytes. Fatal on a format error (see above).
message_contents parse_message_text(std::string_view bytes, const message_read_rules& rules = {});

// Reads and parses a file; none when it cannot be opened.
std::optional<message_contents> read_message_file(const char* path, const message_read_rules& rules = {});

// The type letter of a block: the first non-blank character of the rest of
// the line, or when that is "(" the first non-blank after the next ")".
// '\0' when there is none.
char option_type_letter(std::string_view rest_of_line);

// True for the types whose whole text is the value (T text, S string).
bool whole_text_is_value(char type_letter);

// Where the value part of a text begins for the other types: the start of
// its last run of non-blank characters (0 when the text has no blank).
std::size_t value_part_offset(std::string_view text);

// Compiles NAME.MSG into a compiled option file (host/options.h): options
// numbered by their order from 1. Fatal when the source cannot be read
// ("CANNOT FIND \"%s\""), on a format error, or when the output cannot be
// written ("CAN'T WRITE \"%s\""); an existing output is replaced only when
// the new one is complete.
void compile_message_file(const char* msg_path, const char* mcv_path);

// Editing calls of the host library.

// The first-language text (at most 16383 characters) of the first block
// named `name` (case-blind); none when the file cannot be opened or has no
// such block.
std::optional<std::string> find_option_text(const char* path, const char* name);

// The same lookup with the text read up to 199 characters; returns its value
// part (from the start of its last word).
std::optional<std::string> find_option_value(const char* path, const char* name);

// Adds a pending change (copies kept). The first setcnf after an applyem
// starts a new list. More than 100 pending changes: fatal
// "SETCNF: TOO MANY CHANGES".
void setcnf(const char* name, const char* value);

// Rewrites the file with the pending changes applied: a T or S block's text
// is replaced, any other block's value part. The number of languages comes
// from the "NLingo=" line of MJRBBS.CFG in the current directory (fatal
// "CANNOT FIND MJRBBS.CFG" without it). An unreadable file is left alone. The
// new text goes to a temporary file TEMPnnnn.$$$ beside it, which replaces the
// file by renaming only when complete. Fatal: "APPLYEM: CAN'T OPEN TEMP FILE",
// "APPLYEM: CAN'T WRITE \"%s\"", "Disk full!".
void applyem(const char* path);
