// One indexer run from its command line to its closing log lines:
//   indexer ServerPath Domain
//   indexer LocalPath Domain ServerDrive
// Brings the index up to date with the web-page tree: sweep, walk, parse.
#pragma once

#include "common/product.h"

// Runs the indexer; the result is the program's exit status (always 0: a
// failure that ends the run early goes through fatal_error instead).
int run_indexer(int argc, char** argv);
