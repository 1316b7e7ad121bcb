// The three commands of the template set tool. Each edits message files
// only through the host library's lookups and its setcnf / applyem
// (host/message_file.h), so a file is replaced only once its new copy is
// complete. digit is the set number minus 1 (0..9), the digit the set's
// options carry in the module's message file.
#pragma once

inline constexpr const char* module_message_file = "QS_WWW.MSG";

// Copies set digit+1 from other_file (an exported file: options under their
// base names) into the module's message file. An option other_file lacks is
// left as it is.
void import_set(const char* other_file, int digit);

// Writes set digit+1 of the module's message file into other_file, replacing
// it. False, with nothing left behind, when other_file cannot be created or
// written, or is the module's message file itself (exporting over it would
// lose every other option).
bool export_set(const char* other_file, int digit);

// Resets set digit+1 to the default templates and MAXHITS 10. work_buffer
// (work_buffer_size bytes) is where each default text is assembled.
void clear_set(int digit, char* work_buffer, int work_buffer_size);
