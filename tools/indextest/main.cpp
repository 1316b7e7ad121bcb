// indextest: what the index answers for one keyword.
#include "common/program_flags.h"
#include "tools/indextest/indextest_run.h"

namespace {

// Gives the shared flag handler the first look at the command line and returns 0 when it answered;
// otherwise run_indextest gets the same arguments and supplies the exit status.
constexpr const char* usage =
    "Usage: indextest keyword\n"
    "Lists the pages whose keywords equal the word, then those whose keywords begin\n"
    "with it, on the screen and in RESULT.TXT. Run it in the directory of the index files.\n"
    "  --help       this text    --version   version and build\n";

}  // namespace

int main(int argc, char** argv) {
  if (standard_flag_answered(argc, argv, "indextest", usage)) return 0;
  return run_indextest(argc, argv);
}
