// msgsets: import, export or clear one template set of QS_WWW.MSG.
#include "common/program_flags.h"
#include "tools/msgsets/msgsets_run.h"

namespace {

// Answers the standard flags itself and leaves every other command line to run_msgsets, whose
// result is the exit status.
constexpr const char* usage =
    "Usage: msgsets Import otherfile.msg n    set n (1-10) from otherfile into QS_WWW.MSG\n"
    "       msgsets Export otherfile.msg n    set n of QS_WWW.MSG into a new message file\n"
    "       msgsets Clear n                   set n back to the built-in templates\n"
    "Run it in the host directory (it needs QS_WWW.MSG and MJRBBS.CFG). otherfile is a\n"
    "DOS path (C:\\DIR\\FILE.MSG), a name in the current directory, or a Linux path on a\n"
    "drive that DOS_DRIVES maps.\n"
    "  --help       this text    --version   version and build\n";

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the run, which stops with an error status when QS_WWW.MSG is absent; this
  // way help works in any directory.
  if (standard_flag_answered(argc, argv, "msgsets", usage)) return 0;
  return run_msgsets(argc, argv);
}
