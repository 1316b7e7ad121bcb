// Owners of the engine's objects. A statement is finalized and a connection
// closed when its owner goes, on every way out of a call, a fatal stop that
// a test turns into a throw included. A connection's owner is declared
// before the owners of its statements, so that they go first.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>

struct statement_finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A statement prepared already, or one whose preparing waits for its first
// get(), as a run uses only some of a file's statements. A wait is given
// only where preparing cannot fail for want of a table (prepare in
// keyed_file_handle.h); a failure then, as at open, is fatal with OPEN
// ERROR on the file.
class owned_statement {
 public:
  owned_statement() = default;
  explicit owned_statement(sqlite3_stmt* prepared) : statement_(prepared) {}
  // db and *path outlive the statement, as a handle's connection does.
  owned_statement(sqlite3* db, std::string sql, const std::string* path) : db_(db), sql_(std::move(sql)), path_(path) {}

  sqlite3_stmt* get() const {
    if (!statement_ && db_ != nullptr) prepare_now();
    return statement_.get();
  }
  explicit operator bool() const { return statement_ || db_ != nullptr; }

 private:
  void prepare_now() const;

  mutable std::unique_ptr<sqlite3_stmt, statement_finalizer> statement_;
  sqlite3* db_ = nullptr;
  std::string sql_;
  const std::string* path_ = nullptr;
};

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
