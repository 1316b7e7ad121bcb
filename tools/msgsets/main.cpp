// msgsets: import, export or clear one template set of QS_WWW.MSG.
#include "tools/msgsets/msgsets_run.h"

int main(int argc, char** argv) { return run_msgsets(argc, argv); }
