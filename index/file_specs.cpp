// Specification blocks built byte by byte: the record manager learns every key
// of a file from them, so a wrong byte changes how the whole index sorts.
#include "index/file_specs.h"

#include <initializer_list>

#include "index/byte_fields.h"
#include "index/records.h"
#include "index/spec_block.h"

namespace {

struct Segment {
  int position;  // from 1
  int length;
  unsigned flags;
  int type;
};

std::vector<std::uint8_t> build(int record_length, int page_size, int keys, std::initializer_list<Segment> segments) {
  std::vector<std::uint8_t> block(spec_block::file_part_size + segments.size() * spec_block::segment_size);
  put_u16(block.data(), spec_block::record_length, static_cast<std::uint16_t>(record_length));
  put_u16(block.data(), spec_block::page_size, static_cast<std::uint16_t>(page_size));
  put_u16(block.data(), spec_block::key_count, static_cast<std::uint16_t>(keys));
  bool alternate = false;
  int at = spec_block::file_part_size;
  for (const Segment& segment : segments) {
    put_u16(block.data(), at + spec_block::segment_position, static_cast<std::uint16_t>(segment.position));
    put_u16(block.data(), at + spec_block::segment_length, static_cast<std::uint16_t>(segment.length));
    put_u16(block.data(), at + spec_block::segment_flags, static_cast<std::uint16_t>(segment.flags));
    block[at + spec_block::segment_extended_type] = static_cast<std::uint8_t>(segment.type);
    alternate = alternate || (segment.flags & key_alternate) != 0;
    at += spec_block::segment_size;
  }
  if (alternate) {
    std::vector<std::uint8_t> caps = qs_caps();
    block.insert(block.end(), caps.begin(), caps.end());
  }
  return block;
}

}  // namespace

std::vector<std::uint8_t> qs_caps() {
  std::vector<std::uint8_t> caps(spec_block::collating_size, 0);
  caps[spec_block::collating_signature] = spec_block::collating_signature_byte;
  const char name[] = "QS_CAPS";
  for (int i = 0; name[i] != 0; ++i) caps[spec_block::collating_name + i] = static_cast<std::uint8_t>(name[i]);
  for (int i = 0; i < 256; ++i) caps[spec_block::collating_table + i] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) caps[spec_block::collating_table + c] = static_cast<std::uint8_t>(c - 'a' + 'A');
  return caps;
}

std::vector<std::uint8_t> keyword_file_spec() {
  const int word = keydat::keyword + 1, page = keydat::page_number + 1, site = keydat::site_number + 1;
  const int word_width = keydat::keyword_width;
  return build(keydat::size, 1024, 4,
               {{page, 4, 0x0107, type_unsigned_binary},
                {word, word_width, 0x0123, type_zstring},
                {page, 4, 0x0114, type_unsigned_binary},
                {word, word_width, 0x0120, type_zstring},
                {word, word_width, 0x0133, type_zstring},
                {site, 4, 0x0107, type_unsigned_binary}});
}

std::vector<std::uint8_t> page_file_spec() {
  const int site = pagedat::site_url + 1, directory = pagedat::dos_directory + 1, file = pagedat::file_name + 1;
  const int width = pagedat::text_width;
  return build(pagedat::size, 2048, 3,
               {{pagedat::page_number + 1, 4, 0x0107, type_unsigned_binary},
                {site, width, 0x0133, type_zstring},
                {file, width, 0x0123, type_zstring},
                {directory, width, 0x0133, type_zstring},
                {file, width, 0x0123, type_zstring}});
}

std::vector<std::uint8_t> domain_file_spec() {
  return build(domaindat::size, 2048, 2,
               {{domaindat::site_url + 1, domaindat::site_url_width, 0x0123, type_zstring},
                {domaindat::site_number + 1, 4, 0x0107, type_unsigned_binary}});
}

std::vector<std::uint8_t> search_state_file_spec() {
  return build(storedat::size, 1024, 1, {{storedat::search_number + 1, 4, 0x0104, type_unsigned_binary}});
}
