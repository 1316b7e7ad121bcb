// Read sessions: one snapshot of the index for a whole call into a module.
//
// The host brackets each call into a module (a request, the daily cleanup,
// shutdown) with keyed_read_session_begin and keyed_read_session_end. Inside
// a session, a file opened read-only (keyed_open_mode(-2)) starts its read
// transaction at its first record operation and keeps it until the session
// ends: every query, step and read of that file in the call sees one commit
// of the writer, and the call costs a few lock operations instead of a few
// per record operation. Each file has its own snapshot, taken at its first
// use in the session (the files are separate databases).
//
// Outside a session nothing changes: every record operation of a read-only
// file is its own read transaction and no transaction outlives the call.
// Files opened for writing never join a session.
//
// A session holds back the writer's log folding for as long as it lasts, so
// it must bracket one call, never an idle wait, unless it is kept (below).
//
// Sessions nest by count: an inner begin/end pair changes nothing, the
// outermost end ends the session. REQUIRES: every begin is paired with one
// end on the same thread (the library is single-threaded). A file closed
// inside a session leaves it at once. A failure to start or end a snapshot is
// fatal like any other record manager failure (QUERY ERROR).
#pragma once

void keyed_read_session_begin();
void keyed_read_session_end();

// Kept sessions, for a server that calls its modules many times a tick: while
// kept, the outermost end keeps the snapshots the session holds, and the
// next calls read in them until keyed_read_session_release. Each call still
// sees one commit of the writer throughout; the caller releases often (every
// tick of a few tens of milliseconds), so that the writer's commits are seen
// and its log folding is held back no longer than that. Ending the keeping
// releases what is held.
void keyed_read_sessions_keep(bool keep);
void keyed_read_session_release();
