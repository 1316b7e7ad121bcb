// The keys of a file as its specification block describes them, and the
// comparable form of key values. Equal key values are ordered by position.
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
  std::array<std::uint8_t, 256> collating;
};

// Parses a block; returns 0 and fills spec, or a recman_status number.
int parse_file_spec(const std::uint8_t* block, int length, file_spec& spec);

// The comparable form of a key value: bytes whose memcmp order is the key
// order. A number is its bytes big-endian; a fixed string its bytes through
// the collating table; a zero-terminated string the same up to its first
// zero, with 0x00 and 0x01 escaped as 0x01 0x01 and 0x01 0x02, then a zero.
// Every segment's form is a prefix of no other, so the forms of a key are
// ordered segment by segment, and no key's form is a prefix of another's.
using key_bytes = std::string;

// From a record (segments at their offsets) or from a key value buffer
// (segments one after the other).
// REQUIRES: the record holds spec.record_length bytes at least; the buffer
// holds key.length bytes.
key_bytes key_from_record(const file_spec& spec, const key_spec& key, const std::uint8_t* record);
key_bytes key_from_buffer(const file_spec& spec, const key_spec& key, const std::uint8_t* buffer);
