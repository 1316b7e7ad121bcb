// The specification blocks the index files and the search-state file are
// created with, and the collating sequence QS_CAPS their text keys use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// One key segment of a block (index/spec_block.h names the flags and types).
struct key_segment {
  int position;  // from 1
  int length;
  unsigned flags;
  int type;
};

// A whole block: the file part, the segments in key order, then the
// collating sequence `name` folds by when a segment uses one.
std::vector<std::uint8_t> specification_block(int record_length, int page_size, int keys, unsigned file_flags,
                                              std::initializer_list<key_segment> segments,
                                              const char* collating_name = "QS_CAPS");

// A collating sequence named name (at most 8 characters): signature 0xAC,
// the name zero-filled, then the weights: the identity with a-z weighed as
// A-Z, so only ASCII letters fold.
std::vector<std::uint8_t> ascii_folding_sequence(const char* name);

// QS_CAPS, the index's sequence.
inline std::vector<std::uint8_t> qs_caps() { return ascii_folding_sequence("QS_CAPS"); }

std::vector<std::uint8_t> keyword_file_spec();       // QS_WWWK.DAT, 377 bytes
std::vector<std::uint8_t> page_file_spec();          // QS_WWWP.DAT, 361 bytes
std::vector<std::uint8_t> domain_file_spec();        // QS_WWWD.DAT, 313 bytes
std::vector<std::uint8_t> search_state_file_spec();  // QS_WWWS.DAT, 32 bytes

// Creates an empty file at path (a host path) from one of the blocks above,
// replacing any file there; the file is not opened.
void create_index_file(const char* path, const std::vector<std::uint8_t>& specification);
