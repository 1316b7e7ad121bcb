// The index tester's run: banner, usage, the search, the closing screen.
#include "tools/indextest/indextest_run.h"

#include <cstdio>

#include "common/program_flags.h"
#include "host/console.h"
#include "host/dos_files.h"
#include "host/keyboard.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "tools/indextest/index_search.h"
#include "tools/tool_screen.h"

namespace {

// Carries one keyword search from banner to closing screen. The argument count is checked first;
// then both index files are opened and passed to search_index with a result stream that may be
// null. The usage exit and the normal one both show the cursor and call console_end before
// returning.
constexpr const char* title = "Crawlmar Tester";
constexpr int read_only_mode = -2;  // the tester never changes the index

void print_usage(const char* program) {
  console_printf("\nUsage:\n          %s <keyword>\n", program);
  console_printf("Example:\n          %s Worldgroup\n", program);
}

}  // namespace

int run_indextest(int argc, char** argv) {
  console_start();
  show_tool_banner(title);
  // argc includes the program name, so one keyword makes it 2; two keywords make it 3 and are
  // reported as 2.
  if (argc != 2) {
    print_usage(program_file_name(argc > 0 ? argv[0] : "indextest"));
    console_printf("\nGive exactly one keyword (%d arguments given).\n", argc - 1);
    show_cursor();
    console_end();
    return exit_usage;
  }
  const char* word = argv[1];

  start_tool_output_region();
  keyed_open_mode(read_only_mode);
  keyed_file* keyword_file = open_keyed_file("QS_WWWK.DAT", keydat::size);
  keyed_file* page_file = open_keyed_file("QS_WWWP.DAT", pagedat::size);

  // Without RESULT.TXT the search still shows its hits on the screen.
  std::FILE* result_file = open_stream("RESULT.TXT", "wb");
  search_index(word, keyword_file, page_file, result_file);
  // Closing before the wait for a key flushes the hits to the file while the screen still shows
  // them.
  if (result_file) std::fclose(result_file);

  console_print("\nPress any key\n");
  read_key();
  release_output_region();
  show_tool_banner(title);
  console_print("\nSearch Result Written to RESULT.TXT\n");

  close_keyed_file(keyword_file);
  close_keyed_file(page_file);
  show_cursor();
  console_end();
  return 0;
}
