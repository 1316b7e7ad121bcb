// The keys of a file as its specification block describes them, and the
// comparable form of key values.
//
// Each distinct key segment becomes one column of the file's table: an
// unsigned binary segment an INTEGER, a text segment a BLOB of its bytes
// mapped through the key's collating table, so that the database's own order
// (integers by value, BLOBs by memcmp) is the key order. Segments that keys
// share (KeyDat's word lies in three keys) share a column, so a record stores
// and binds each value once. Equal key values are then ordered by position.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The longest record a file holds.
inline constexpr int largest_record = 65535;

enum class segment_kind { unsigned_binary, zstring, fixed_string };

struct segment_spec {
  int offset;  // from 0 in the record
  int length;
  segment_kind kind;
  bool collated;  // mapped through the file's collating table
  int column;     // index into file_spec::columns
  bool same_bytes(const segment_spec& other) const {
    return offset == other.offset && length == other.length && kind == other.kind && collated == other.collated;
  }
};

struct key_spec {
  bool duplicates;
  bool modifiable;
  int length;  // of a key value: the segment lengths added up
  std::vector<segment_spec> segments;
};

struct file_spec {
  int record_length;
  bool variable_length;
  std::vector<key_spec> keys;
  std::vector<segment_spec> columns;  // the distinct segments of all keys
  std::array<std::uint8_t, 256> collating;
};

// Parses a block; returns 0 and fills spec, or a recman_status number.
int parse_file_spec(const std::uint8_t* block, int length, file_spec& spec);

// One column value in comparable form.
struct comparable_column {
  bool is_integer;
  std::int64_t integer;
  std::string bytes;
  bool operator==(const comparable_column&) const = default;
};
using comparable_key = std::vector<comparable_column>;

// The comparable form of a key, read from a record (segments at their
// offsets) or from a key value buffer (segments one after the other).
// REQUIRES: the record holds spec.record_length bytes at least; the buffer
// holds key.length bytes.
comparable_key key_from_record(const file_spec& spec, const key_spec& key, const std::uint8_t* record);
comparable_key key_from_buffer(const file_spec& spec, const key_spec& key, const std::uint8_t* buffer);
// Every column of a record, in file_spec::columns order.
comparable_key columns_from_record(const file_spec& spec, const std::uint8_t* record);
// A key's value picked out of a record's columns.
comparable_key key_from_columns(const key_spec& key, const comparable_key& columns);
