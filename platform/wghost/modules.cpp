// Module records in enrolment order; the host calls their slots from its one
// thread, so the list needs no lock.
#include "platform/wghost/modules.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/dos_files.h"
#include "host/module.h"
#include "host/text.h"
#include "platform/wghost/module_call.h"

namespace {

// Built on first use, so a module that enrols during static initialisation finds the list ready.
// It holds bare pointers: a record must stay alive until forget_modules.
std::vector<module_record*>& enrolled() {
  static std::vector<module_record*> records;
  return records;
}

std::string base_name(const char* path) {
  std::string name = path;
  const auto cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  // The directory is cut off first, so a dot in it is not taken for the extension: "a.b/mod" gives
  // "mod".
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

// The first line starting with the label wins; without one, or when the file cannot be opened, the
// title is the file's base name.
std::string module_title(const char* mdf_path) {
  constexpr const char* label = "Module Name:";
  if (mdf_path == nullptr) return "";
  if (std::FILE* file = open_stream(mdf_path, "rt")) {
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (begins_with(line, label)) {
        std::fclose(file);
        return std::string(trimmed(line + std::char_traits<char>::length(label), " \t\r\n"));
      }
    }
    std::fclose(file);
  }
  return base_name(mdf_path);
}

int enroll_module(module_record* record) {
  enrolled().push_back(record);
  return static_cast<int>(enrolled().size()) - 1;
}

int host_status_routine() { return 0; }

void call_module_slots(int slot) {
  // A routine may enrol another module; index, not iterators.
  for (std::size_t i = 0; i < enrolled().size(); ++i) {
    if (module_routine routine = enrolled()[i]->slot(slot)) {
      // Opened per routine, so an empty slot costs no session and each module's call gets its own.
      const module_call call;
      routine();
    }
  }
}

void forget_modules() { enrolled().clear(); }
