// The specification blocks the index files and the search-state file are
// created with, and the collating sequence QS_CAPS their text keys use.
#pragma once

#include <cstdint>
#include <vector>

// QS_CAPS: signature 0xAC, name "QS_CAPS\0", then the weights: the identity
// with a-z weighed as A-Z, so only ASCII letters fold.
std::vector<std::uint8_t> qs_caps();

std::vector<std::uint8_t> keyword_file_spec();       // QS_WWWK.DAT, 377 bytes
std::vector<std::uint8_t> page_file_spec();          // QS_WWWP.DAT, 361 bytes
std::vector<std::uint8_t> domain_file_spec();        // QS_WWWD.DAT, 313 bytes
std::vector<std::uint8_t> search_state_file_spec();  // QS_WWWS.DAT, 32 bytes

// Creates an empty file at path (a host path) from one of the blocks above,
// replacing any file there; the file is not opened.
void create_index_file(const char* path, const std::vector<std::uint8_t>& specification);
