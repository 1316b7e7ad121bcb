// The keyed record manager, as the system sees it.
//
// A keyed file holds fixed- or variable-length records and one or more keys
// described by the file specification block it was created with. The library
// keeps ONE CURRENT FILE: every record operation below acts on it.
// open_keyed_file makes the opened file current; select_keyed_file makes a file
// current and remembers the previous one, reselect_keyed_file goes back; selects
// nest like a stack and every select is paired with a reselect.
//
// Each file has a current key path: the key number, the key value and the
// position of the current record. query_key positions on a record without
// reading it; query_step moves along the current key path. Equal keys are
// ordered by insertion. Positions are 32-bit, stable and never reused, so a
// walk that deletes records and asks afresh is never disturbed.
//
// REQUIRES: a current file for every record operation (without one the
// operation is fatal with status 3); key buffers hold the key's length and
// record buffers the record length the file was opened with.
//
// Failures: "not found" and "end of file" are the false results below; every
// other failure (a duplicate on a unique key included) ends the program through
// fatal_error with "BTRIEVE <op> ERROR <status> ON FILE "<path>"".
//
// Concurrency: one writer process and any number of readers may use a file at
// once; readers never see a partial commit and wait briefly, never fail, while
// a writer commits. A file locked by another program is waited for (up to the
// busy timeout, a minute by default; then status 85 is fatal). A handle's own writes are visible to it at
// once; other programs see them, and they survive a crash, only from the
// commit point or close that follows them (keyed_commit_point). A read-only
// handle sees each commit from its next call (inside a read session of the
// host, platform/recman/read_session.h, from the session's end); a handle
// opened for writing sees other programs' commits from its next write, commit
// point or close.
//
// Files are made by this version of the record manager only: a file of an
// earlier layout is refused at open (OPEN ERROR 32). For the index that means
// deleting QS_WWWK.DAT, QS_WWWP.DAT and QS_WWWD.DAT and
// running the indexer, which creates and fills them again.
//
// Settings, from the environment, each a whole number of milliseconds from 0
// to 3600000 (anything else leaves the default):
//   QS_COMMIT_INTERVAL_MS  the commit interval, default 250; read once, at
//                          the first commit point. 0 commits at every commit
//                          point (tests that wait for a commit set it).
//   QS_BUSY_TIMEOUT_MS     the wait for a file another program holds,
//                          default 60000; read at each open.
//
// Logs: a writer keeps its file's log at a few MB while readers come and go,
// and empties it at close when no reader is inside it
// (platform/recman/log_bounds.h).
//
// Records: a fixed-length file holds records of exactly its record length; a
// file created with file flag 0x0001 (file_variable_length, index/spec_block.h)
// holds records of any length from its record length (the fixed part, where
// the keys lie) up to the record length it was opened with (what the
// caller's buffers hold) and at most 65535 bytes.
#pragma once

#include <cstdint>
#include <span>

struct keyed_file;  // opaque handle

enum class key_query { equal, greater, first, last };

// Mode of later opens: 0 normal, -1 accelerated, -2 read-only.
void keyed_open_mode(int mode);

// Opens an existing file and makes it current. The keys are learnt from the
// file; record_length is what the caller's buffers hold, at least the file's
// record length. A missing file is fatal (OPEN ERROR 12): callers that may
// meet one check first and create it.
keyed_file* open_keyed_file(const char* path, int record_length);

// Creates a new, empty file from a file specification block: a 16-byte file
// part (record length, page size, number of keys, flags, preallocation), one
// 16-byte specification per key segment, then the 265-byte alternate collating
// sequence when a key uses it. An existing file at path is replaced. The file
// is not opened. mode is 1 as the callers pass it. A block that is malformed
// (a segment outside the record, an unknown type, a length that does not
// match its keys) is fatal with CREATE ERROR.
void create_keyed_file(const char* path, const void* specification, int specification_length, int mode);

void close_keyed_file(keyed_file* file);

// A closed file is forgotten by the selection: going back to it leaves no
// current file. A reselect with nothing selected changes nothing.
void select_keyed_file(keyed_file* file);
void reselect_keyed_file();

// A select whose reselect comes at the end of the scope, on every way out of
// it. Where the reselect must come before other work of the same function,
// the guard's scope ends there.
struct keyed_file_selection {
  explicit keyed_file_selection(keyed_file* file) { select_keyed_file(file); }
  ~keyed_file_selection() { reselect_keyed_file(); }
  keyed_file_selection(const keyed_file_selection&) = delete;
  keyed_file_selection& operator=(const keyed_file_selection&) = delete;
};

// Positions the current file on the qualifying record of key key_number; the
// record is not read. key holds the key's segments one after the other (for
// KeyDat key 3: the 11-byte keyword, then the site number). key may be
// nullptr: the current record's value of that key is used (first and last
// ignore the value anyway). Equal takes the first of equal keys. Returns false
// when no record qualifies; the file then has no current record.
bool query_key(const void* key, int key_number, key_query how);
inline bool qeqbtv(const void* key, int key_number) { return query_key(key, key_number, key_query::equal); }
inline bool qgtbtv(const void* key, int key_number) { return query_key(key, key_number, key_query::greater); }

// Moves to the next record along the current key path: the next (key value,
// position) after the current one, also when the current record was deleted.
// False at the end, and when the file has no current record.
bool query_step();

// Position of the current record; fatal (ABSOLUTE ERROR 8) when there is none.
std::uint32_t record_position();

// Reads the record at position into buffer (nullptr: the library's own
// buffer) and makes it current on key key_number, so query_step continues
// after it. Returns false, leaving the buffer as it was, when no record stands
// at that position any more (another program deleted it).
bool read_at_position(void* buffer, std::uint32_t position, int key_number);

// The same, as the host names it for the module: read by position and
// re-establish the key path.
bool restore_position(void* buffer, std::uint32_t position, int key_number);

// Number of records in the current file.
std::uint32_t count_records();

// Adds a record of the file's record length / of the given length; it becomes
// the current record on the key path in use. A value already held by a unique
// key is fatal (INSERT ERROR 5), so is a length the file cannot hold (22).
void insert_record(const void* buffer);
void insert_sized_record(const void* buffer, int length);

// Replaces the current record; changing the value of a key that is not
// modifiable is fatal (UPDATE ERROR 10), so is a length the file cannot
// hold (22).
void update_sized_record(const void* buffer, int length);

// Removes the current record. The key path stays where it was, so
// query_step goes on with the record after it.
void delete_record();

// Commit point: the writer marks that what it has written forms a whole (one
// page of the index). When the commit interval (250 ms unless
// QS_COMMIT_INTERVAL_MS says otherwise, see below) has passed since one of
// the given files was last committed by a commit point (or opened), the
// pending writes of the given files are committed, one file after the
// other in the order given. Writes are also committed at close. Cheap when
// it does not commit: call it once per page. A failed commit is fatal with
// COMMIT ERROR.
void keyed_commit_point(std::span<keyed_file* const> in_order);
