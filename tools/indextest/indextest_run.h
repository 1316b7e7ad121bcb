// One run of the index tester, from its command line: indextest <keyword>.
// Searches QS_WWWK.DAT and QS_WWWP.DAT in the current directory, shows the
// hits and writes them to RESULT.TXT. Returns the exit status (0).
#pragma once

int run_indextest(int argc, char** argv);
