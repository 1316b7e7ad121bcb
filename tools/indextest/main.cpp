// indextest: what the index answers for one keyword.
#include "tools/indextest/indextest_run.h"

int main(int argc, char** argv) { return run_indextest(argc, argv); }
