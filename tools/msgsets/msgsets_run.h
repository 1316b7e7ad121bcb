// One run of the template set tool, from its command line:
//   msgsets Import|Export <otherfile> <set>     msgsets Clear <set>
// Works on QS_WWW.MSG in the current directory. Returns the exit status (0).
#pragma once

int run_msgsets(int argc, char** argv);
