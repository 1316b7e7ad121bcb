// Specification blocks are checked completely at create time, so that a file
// that exists always has keys the rest of the engine can trust.
#include "platform/recman/key_spec.h"

#include <cstring>

#include "index/byte_fields.h"
#include "index/spec_block.h"
#include "platform/recman/status.h"

namespace {

// Turns a specification block into a file_spec, and key values into byte strings that memcmp puts
// in key order. parse_file_spec reads the file part, walks the segment entries through
// segment_from, then settles the collating table from what is left of the block. key_from_record
// and key_from_buffer both run append_segment over a key's segments and differ in where the bytes
// lie, so equal values give equal keys from either source. append_segment checks no bounds itself
// and relies on the lengths and offsets accepted at parsing.
inline constexpr unsigned known_flags =
    key_duplicates | key_modifiable | key_binary | key_segmented | key_alternate | key_extended;

// Hands flags back as well as the segment: the caller's loop reads key_segmented from them to
// learn whether another segment follows.
int segment_from(const std::uint8_t* at, int record_length, segment_spec& segment, unsigned& flags) {
  int position = get_u16(at, spec_block::segment_position);
  segment.length = get_u16(at, spec_block::segment_length);
  flags = get_u16(at, spec_block::segment_flags);
  if ((flags & ~known_flags) != 0) return recman_status::key_type_error;
  // Positions count from 1. In an 8-byte record, position 5 with length 4 ends at 4 + 4 = 8 and
  // fits; position 6 gives 9 and is refused.
  if (position < 1 || segment.length < 1 || position - 1 + segment.length > record_length)
    return recman_status::key_position_error;
  segment.offset = position - 1;
  // With key_extended set the type byte decides and key_binary is ignored.
  int type = (flags & key_extended) ? at[spec_block::segment_extended_type]
                                    : ((flags & key_binary) ? type_unsigned_binary : type_string);
  if (type == type_unsigned_binary) {
    if (segment.length > 8) return recman_status::key_type_error;
    segment.kind = segment_kind::unsigned_binary;
  } else if (type == type_zstring) {
    segment.kind = segment_kind::zstring;
  } else if (type == type_string) {
    segment.kind = segment_kind::fixed_string;
  } else {
    return recman_status::key_type_error;
  }
  segment.collated = (flags & key_alternate) != 0;
  // Numbers are written without the collating table, so a collated number could not be honoured.
  if (segment.collated && segment.kind == segment_kind::unsigned_binary) return recman_status::key_type_error;
  return 0;
}

void append_segment(const file_spec& spec, const segment_spec& segment, const std::uint8_t* bytes, key_bytes& out) {
  // Written through a pointer into room for the longest form, an escaped
  // string and its end, then cut to what was written.
  const std::size_t at = out.size();
  out.resize(at + 2 * static_cast<std::size_t>(segment.length) + 1);
  char* put = out.data() + at;
  if (segment.kind == segment_kind::unsigned_binary) {
    // Stored little-endian; big-endian compares by value.
    for (int i = segment.length - 1; i >= 0; --i) *put++ = static_cast<char>(bytes[i]);
  } else {
    auto mapped = [&](std::uint8_t byte) { return segment.collated ? spec.collating[byte] : byte; };
    if (segment.kind == segment_kind::fixed_string) {
      for (int i = 0; i < segment.length; ++i) *put++ = static_cast<char>(mapped(bytes[i]));
    } else {
      // A string that fills its segment has no zero of its own; the length ends it.
      for (int i = 0; i < segment.length && bytes[i] != 0; ++i) {
        std::uint8_t byte = mapped(bytes[i]);
        // The collating table may map a nonzero byte to 0, which unescaped would read as the
        // string's end.
        if (byte <= 1) *put++ = 1;
        *put++ = static_cast<char>(byte <= 1 ? byte + 1 : byte);
      }
      *put++ = 0;
    }
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
}

}  // namespace

int parse_file_spec(const std::uint8_t* block, int length, file_spec& spec) {
  if (length < spec_block::file_part_size) return recman_status::key_count_error;
  spec.record_length = get_u16(block, spec_block::record_length);
  int page_size = get_u16(block, spec_block::page_size);
  int key_count = get_u16(block, spec_block::key_count);
  unsigned file_flags = get_u16(block, spec_block::file_flags);
  if (spec.record_length < 1 || spec.record_length > largest_record) return recman_status::record_length_error;
  if (page_size < 512 || page_size > 4096 || page_size % 512 != 0) return recman_status::page_size_error;
  if ((file_flags & ~file_variable_length) != 0) return recman_status::key_type_error;
  spec.variable_length = (file_flags & file_variable_length) != 0;
  if (key_count < 1) return recman_status::key_count_error;

  spec.keys.clear();
  bool alternate = false;
  int at = spec_block::file_part_size;
  for (int k = 0; k < key_count; ++k) {
    key_spec key{false, false, 0, {}};
    // Set so that the loop reads a first segment; segment_from then replaces it each time round.
    unsigned flags = key_segmented;
    while (flags & key_segmented) {
      if (at + spec_block::segment_size > length) return recman_status::key_count_error;
      segment_spec segment{};
      if (int status = segment_from(block + at, spec.record_length, segment, flags)) return status;
      if (key.segments.empty()) {
        // A key is as its first segment says: duplicates and modifiable.
        key.duplicates = (flags & key_duplicates) != 0;
        key.modifiable = (flags & key_modifiable) != 0;
      }
      alternate = alternate || segment.collated;
      // Counts bytes as the caller's buffer holds them; the comparable form may be longer or
      // shorter.
      key.length += segment.length;
      key.segments.push_back(segment);
      at += spec_block::segment_size;
    }
    spec.keys.push_back(std::move(key));
  }

  // The identity mapping, so the table is defined even when the block brings none.
  for (int i = 0; i < 256; ++i) spec.collating[i] = static_cast<std::uint8_t>(i);
  if (alternate) {
    // The size is compared first, so block[at] is not read past the block's end.
    if (at + spec_block::collating_size != length || block[at] != spec_block::collating_signature_byte)
      return recman_status::collating_error;
    std::memcpy(spec.collating.data(), block + at + spec_block::collating_table, 256);
  } else if (at != length) {
    return recman_status::collating_error;
  }
  return 0;
}

key_bytes key_from_record(const file_spec& spec, const key_spec& key, const std::uint8_t* record) {
  key_bytes value;
  for (const segment_spec& segment : key.segments) append_segment(spec, segment, record + segment.offset, value);
  return value;
}

key_bytes key_from_buffer(const file_spec& spec, const key_spec& key, const std::uint8_t* buffer) {
  key_bytes value;
  int at = 0;
  for (const segment_spec& segment : key.segments) {
    append_segment(spec, segment, buffer + at, value);
    // Moves by the full segment length even when a string ended early: after a 10-byte segment
    // holding "AB", the next starts at 10.
    at += segment.length;
  }
  return value;
}
