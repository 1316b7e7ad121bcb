// Owners of the engine's objects. A statement is finalized and a connection
// closed when its owner goes, on every way out of a call, a fatal stop that
// a test turns into a throw included. A connection's owner is declared
// before the owners of its statements, so that they go first.
#pragma once

#include <sqlite3.h>

#include <memory>

struct statement_finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using owned_statement = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

// Where a statement outlived its connection's owner, the connection closes
// when that statement is finalized.
struct database_closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using owned_database = std::unique_ptr<sqlite3, database_closer>;

// Closes the connection now, for a close whose failure is reported: on
// success the owner is empty; on failure it still holds the connection, for
// the engine's message.
inline int close_database(owned_database& db) {
  int result = sqlite3_close(db.get());
  if (result == SQLITE_OK) db.release();
  return result;
}
