// Specification blocks built byte by byte: the record manager learns every key
// of a file from them, so a wrong byte changes how the whole index sorts.
#include "index/file_specs.h"

#include "index/byte_fields.h"
#include "index/records.h"
#include "index/spec_block.h"

namespace {

// Segment flags as the index's keys combine them.
constexpr unsigned number_with_duplicates = key_extended | key_binary | key_modifiable | key_duplicates;
// The key_alternate flag is also what makes specification_block append the case-folding table.
constexpr unsigned text_with_duplicates = key_extended | key_alternate | key_modifiable | key_duplicates;
constexpr unsigned unique_number = key_extended | key_binary;

}  // namespace

// Lays out the file part, then one entry per segment, then at most one collating sequence. The
// number of keys is taken from the caller and not checked: it must equal the segments less those
// flagged key_segmented, which join the next segment into the same key. Numbers are stored in 16
// bits, so larger values would lose their high part.
std::vector<std::uint8_t> specification_block(int record_length, int page_size, int keys, unsigned file_flags,
                                              std::initializer_list<key_segment> segments, const char* collating_name) {
  std::vector<std::uint8_t> block(spec_block::file_part_size + segments.size() * spec_block::segment_size);
  put_u16(block.data(), spec_block::record_length, static_cast<std::uint16_t>(record_length));
  put_u16(block.data(), spec_block::page_size, static_cast<std::uint16_t>(page_size));
  put_u16(block.data(), spec_block::key_count, static_cast<std::uint16_t>(keys));
  put_u16(block.data(), spec_block::file_flags, static_cast<std::uint16_t>(file_flags));
  bool alternate = false;
  int at = spec_block::file_part_size;
  for (const key_segment& segment : segments) {
    put_u16(block.data(), at + spec_block::segment_position, static_cast<std::uint16_t>(segment.position));
    put_u16(block.data(), at + spec_block::segment_length, static_cast<std::uint16_t>(segment.length));
    put_u16(block.data(), at + spec_block::segment_flags, static_cast<std::uint16_t>(segment.flags));
    block[at + spec_block::segment_extended_type] = static_cast<std::uint8_t>(segment.type);
    // One flagged segment is enough, and the sequence is still appended only once, after the last
    // segment entry.
    alternate = alternate || (segment.flags & key_alternate) != 0;
    at += spec_block::segment_size;
  }
  if (alternate) {
    std::vector<std::uint8_t> sequence = ascii_folding_sequence(collating_name);
    block.insert(block.end(), sequence.begin(), sequence.end());
  }
  return block;
}

std::vector<std::uint8_t> ascii_folding_sequence(const char* name) {
  std::vector<std::uint8_t> sequence(spec_block::collating_size, 0);
  sequence[spec_block::collating_signature] = spec_block::collating_signature_byte;
  // A name shorter than 8 characters stays zero-filled, a longer one is cut.
  for (int i = 0; i < 8 && name[i] != 0; ++i)
    sequence[spec_block::collating_name + i] = static_cast<std::uint8_t>(name[i]);
  // Each byte first sorts as itself; the next loop then overrides the small letters, so the order
  // of the two matters. 'a' (97) gets the weight 65 of 'A', while '_' (95) keeps its own and sorts
  // after every letter. Bytes from 0x80 up are not folded.
  for (int i = 0; i < 256; ++i) sequence[spec_block::collating_table + i] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) sequence[spec_block::collating_table + c] = static_cast<std::uint8_t>(c - 'a' + 'A');
  return sequence;
}

// Six segments, two of them joined to their successor, make the four keys: page, word, page with
// word, and word with site. The third leaves out the duplicates flag in both segments, so a word
// is meant to stand once per page.
std::vector<std::uint8_t> keyword_file_spec() {
  // Key positions count from 1 but record offsets from 0, hence the + 1 here and in the
  // specifications below.
  const int word = keydat::keyword + 1, page = keydat::page_number + 1, site = keydat::site_number + 1;
  const int word_width = keydat::keyword_width;
  return specification_block(keydat::size, 1024, 4, 0,
                             {{page, 4, number_with_duplicates, type_unsigned_binary},
                              {word, word_width, text_with_duplicates, type_zstring},
                              {page, 4, key_extended | key_segmented | key_binary, type_unsigned_binary},
                              {word, word_width, key_extended | key_alternate, type_zstring},
                              {word, word_width, text_with_duplicates | key_segmented, type_zstring},
                              {site, 4, number_with_duplicates, type_unsigned_binary}});
}

// Five segments make three keys: page number, site with file name, and directory with file name.
// The file name is listed twice because it closes both joined keys.
std::vector<std::uint8_t> page_file_spec() {
  const int site = pagedat::site_url + 1, directory = pagedat::dos_directory + 1, file = pagedat::file_name + 1;
  const int width = pagedat::text_width;
  return specification_block(pagedat::size, 2048, 3, 0,
                             {{pagedat::page_number + 1, 4, number_with_duplicates, type_unsigned_binary},
                              {site, width, text_with_duplicates | key_segmented, type_zstring},
                              {file, width, text_with_duplicates, type_zstring},
                              {directory, width, text_with_duplicates | key_segmented, type_zstring},
                              {file, width, text_with_duplicates, type_zstring}});
}

// No segment is joined here, so each of the two is a key of its own.
std::vector<std::uint8_t> domain_file_spec() {
  return specification_block(domaindat::size, 2048, 2, 0,
                             {{domaindat::site_url + 1, domaindat::site_url_width, text_with_duplicates, type_zstring},
                              {domaindat::site_number + 1, 4, number_with_duplicates, type_unsigned_binary}});
}

// The single key is a number without the duplicates flag, so a search number is meant to occur
// once. No segment asks for the alternate order, so this block ends after its one segment entry.
std::vector<std::uint8_t> search_state_file_spec() {
  return specification_block(storedat::size, 1024, 1, 0,
                             {{storedat::search_number + 1, 4, unique_number, type_unsigned_binary}});
}
