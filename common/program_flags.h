// --help and --version, which every program answers before it looks at its
// own arguments: a script can ask what a program is without starting it.
#pragma once

// When the only argument is --help or --version: prints the usage text (or
// the program's name, version and build) on standard output and returns
// true; the program then ends with exit status 0. Otherwise false.
bool standard_flag_answered(int argc, char** argv, const char* program, const char* usage);

// Exit statuses shared by the programs: a usage screen (a wrong command
// line) and a stop because something the run needs is missing.
inline constexpr int exit_usage = 2;
inline constexpr int exit_missing = 1;
