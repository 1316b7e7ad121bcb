// Layout of a file specification block, as create_keyed_file takes it.
//
// A block is a 16-byte file part, then one 16-byte specification per key
// segment (the segments of key 0, then of key 1, ...; a segment whose flags
// hold key_segmented is followed by another segment of the same key), then,
// when any segment has key_alternate, a 265-byte collating sequence: a 0xAC
// signature, an 8-byte name and a 256-entry weight table. Numbers are
// little-endian u16; bytes not named here are 0.
#pragma once

namespace spec_block {
inline constexpr int file_part_size = 16;
inline constexpr int record_length = 0;
inline constexpr int page_size = 2;
inline constexpr int key_count = 4;
inline constexpr int file_flags = 10;
inline constexpr int preallocation = 14;

inline constexpr int segment_size = 16;
inline constexpr int segment_position = 0;  // from 1
inline constexpr int segment_length = 2;
inline constexpr int segment_flags = 4;
inline constexpr int segment_extended_type = 10;  // one byte
inline constexpr int segment_null_value = 11;     // one byte

inline constexpr int collating_size = 265;
inline constexpr int collating_signature = 0;  // 0xAC
inline constexpr int collating_name = 1;       // 8 bytes
inline constexpr int collating_table = 9;      // 256 weights
inline constexpr unsigned char collating_signature_byte = 0xAC;
}  // namespace spec_block

// Key segment flags.
inline constexpr unsigned key_duplicates = 0x0001;
inline constexpr unsigned key_modifiable = 0x0002;
inline constexpr unsigned key_binary = 0x0004;
inline constexpr unsigned key_segmented = 0x0010;
inline constexpr unsigned key_alternate = 0x0020;
inline constexpr unsigned key_extended = 0x0100;

// Extended segment types.
inline constexpr int type_string = 0;
inline constexpr int type_zstring = 11;
inline constexpr int type_unsigned_binary = 14;

// File flags.
inline constexpr unsigned file_variable_length = 0x0001;
