// The tools' banner and output region.
#include "tools/tool_screen.h"

#include "common/product.h"
#include "host/console.h"

namespace {

// Draws the banner, then confines later output to the rows below it; the banner comes first
// because it clears the screen.
constexpr int first_output_row = 4;
constexpr int last_output_row = 24;

}  // namespace

void show_tool_banner(const char* title) {
  clear_screen(0x0A);
  console_printf("\n%s %s\n", title, product_version);
  console_printf("%s\n", credit_line);
}

void start_tool_output_region() {
  set_output_region(first_output_row, last_output_row);
  move_cursor(0, first_output_row);
}

const char* program_file_name(const char* invoked_path) {
  const char* name = invoked_path;
  // A path ending in a separator gives an empty string; one without separators comes back whole.
  for (const char* p = invoked_path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}
