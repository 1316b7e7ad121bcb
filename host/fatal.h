// The host library's last-resort stops.
//
// fatal_error is how every unrecoverable failure ends a program: record
// manager errors, option reader errors, out of memory. It shows the message
// on the console (restoring the terminal first), appends it with the date and
// time to CATASTRO.TXT in the current directory, and exits with status 90.
// The message is plain text, never a format.
#pragma once

[[noreturn]] void fatal_error(const char* message);

// fatal_error with a detail for the log only: CATASTRO.TXT gets the message's
// line, then detail on an indented line of its own; the console shows the
// message alone.
[[noreturn]] void fatal_error_with_detail(const char* message, const char* detail);

// The out-of-memory stop: its report begins "There is not enough memory to
// continue." and it ends the program as fatal_error does.
[[noreturn]] void out_of_memory();

// A routine run by fatal_error before the message is shown, so that a
// full-screen console can put the terminal back; nullptr for none.
void set_fatal_cleanup(void (*cleanup)());

// A routine run by fatal_error with the message after CATASTRO.TXT has it,
// so that a program can note its stop in its own log too; nullptr for none.
// It must not end the program itself, and a fatal_error inside it does not
// call it again.
void set_fatal_report(void (*report)(const char* message));
