// The screen conventions shared by the command-line tools: the banner that
// opens and closes every run, the scrolling region under it, and the
// program's own name for the usage text.
#pragma once

// Clears the screen (attribute 0x0A), then prints an empty line, the title
// with the product version after a blank, and the credit line. The cursor ends at
// column 0 of row 3.
void show_tool_banner(const char* title);

// Results scroll in rows 4 to 24 so the banner stays; cursor at column 0 of row 4.
void start_tool_output_region();

// The invoked name without its directory: what follows the last backslash,
// slash or colon. Points into invoked_path.
const char* program_file_name(const char* invoked_path);
