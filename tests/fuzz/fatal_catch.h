// Fuzz targets only: a fatal end of the program (fatal_error) turned into a
// return to the target, so that an input the product rejects by stopping is
// not reported as a crash. The fatal routine's cleanup hook throws before
// anything is shown or written; the product itself never sets such a hook.
#pragma once

#include "host/fatal.h"

struct fatal_stop {};

// Runs step; false when it ended through fatal_error.
template <typename Step>
bool runs_without_fatal(Step step) {
  set_fatal_cleanup([] { throw fatal_stop{}; });
  try {
    step();
  } catch (const fatal_stop&) {
    return false;
  }
  set_fatal_cleanup(nullptr);
  return true;
}
