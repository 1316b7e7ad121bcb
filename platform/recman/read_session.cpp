// Read sessions (read_session.h), and which snapshot a read uses.
#include "platform/recman/read_session.h"

#include <algorithm>
#include <vector>

#include "platform/recman/keyed_file_handle.h"

namespace {

int session_depth = 0;
bool sessions_kept = false;
std::vector<keyed_file*> session_files;  // read-only files holding a snapshot

}  // namespace

// A read-only file reads in a snapshot only inside a session. A writer reads
// in one until its next write, commit point or close, so the indexer's sweep
// and change test take no locks per query; other programs' commits (there is
// no other writer of the index) reach it from then on.
void use_snapshot(keyed_file& file) {
  if (file.snapshot || file.in_transaction) return;
  if (!file.read_only) {
    open_snapshot(file);
  } else if (session_depth > 0) {
    open_snapshot(file);
    session_files.push_back(&file);
  }
}

void leave_read_session(keyed_file& file) { std::erase(session_files, &file); }

void keyed_read_session_begin() { ++session_depth; }

void keyed_read_session_release() {
  if (session_depth > 0) return;
  for (keyed_file* file : session_files) close_snapshot(*file);
  session_files.clear();
}

void keyed_read_session_end() {
  if (session_depth == 0 || --session_depth > 0) return;
  if (!sessions_kept) keyed_read_session_release();
}

void keyed_read_sessions_keep(bool keep) {
  sessions_kept = keep;
  if (!keep) keyed_read_session_release();
}
