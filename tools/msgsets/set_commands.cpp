// Import, Export and Clear of one template set.
#include "tools/msgsets/set_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos_files.h"
#include "host/dos_path.h"
#include "host/message_file.h"
#include "tools/msgsets/template_set.h"

namespace {

// Moves a template set by queuing one setcnf change per option and then applying them to a single
// target file with applyem. Import and export share copy_option with the names swapped: the other
// file uses base names, the module's file adds the digit, so set 3 keeps its hit limit in
// MAXHITS2.
std::string with_digit(const char* base_name, int digit) { return base_name + std::to_string(digit); }

// One option copied from one file into a pending change of another name; a
// lookup that finds nothing changes nothing.
void copy_option(const char* from_file, const std::string& from_name, const std::string& to_name, bool value_only) {
  auto found =
      value_only ? find_option_value(from_file, from_name.c_str()) : find_option_text(from_file, from_name.c_str());
  if (found) setcnf(to_name.c_str(), found->c_str());
}

// Compares resolved host paths rather than the names as typed; a name that does not resolve counts
// as a different file.
bool same_file(const char* a, const char* b) {
  auto path_a = host_path(a);
  auto path_b = host_path(b);
  return path_a && path_b && *path_a == *path_b;
}

}  // namespace

void import_set(const char* other_file, int digit) {
  copy_option(other_file, "MAXHITS", with_digit("MAXHITS", digit), true);
  for (const char* name : template_text_names) copy_option(other_file, name, with_digit(name, digit), false);
  applyem(module_message_file);
}

bool export_set(const char* other_file, int digit) {
  if (same_file(other_file, module_message_file)) return false;
  std::FILE* out = open_stream(other_file, "wb");
  if (!out) return false;
  std::string skeleton = exported_set_skeleton(digit + 1);
  bool written = std::fwrite(skeleton.data(), 1, skeleton.size(), out) == skeleton.size();
  // fclose stands first so that the stream is closed even after a short write, and a failed final
  // flush also counts as failure.
  written = std::fclose(out) == 0 && written;
  if (!written) {
    delete_file(other_file);
    return false;
  }

  copy_option(module_message_file, with_digit("MAXHITS", digit), "MAXHITS", true);
  for (const char* name : template_text_names) copy_option(module_message_file, with_digit(name, digit), name, false);
  applyem(other_file);
  return true;
}

void clear_set(int digit, char* work_buffer, int work_buffer_size) {
  setcnf(with_digit("MAXHITS", digit).c_str(), default_max_hits);
  for (int i = 0; i < template_text_options; ++i) {
    std::string text = default_template_text(i);
    // Keeps one byte for the terminator: a 16384-byte buffer takes at most 16383 characters, and a
    // longer text is cut there.
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(work_buffer_size - 1));
    std::memcpy(work_buffer, text.data(), length);
    work_buffer[length] = '\0';
    setcnf(with_digit(template_text_names[i], digit).c_str(), work_buffer);
  }
  applyem(module_message_file);
}
