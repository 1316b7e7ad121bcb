// Status numbers of this record manager and the fatal stops built from them.
//
// Every failure other than "not found" and "end of file" ends the program
// with "BTRIEVE <op> ERROR <status> ON FILE "<path>"" through fatal_error.
// A failure of the engine itself also leaves the engine's own code and
// message in CATASTRO.TXT, on the line after that text.
#pragma once

#include <sqlite3.h>

#include <string>

namespace recman_status {
inline constexpr int io_error = 2;              // the database engine failed to read or write
inline constexpr int file_not_open = 3;         // no current file
inline constexpr int duplicate_key = 5;         // a unique key already holds the value
inline constexpr int invalid_key_number = 6;    // the file has no such key
inline constexpr int no_current_record = 8;     // no record is current on the handle
inline constexpr int key_not_modifiable = 10;   // an update changed a key that may not change
inline constexpr int file_not_found = 12;       // nothing to open at the path
inline constexpr int record_length_error = 22;  // a record too short or too long for the file
inline constexpr int page_size_error = 24;      // page size not a multiple of 512 up to 4096
inline constexpr int create_error = 25;         // the file could not be created
inline constexpr int key_count_error = 26;      // no keys, or a block shorter than its keys
inline constexpr int key_position_error = 27;   // a segment outside the record
inline constexpr int key_type_error = 29;       // unknown flags, type or length of a segment
inline constexpr int collating_error = 30;      // collating sequence missing or malformed
inline constexpr int not_a_keyed_file = 31;     // the file holds no specification block
inline constexpr int old_file_format = 32;      // made by an earlier version of this record manager
inline constexpr int read_only = 46;            // a write through a read-only handle
inline constexpr int file_locked = 85;          // another program held the file too long
}  // namespace recman_status

// Ends the program: "BTRIEVE <operation> ERROR <status> ON FILE "<path>"".
[[noreturn]] void keyed_fatal(const char* operation, int status, const std::string& path);

// The record manager status of an engine result.
int status_of(int sqlite_result);

// "SQLite <extended code> <name>: <message>" of a failed engine call; db is
// the handle it failed on, or nullptr.
std::string engine_detail(int sqlite_result, sqlite3* db);

// keyed_fatal with the status of sqlite_result, logging engine_detail too.
[[noreturn]] void keyed_engine_fatal(const char* operation, int sqlite_result, sqlite3* db, const std::string& path);
