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
// Failures: "not found" and "end of file" are the false results below; every
// other failure (a duplicate on a unique key included) ends the program through
// fatal_error with "BTRIEVE <op> ERROR <status> ON FILE "<path>"".
//
// Concurrency: one writer process and any number of readers may use a file at
// once; readers never see a partial commit and wait briefly, never fail, while
// a writer commits. A file locked by another program is waited for.
#pragma once

#include <cstdint>
#include <span>

struct keyed_file;  // opaque handle

enum class key_query { equal, greater, first, last };

// Mode of later opens: 0 normal, -1 accelerated, -2 read-only.
void keyed_open_mode(int mode);

// Opens an existing file and makes it current. The keys are learnt from the
// file; record_length is what the caller's buffers hold.
keyed_file* open_keyed_file(const char* path, int record_length);

// Creates a new, empty file from a file specification block: a 16-byte file
// part (record length, page size, number of keys, flags, preallocation), one
// 16-byte specification per key segment, then the 265-byte alternate collating
// sequence when a key uses it. An existing file at path is replaced. The file
// is not opened. mode is 1 as the callers pass it.
void create_keyed_file(const char* path, const void* specification, int specification_length, int mode);

void close_keyed_file(keyed_file* file);

void select_keyed_file(keyed_file* file);
void reselect_keyed_file();

// Positions the current file on the qualifying record of key key_number; the
// record is not read. key may be nullptr: the last key value is kept (useful
// with first and last). Returns false when no record qualifies.
bool query_key(const void* key, int key_number, key_query how);
inline bool qeqbtv(const void* key, int key_number) { return query_key(key, key_number, key_query::equal); }
inline bool qgtbtv(const void* key, int key_number) { return query_key(key, key_number, key_query::greater); }

// Moves to the next record along the current key path; false at the end.
bool query_step();

// Position of the current record.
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

// Adds a record of the file's record length / of the given length.
void insert_record(const void* buffer);
void insert_sized_record(const void* buffer, int length);

// Replaces the current record.
void update_sized_record(const void* buffer, int length);

// Removes the current record.
void delete_record();

// Commit point: the writer marks that what it has written forms a whole (one
// page of the index). When about 250 ms have passed since the last commit,
// the pending writes of the given files are committed, one file after the
// other in the order given. Writes are also committed at close.
void keyed_commit_point(std::span<keyed_file* const> in_order);
