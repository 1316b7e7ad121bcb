// Specification blocks are checked completely at create time, so that a file
// that exists always has keys the rest of the engine can trust.
#include "platform/recman/key_spec.h"

#include <algorithm>
#include <cstring>

#include "index/byte_fields.h"
#include "index/spec_block.h"
#include "platform/recman/status.h"

namespace {

inline constexpr unsigned known_flags =
    key_duplicates | key_modifiable | key_binary | key_segmented | key_alternate | key_extended;

int segment_from(const std::uint8_t* at, int record_length, segment_spec& segment, unsigned& flags) {
  int position = get_u16(at, spec_block::segment_position);
  segment.length = get_u16(at, spec_block::segment_length);
  flags = get_u16(at, spec_block::segment_flags);
  if ((flags & ~known_flags) != 0) return recman_status::key_type_error;
  if (position < 1 || segment.length < 1 || position - 1 + segment.length > record_length)
    return recman_status::key_position_error;
  segment.offset = position - 1;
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
  if (segment.collated && segment.kind == segment_kind::unsigned_binary) return recman_status::key_type_error;
  return 0;
}

void append_column(const file_spec& spec, const segment_spec& segment, const std::uint8_t* bytes,
                   comparable_key& value) {
  comparable_column column{segment.kind == segment_kind::unsigned_binary, 0, {}};
  if (column.is_integer) {
    std::uint64_t number = 0;
    for (int i = segment.length - 1; i >= 0; --i) number = number << 8 | bytes[i];
    // The database's integers are signed: flipping the top bit of an 8-byte
    // number keeps its order.
    if (segment.length == 8) number ^= std::uint64_t{1} << 63;
    column.integer = static_cast<std::int64_t>(number);
  } else {
    int length = segment.length;
    if (segment.kind == segment_kind::zstring) {
      const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(length));
      if (zero) length = static_cast<int>(static_cast<const std::uint8_t*>(zero) - bytes);
    }
    column.bytes.resize(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
      column.bytes[i] = static_cast<char>(segment.collated ? spec.collating[bytes[i]] : bytes[i]);
  }
  value.push_back(std::move(column));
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
  spec.columns.clear();
  bool alternate = false;
  int at = spec_block::file_part_size;
  for (int k = 0; k < key_count; ++k) {
    key_spec key{false, false, 0, {}};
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
      auto shared = std::find_if(spec.columns.begin(), spec.columns.end(),
                                 [&segment](const segment_spec& column) { return column.same_bytes(segment); });
      segment.column = static_cast<int>(shared - spec.columns.begin());
      if (shared == spec.columns.end()) spec.columns.push_back(segment);
      key.length += segment.length;
      key.segments.push_back(segment);
      at += spec_block::segment_size;
    }
    spec.keys.push_back(std::move(key));
  }

  for (int i = 0; i < 256; ++i) spec.collating[i] = static_cast<std::uint8_t>(i);
  if (alternate) {
    if (at + spec_block::collating_size != length || block[at] != spec_block::collating_signature_byte)
      return recman_status::collating_error;
    std::memcpy(spec.collating.data(), block + at + spec_block::collating_table, 256);
  } else if (at != length) {
    return recman_status::collating_error;
  }
  return 0;
}

namespace {

comparable_key segments_from_record(const file_spec& spec, const std::vector<segment_spec>& segments,
                                    const std::uint8_t* record) {
  comparable_key value;
  value.reserve(segments.size());
  for (const segment_spec& segment : segments) append_column(spec, segment, record + segment.offset, value);
  return value;
}

}  // namespace

comparable_key key_from_record(const file_spec& spec, const key_spec& key, const std::uint8_t* record) {
  return segments_from_record(spec, key.segments, record);
}

comparable_key columns_from_record(const file_spec& spec, const std::uint8_t* record) {
  return segments_from_record(spec, spec.columns, record);
}

comparable_key key_from_columns(const key_spec& key, const comparable_key& columns) {
  comparable_key value;
  value.reserve(key.segments.size());
  for (const segment_spec& segment : key.segments) value.push_back(columns[segment.column]);
  return value;
}

comparable_key key_from_buffer(const file_spec& spec, const key_spec& key, const std::uint8_t* buffer) {
  comparable_key value;
  value.reserve(key.segments.size());
  int at = 0;
  for (const segment_spec& segment : key.segments) {
    append_column(spec, segment, buffer + at, value);
    at += segment.length;
  }
  return value;
}
