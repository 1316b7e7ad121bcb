/*
 * Answers the standard flags with the usage text and otherwise passes the command line unchanged
 * to run_indexer, whose result becomes the exit status.
 */
#include "common/program_flags.h"
#include "indexer/indexer_run.h"

namespace {

constexpr const char* usage =
    "Usage: indexer ServerPath Domain\n"
    "       indexer LocalPath Domain ServerDrive\n"
    "Brings the search index up to date with the web pages under the path.\n"
    "  ServerPath   the page tree as the host sees it, e.g. C:\\WGSERV\\WWW\n"
    "  LocalPath    the same tree as this machine sees it, e.g. O:\\WEB\n"
    "  Domain       what links put in front of the pages, e.g. www.example.org\n"
    "  ServerDrive  the drive letter the host sees the tree on (second form)\n"
    "Run it in the host directory (it reads QS_WWW.MCV). Drives: DOS_DRIVES=\"C=/srv/bbs;O=/mnt/web\".\n"
    "  --help       this text    --version   version and build\n"
    "Exit status: 0 done, 1 no option file, 2 wrong command line, 90 fatal (see CATASTRO.TXT).\n";

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that an answered flag ends the program with status 0 before run_indexer starts
  // the console and logs "Start".
  if (standard_flag_answered(argc, argv, "indexer", usage)) return 0;
  return run_indexer(argc, argv);
}
