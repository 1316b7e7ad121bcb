// msgcomp NAME.MSG: compiles a message file into NAME.MCV beside it.
#include <cstdio>
#include <string>

#include "host/message_file.h"

namespace {

// NAME.MSG -> NAME.MCV; a name without an extension gets one.
std::string compiled_name(const std::string& source) {
  std::size_t last_separator = source.find_last_of("\\/:");
  std::size_t dot = source.rfind('.');
  bool has_extension =
      dot != std::string::npos && (last_separator == std::string::npos || dot > last_separator);
  return (has_extension ? source.substr(0, dot) : source) + ".MCV";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: msgcomp NAME.MSG\n", stderr);
    return 1;
  }
  std::string source = argv[1];
  std::string target = compiled_name(source);
  compile_message_file(source.c_str(), target.c_str());
  std::printf("%s -> %s\n", source.c_str(), target.c_str());
  return 0;
}
