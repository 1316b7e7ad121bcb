// The host library's last-resort stops.
//
// fatal_error is how every unrecoverable failure ends a program: record
// manager errors, option reader errors, out of memory. It shows the message
// on the console (restoring the terminal first), appends it with the date and
// time to CATASTRO.TXT in the current directory, and exits with status 90.
// The message is plain text, never a format.
#pragma once

[[noreturn]] void fatal_error(const char* message);

// The out-of-memory stop: its report begins "There is not enough memory to
// continue." and it ends the program as fatal_error does.
[[noreturn]] void out_of_memory();

// A routine run by fatal_error before the message is shown, so that a
// full-screen console can put the terminal back; nullptr for none.
void set_fatal_cleanup(void (*cleanup)());
