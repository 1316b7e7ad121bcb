#include "indexer/indexer_run.h"

int main(int argc, char** argv) { return run_indexer(argc, argv); }
