// The per-user database GENERIC.DAT: created on the first start of a host,
// then opened for the whole run.
#include "host/generic_database.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "host/dos_files.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/spec_block.h"
#include "platform/wghost/services.h"

keyed_file* generic_database = nullptr;

namespace {

constexpr const char* generic_path = "GENERIC.DAT";
constexpr int generic_page_size = 4096;

void put_segment(std::uint8_t* at, int position, int length, unsigned flags) {
  put_u16(at, spec_block::segment_position, static_cast<std::uint16_t>(position));
  put_u16(at, spec_block::segment_length, static_cast<std::uint16_t>(length));
  put_u16(at, spec_block::segment_flags, static_cast<std::uint16_t>(flags));
  at[spec_block::segment_extended_type] = type_zstring;
}

// Key 0: user id then module name, both folded by a table that weighs a-z
// as A-Z, so "sysop" and "Sysop" are the same user.
std::vector<std::uint8_t> generic_spec() {
  constexpr int segments = 2;
  std::vector<std::uint8_t> block(
      spec_block::file_part_size + segments * spec_block::segment_size + spec_block::collating_size, 0);
  put_u16(block.data(), spec_block::record_length, static_cast<std::uint16_t>(generic_key_size));
  put_u16(block.data(), spec_block::page_size, generic_page_size);
  put_u16(block.data(), spec_block::key_count, 1);
  put_u16(block.data(), spec_block::file_flags, file_variable_length);
  std::uint8_t* segment = block.data() + spec_block::file_part_size;
  const unsigned text = key_extended | key_alternate;
  put_segment(segment, 1, generic_user_id_size, text | key_segmented);
  put_segment(segment + spec_block::segment_size, 1 + generic_user_id_size, generic_module_name_size, text);
  std::uint8_t* collating = segment + segments * spec_block::segment_size;
  collating[spec_block::collating_signature] = spec_block::collating_signature_byte;
  std::memcpy(collating + spec_block::collating_name, "HOSTCAPS", 8);
  for (int i = 0; i < 256; ++i) {
    collating[spec_block::collating_table + i] =
        static_cast<std::uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
  return block;
}

}  // namespace

void open_generic_database() {
  if (!file_exists(generic_path)) {
    const std::vector<std::uint8_t> spec = generic_spec();
    create_keyed_file(generic_path, spec.data(), static_cast<int>(spec.size()), 1);
  }
  keyed_open_mode(0);
  generic_database = open_keyed_file(generic_path, static_cast<int>(generic_record_max));
}

void commit_generic_database() {
  if (generic_database != nullptr) keyed_commit_point(std::span<keyed_file* const>(&generic_database, 1));
}

void close_generic_database() {
  if (generic_database != nullptr) close_keyed_file(generic_database);
  generic_database = nullptr;
}
