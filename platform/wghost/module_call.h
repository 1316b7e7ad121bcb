// Every call the host makes into a module (its entry, the request hook, the
// record's slots) runs inside one read session of the record manager: the
// call sees one snapshot of each index file it reads, and pays for the
// file's locks once instead of once per record operation.
#pragma once

#include "platform/recman/read_session.h"

// Lives for exactly one call into a module; never across an idle wait.
class module_call {
 public:
  module_call() { keyed_read_session_begin(); }
  ~module_call() { keyed_read_session_end(); }
  module_call(const module_call&) = delete;
  module_call& operator=(const module_call&) = delete;
};
