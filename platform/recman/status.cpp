// The fatal texts of the record manager, built as plain text for fatal_error.
#include "platform/recman/status.h"

#include "host/fatal.h"

[[noreturn]] void keyed_fatal(const char* operation, int status, const std::string& path) {
  std::string inner = std::string(operation) + " ERROR " + std::to_string(status);
  std::string message = "BTRIEVE " + inner + " ON FILE \"" + path + "\"";
  fatal_error(message.c_str());
}
