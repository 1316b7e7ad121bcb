// One run of the template set tool, from its command line:
//   msgsets Import|Export <otherfile> <set>     msgsets Clear <set>
// Works on QS_WWW.MSG in the current directory. Returns the exit status (0).
#pragma once

int run_msgsets(int argc, char** argv);

// The set number as typed: leading blanks and a sign allowed, digits up to
// the first other character; no leading digits reads as 0.
int read_set_number(const char* text);
