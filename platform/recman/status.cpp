// The fatal texts of the record manager, built as plain text for fatal_error,
// and what an engine failure adds to them in the log.
#include "platform/recman/status.h"

#include <iterator>

#include "host/fatal.h"

namespace {

namespace status = recman_status;

std::string fatal_text(const char* operation, int status, const std::string& path) {
  std::string inner = std::string(operation) + " ERROR " + std::to_string(status);
  return "BTRIEVE " + inner + " ON FILE \"" + path + "\"";
}

// The engine's names of its primary result codes, by number.
const char* code_name(int code) {
  static const char* const names[] = {
      "SQLITE_OK",       "SQLITE_ERROR",      "SQLITE_INTERNAL", "SQLITE_PERM",      "SQLITE_ABORT",  "SQLITE_BUSY",
      "SQLITE_LOCKED",   "SQLITE_NOMEM",      "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",  "SQLITE_CORRUPT",
      "SQLITE_NOTFOUND", "SQLITE_FULL",       "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",  "SQLITE_EMPTY",  "SQLITE_SCHEMA",
      "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",  "SQLITE_AUTH",
      "SQLITE_FORMAT",   "SQLITE_RANGE",      "SQLITE_NOTADB",   "SQLITE_NOTICE",    "SQLITE_WARNING"};
  int primary = code & 0xFF;
  if (primary == SQLITE_ROW) return "SQLITE_ROW";
  if (primary == SQLITE_DONE) return "SQLITE_DONE";
  return primary < static_cast<int>(std::size(names)) ? names[primary] : "SQLITE_UNKNOWN";
}

}  // namespace

int status_of(int sqlite_result) {
  switch (sqlite_result & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return status::file_locked;
    case SQLITE_CONSTRAINT:
      return status::duplicate_key;
    case SQLITE_READONLY:
      return status::read_only;
    case SQLITE_NOTADB:
      return status::not_a_keyed_file;
    case SQLITE_CANTOPEN:
      return status::file_not_found;
    default:
      return status::io_error;
  }
}

std::string engine_detail(int sqlite_result, sqlite3* db) {
  // The handle's own code and message are the precise ones (the extended
  // code, the constraint's columns), as long as they are of this failure.
  bool handle_knows = db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == (sqlite_result & 0xFF);
  int code = handle_knows ? sqlite3_extended_errcode(db) : sqlite_result;
  const char* message = handle_knows ? sqlite3_errmsg(db) : sqlite3_errstr(sqlite_result);
  return "SQLite " + std::to_string(code) + " " + code_name(code) + ": " + message;
}

[[noreturn]] void keyed_fatal(const char* operation, int status, const std::string& path) {
  fatal_error(fatal_text(operation, status, path).c_str());
}

[[noreturn]] void keyed_engine_fatal(const char* operation, int sqlite_result, sqlite3* db, const std::string& path) {
  std::string detail = engine_detail(sqlite_result, db);
  fatal_error_with_detail(fatal_text(operation, status_of(sqlite_result), path).c_str(), detail.c_str());
}
