// msgcomp NAME.MSG: compiles a message file into NAME.MCV beside it.
#include <cstdio>
#include <string>

#include "common/program_flags.h"
#include "host/message_file.h"

namespace {

// NAME.MSG -> NAME.MCV; a name without an extension gets one.
std::string compiled_name(const std::string& source) {
  std::size_t last_separator = source.find_last_of("\\/:");
  std::size_t dot = source.rfind('.');
  // A dot counts only after the last separator: "a.b/menu" has no extension and becomes
  // "a.b/menu.MCV", while "a/menu.msg" becomes "a/menu.MCV".
  bool has_extension = dot != std::string::npos && (last_separator == std::string::npos || dot > last_separator);
  return (has_extension ? source.substr(0, dot) : source) + ".MCV";
}

}  // namespace

constexpr const char* usage =
    "Usage: msgcomp NAME.MSG\n"
    "Compiles a message file into NAME.MCV beside it (wghost does this at its start\n"
    "for every NAME.MSG newer than its NAME.MCV).\n"
    "  --help       this text    --version   version and build\n";

int main(int argc, char** argv) {
  // Answered before the argument count is checked, so a lone "--help" is not taken for a file
  // name.
  if (standard_flag_answered(argc, argv, "msgcomp", usage)) return 0;
  if (argc != 2) {
    std::fputs(usage, stderr);
    return exit_usage;
  }
  std::string source = argv[1];
  std::string target = compiled_name(source);
  // Does not return on failure, so the line printed next and the zero exit status mean the target
  // was written.
  compile_message_file(source.c_str(), target.c_str());
  std::printf("%s -> %s\n", source.c_str(), target.c_str());
  return 0;
}
