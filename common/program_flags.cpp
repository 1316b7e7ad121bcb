/*
 * Compares a sole argument exactly with the two flags; a flag beside further arguments makes argc
 * exceed 2 and is left to the program's own handling.
 */
#include "common/program_flags.h"

#include <cstdio>
#include <cstring>

#include "common/product.h"

#ifndef QS_BUILD_ID
#define QS_BUILD_ID "unknown"
#endif

bool standard_flag_answered(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s (build %s, %s)\n%s\n", program, product_version, QS_BUILD_ID, __DATE__, credit_line);
    return true;
  }
  return false;
}
